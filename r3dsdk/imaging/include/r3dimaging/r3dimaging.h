// The stand-in SDK's image science, all of it.
#pragma once

#include "r3dimaging/ColorSpaces.h"
#include "r3dimaging/Demosaic.h"
#include "r3dimaging/HdrBlend.h"
#include "r3dimaging/Matrix3.h"
#include "r3dimaging/Pipeline.h"
#include "r3dimaging/ToneCurves.h"
#include "r3dimaging/TransferCurves.h"
#include "r3dimaging/WhiteBalance.h"
