// The decode settings an output needs when the user leaves them open: the
// pixel type the image format holds (EXR half float, DPX 10-bit, PNG and
// TIFF 16-bit, JPEG 8-bit in display sRGB), or half-float ACES for a
// picture made through the display transform.
#pragma once

#include "ImageFile.h"
#include "PluginHost.h"

#include <string>

namespace zanread {

// The defaults for writing format: its pixel type, and for JPEG the sRGB
// curve and primaries.
Settings formatDefaults(ImageFormat format);

// The defaults for a picture made through the display transform (movies,
// display-referred images): half-float ACES, scene-linear light with
// nothing clipped.
Settings displaySourceDefaults();

// Throws UsageError when the user named a pixel type that format cannot
// hold, naming the pixel types that fit.
void checkPixelTypeFits(const Settings& given, ImageFormat format, const std::string& path);

} // namespace zanread
