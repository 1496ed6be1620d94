// The decode settings a command gives its readers: the user's (--set, in
// order), after the command's own defaults for every setting the user left
// open, and the check that the plug-in took each of them.
//
// A setting is open when no --set names it and DOZUDI3Z_ARGS did not set it
// for the descriptor. The defaults for what is written are the output's
// (FormatSettings.h); full resolution unless a command says otherwise.
#pragma once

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

// The decode mode whose picture is the smallest still at least width
// pixels wide and height high (0: any), for a clip clipWidth by clipHeight
// at full resolution: the full resolution when none is.
const char* smallestModeCovering(int clipWidth, int width, int clipHeight = 0, int height = 0);

// The plug-in's pixel type names, in its order.
std::vector<std::string> pixelTypeNames();
// The frame-buffer data type a pixel type name decodes to; none for a name
// the plug-in does not know.
std::optional<ZanFB::FrameBuffer::DataType> pixelTypeDataType(const std::string& name);

// Reads every setting back from the reader: one the plug-in did not take
// (a misspelt name, an unknown key) throws UsageError, "KEY=VALUE was not
// taken (the plug-in reads back OTHER)". Numbers (HdrBias, ISO, Kelvin,
// Tint, ExposureAdjust) compare as the plug-in holds them: ISO=1600.5 read
// back as 1601 was not taken, Kelvin=5600.1234 read back as 5600.12 was.
void checkSettingsTaken(const ZanMovie::MovieReader& reader, const Settings& settings);

} // namespace zanread
