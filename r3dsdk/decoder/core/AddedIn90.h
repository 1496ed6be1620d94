// The gamma curves and colour space RED added in its 9.0 release. The
// stand-in's own code is also built in the 8.4 shape, whose header does not
// name them (the imaging library names them by number), and that shape
// refuses them as RED's 8.4 does.
#pragma once

#include <r3dimaging/ColorSpaces.h>
#include <r3dimaging/TransferCurves.h>

#include <initializer_list>

namespace r3dsdk_detail {

using r3dimaging::kColorDciP3D65;
using r3dimaging::kGamma2_2;
using r3dimaging::kGamma2_6;
using r3dimaging::kGammaHybridLogGamma;

inline constexpr std::initializer_list<int> kCurvesAddedIn90 = {kGammaHybridLogGamma, kGamma2_2,
                                                                kGamma2_6};
inline constexpr std::initializer_list<int> kSpacesAddedIn90 = {kColorDciP3D65};

} // namespace r3dsdk_detail
