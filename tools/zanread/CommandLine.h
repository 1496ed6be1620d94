// zanread's command line:
//
//   zanread [--plugin-dir DIR] formats [--json]
//   zanread [--plugin-dir DIR] info CLIP [--json]
//   zanread [--plugin-dir DIR] frame CLIP FRAME [--set KEY=VALUE]... [--json]
//                                          [--raw OUT.bin] [--image OUT]
//                                          [--exr-compression NAME]
//   zanread [--plugin-dir DIR] export CLIP OUT_PATTERN [--frames A-B]
//                                          [--shard I/N] [--set KEY=VALUE]...
//                                          [--exr-compression NAME] [-j N]
//   zanread [--plugin-dir DIR] sheet CLIP OUT.png [--frames A-B] [--columns N]
//                                          [--tile-width PX] [--count N]
//                                          [--set KEY=VALUE]... [-j N]
//   zanread [--plugin-dir DIR] meta CLIP [--frames A-B] [--csv | --json] [-j N]
//
// frame, export and sheet also take the colour options [--ocio-config FILE]
// [--colorspace NAME] [--display NAME] [--view NAME]; export of a movie
// (OUT.mov, OUT.mp4) takes [--codec prores|dnxhr|h264] [--profile NAME]
// [--crf N] [--width W] [--burn-in].
//
// Options may stand anywhere after the program name, as "--name value" or
// "--name=value"; "--" ends them.
#pragma once

#include "ColourChoice.h"
#include "ExrCompression.h"
#include "FrameRange.h"
#include "MovieOptions.h"
#include "PluginHost.h"

#include <optional>
#include <string>
#include <vector>

namespace zanread {

enum class Command
{
    Help,
    Formats,
    Info,
    Frame,
    Export,
    Sheet,
    Meta,
};

struct Invocation
{
    Command command = Command::Help;
    std::string pluginDir;
    std::vector<std::string> arguments; // the command's positional words
    bool json = false;
    bool csv = false;
    Settings settings; // --set, in order
    std::optional<FrameRange> frames;
    std::optional<Shard> shard;
    std::optional<ExrCompression> exrCompression; // none given: the default
    std::string rawPath;
    std::string imagePath;
    int jobs = 0; // 0: one per core
    int columns = 4;
    int tileWidth = 320;
    int count = 12;
    ColourChoice colour; // --ocio-config, --colorspace, --display, --view
    MovieOptions movie;  // --codec, --profile, --crf, --width, --burn-in
};

// Throws UsageError for anything that is not a command line above.
Invocation parseCommandLine(const std::vector<std::string>& words);

const char* usageText();

} // namespace zanread
