// zanread's command line:
//
//   zanread [--plugin-dir DIR] formats [--json]
//   zanread [--plugin-dir DIR] info CLIP [--json]
//   zanread [--plugin-dir DIR] frame CLIP FRAME [--set KEY=VALUE]... [--json]
//                                          [--raw OUT.bin] [--image OUT]
//                                          [--exr-compression NAME]
//   zanread [--plugin-dir DIR] export CLIP OUT_PATTERN [--frames A-B]
//                                          [--shard I/N] [--skip-existing]
//                                          [--set KEY=VALUE]...
//                                          [--exr-compression NAME] [-j N]
//   zanread [--plugin-dir DIR] sheet CLIP OUT.png [--frames A-B] [--columns N]
//                                          [--tile-width PX] [--count N]
//                                          [--set KEY=VALUE]... [-j N]
//   zanread [--plugin-dir DIR] meta CLIP [--frames A-B] [--csv | --json] [-j N]
//
// Options may stand anywhere after the program name, as "--name value" or
// "--name=value"; "--" ends them.
#pragma once

#include "ExrCompression.h"
#include "FrameRange.h"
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
    // export: leave a frame alone when its file is already there.
    bool skipExisting = false;
    std::optional<ExrCompression> exrCompression; // none given: the default
    std::string rawPath;
    std::string imagePath;
    int jobs = 0; // 0: one per core
    int columns = 4;
    int tileWidth = 320;
    int count = 12;
};

// Throws UsageError for anything that is not a command line above.
Invocation parseCommandLine(const std::vector<std::string>& words);

const char* usageText();

} // namespace zanread
