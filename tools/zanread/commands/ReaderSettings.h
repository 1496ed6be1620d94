// The decode settings a command gives its readers: the user's (--set, in
// order), after the command's own defaults for every setting the user left
// open, and the check that the plug-in took each of them.
//
// A setting is open when no --set names it and DOZUDI3Z_ARGS did not set it
// for the descriptor. Defaults: full resolution for frame, export and info;
// the pixel type the output format holds (EXR half float, DPX 10-bit, PNG
// and TIFF 16-bit, JPEG 8-bit in display sRGB), or half-float ACES for a
// picture made through the display transform.
#pragma once

#include "ImageFile.h"
#include "PluginHost.h"

#include <ZanFB/FrameBuffer.h>

#include <optional>
#include <string>
#include <vector>

namespace zanread {

inline constexpr const char* kDecodeModeKey = "VideoDecodeMode";
inline constexpr const char* kPixelTypeKey = "VideoPixelType";
inline constexpr const char* kFullResolution = "DECODE_FULL_RES_PREMIUM";

// Whether the user chose key, with --set or through DOZUDI3Z_ARGS.
bool settingNamed(const std::string& key, const Settings& given, const ZanMovie::MovieIO& io);

// defaults for the open settings first, then the user's own.
Settings withDefaults(const Settings& given, const ZanMovie::MovieIO& io, const Settings& defaults);

// The defaults for writing format: its pixel type, and for JPEG the sRGB
// curve and primaries.
Settings formatDefaults(ImageFormat format);

// The defaults for a picture made through the display transform (movies,
// display-referred images): half-float ACES, scene-linear light with
// nothing clipped.
Settings displaySourceDefaults();

// The decode mode whose picture is the smallest still at least width pixels
// wide, for a clip clipWidth wide: the full resolution when none is.
const char* smallestModeCovering(int clipWidth, int width);

// The frame-buffer data type a pixel type name decodes to; none for a name
// the plug-in does not know.
std::optional<ZanFB::FrameBuffer::DataType> pixelTypeDataType(const std::string& name);

// Throws UsageError when the user named a pixel type that format cannot
// hold, naming the pixel types that fit.
void checkPixelTypeFits(const Settings& given, ImageFormat format, const std::string& path);

// Reads every setting back from the reader: one the plug-in did not take
// (a misspelt name, an unknown key) throws UsageError, "KEY=VALUE was not
// taken (the plug-in reads back OTHER)". Numbers (HdrBias, ISO, Kelvin,
// Tint, ExposureAdjust) compare as the plug-in holds them: ISO=1600.5 read
// back as 1601 was not taken, Kelvin=5600.1234 read back as 5600.12 was.
void checkSettingsTaken(const ZanMovie::MovieReader& reader, const Settings& settings);

} // namespace zanread
