// The commands, each run on a started plug-in. They write their report to
// out and return the exit status; failures are thrown. All but formats run
// only on a plug-in that hands out readers; formats describes the
// descriptor whether or not it does, with what it printed as it started,
// and then fails when it does not.
#pragma once

#include "CommandLine.h"
#include "DayRun.h"
#include "Description.h"
#include "Framing.h"
#include "ImageFile.h"
#include "MhlHistory.h"
#include "PluginHost.h"
#include "WrittenFiles.h"

#include <functional>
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
int runReport(const Invocation& invocation, const PluginSession& plugin, std::ostream& out);

// The words that name the command's sources: every positional word but the
// last for commands that write an output (export, sheet), all of them
// otherwise.
std::vector<std::string> sourceArguments(const Invocation& invocation);

// How many frames of a clip described by info a command will count.
using FrameCounter = std::function<int(const ZanMovie::MovieInfo& info)>;
// The frames of --frames, or all: framesToRead's count, 0 where they are
// not in the clip.
FrameCounter frameCounter(const Invocation& invocation);

// Runs command on each clip of the invocation's sources (DayRun.h). output:
// the command's output template, or null; with several clips it must name
// each clip's own file (UsageError otherwise). countFrames, when given,
// counts each clip's frames beforehand for the day's progress line, whose
// summary what completes ("written"). table: whether several clips end
// with the table.
int runOverClips(const Invocation& invocation, const PluginSession& plugin,
                 const OutputTemplate* output, const FrameCounter& countFrames,
                 const std::string& what, bool table, const ClipCommand& command);

// The one file a command writes for a clip (a movie, a sheet), from its
// template: whether a file is there already, refused with --no-overwrite.
struct ClipFile
{
    std::string path;
    bool replacing = false;
};
ClipFile clipFileFor(const Invocation& invocation, ClipTask& task,
                     const ZanFB::FrameBuffer& clipItems);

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

// Says on standard error when --resize changes the picture's proportions:
// once a run for each picture's proportions, however many clips have them.
void warnOfStretch(const Invocation& invocation, const ZanMovie::MovieInfo& info);

// A reader for frames written into a raster the command line asks for
// (request: its size options; Framing.h): reader, opened on clip with
// settings, or, when the raster needs less of the picture than that decode
// holds and no decode mode was chosen (--set, DOZUDI3Z_ARGS), one opened
// anew at the smallest mode whose picture still covers it. framing: where that
// reader's frames go, the raster the same as for the first decode, so
// that it does not depend on the mode chosen. Warns of a stretching
// --resize.
struct FramedReader
{
    std::unique_ptr<ZanMovie::MovieReader> reader;
    Settings settings; // what the reader was opened with
    Framing framing;
};
FramedReader openFramed(const Invocation& invocation, const PluginSession& plugin,
                        const std::string& clip, std::unique_ptr<ZanMovie::MovieReader> reader,
                        const Settings& settings, const FramingRequest& request);

// zanread as an ASC MHL manifest names the tool that wrote it.
MhlTool zanreadTool();

// Runs an export with --mhl: run gets where to add each file it writes
// (null without --mhl), and whatever it wrote is sealed once it ends, its
// clips' failures and a failure thrown alike (an interruption seals
// nothing). A history that cannot be written after a failure is said on
// standard error, and the failure goes on.
int runSealingWritten(const Invocation& invocation,
                      const std::function<int(WrittenFiles* written)>& run);

// Writes a JSON object as the last line of out, or as text lines.
void report(std::ostream& out, const Invocation& invocation, const Json& json);

} // namespace zanread
