// The commands, each run on a started plug-in. They write their report to
// out and return the exit status; failures are thrown. All but formats run
// only on a plug-in that hands out readers; formats describes the
// descriptor whether or not it does, with what it printed as it started,
// and then fails when it does not.
#pragma once

#include "CommandLine.h"
#include "Description.h"
#include "Framing.h"
#include "ImageFile.h"
#include "PluginHost.h"

#include <optional>
#include <ostream>
#include <vector>

namespace zanread {

int runFormats(const Invocation& invocation, const PluginSession& plugin, std::ostream& out);
int runInfo(const Invocation& invocation, const PluginSession& plugin, std::ostream& out);
int runFrame(const Invocation& invocation, const PluginSession& plugin, std::ostream& out);
int runExport(const Invocation& invocation, const PluginSession& plugin, std::ostream& out);
int runSheet(const Invocation& invocation, const PluginSession& plugin, std::ostream& out);
int runMeta(const Invocation& invocation, const PluginSession& plugin, std::ostream& out);

// The frames a command works on: those asked for, which must lie in the
// clip's frames, or all of them. Throws UsageError otherwise.
std::vector<int> framesToRead(const Invocation& invocation, const ZanMovie::MovieInfo& info,
                              const std::string& clip);

// The settings for a command's readers: the user's, after defaults for the
// settings the user left open (ReaderSettings.h).
Settings commandSettings(const Invocation& invocation, const PluginSession& plugin,
                         const Settings& defaults);

// The decode defaults for writing images of format (named path, or a
// pattern of such names): full resolution, and the pixel type the format
// holds or, for a display-referred picture, the display transform's source.
// Throws UsageError, before anything is decoded, when the user named a pixel
// type the format cannot hold.
Settings imageDefaults(const Invocation& invocation, ImageFormat format, const std::string& path);

// Writes decoded to path as the command line asks: placed in the framing's
// raster and labelled with its pixel aspect, display-referred when the
// colour options name an output.
void writeOutputImage(const Invocation& invocation, const ZanFB::FrameBuffer& decoded,
                      const Framing& framing, const std::string& path, ImageSettings settings);

// What the image writers are told of the clip and the command line, for
// files named path (one of them, for a pattern). Throws UsageError when an
// EXR compression is given for a format other than OpenEXR.
ImageSettings imageSettings(const Invocation& invocation, const ZanMovie::MovieInfo& info,
                            const std::string& path);

// Where frames of a clip described by info go in the images written: the
// size options, --desqueeze and the clip's pixel aspect (Framing.h).
// Warns of a stretching --resize.
Framing framingOf(const Invocation& invocation, const ZanMovie::MovieInfo& info);

// Says once, on standard error, when --resize changes the picture's
// proportions.
void warnOfStretch(const Invocation& invocation, const ZanMovie::MovieInfo& info);

// Writes a JSON object as the last line of out, or as text lines.
void report(std::ostream& out, const Invocation& invocation, const Json& json);

// JSON text that is always valid: invalid UTF-8 in a metadata text becomes
// U+FFFD.
std::string jsonText(const Json& json);

} // namespace zanread
