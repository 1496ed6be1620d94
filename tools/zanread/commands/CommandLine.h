// zanread's command line: a command and its words (usageText lists them),
// "zanread --version", "zanread --help" and "zanread COMMAND --help".
// Options may stand anywhere after the program name, as "--name value" or
// "--name=value"; "--" ends them.
#pragma once

#include "ColourChoice.h"
#include "ExrCompression.h"
#include "FrameRange.h"
#include "MovieOptions.h"
#include "PluginHost.h"
#include "Resize.h"

#include <optional>
#include <string>
#include <vector>

namespace zanread {

enum class Command
{
    Help,
    Version,
    Formats,
    Info,
    Frame,
    Export,
    Sheet,
    Meta,
    Report,
    Verify,
};

struct Invocation
{
    Command command = Command::Help;
    std::string helpTopic; // with Help: the command asked about, or empty for all
    std::string pluginDir;
    std::vector<std::string> arguments; // the command's positional words
    bool json = false;
    bool csv = false;
    std::string alePath; // report --ale FILE
    std::string csvPath; // report --csv FILE
    Settings settings;   // --set, in order
    std::optional<FrameSpec> frames;
    std::optional<Shard> shard;
    std::optional<int> startNumber;       // export: the first file's number
    std::optional<OutputSize> outputSize; // --resize, --fit, --fill or --width
    bool desqueeze = false;               // square pixels for an anamorphic clip
    bool failFast = false;
    bool clipItems = false; // meta --clip
    // export: leave a frame alone when its file is already there.
    bool skipExisting = false;
    // export to movies, sheet: refuse to replace a file that is there.
    bool noOverwrite = false;
    // verify and export: a generation of the folders' ASC MHL history.
    bool mhl = false;
    std::optional<ExrCompression> exrCompression; // none given: the default
    std::optional<int> jpegQuality;
    std::string rawPath;
    std::string imagePath;
    int jobs = 0; // 0: one per core
    int columns = 4;
    int tileWidth = 320;
    int count = 12;
    ColourChoice colour; // --ocio-config, --colorspace, --display, --view
    MovieOptions movie;  // --codec, --profile, --crf, --burn-in
};

// Throws UsageError for anything that is not a command line above.
Invocation parseCommandLine(const std::vector<std::string>& words);

// The usage of every command, or of the one named.
std::string usageText(const std::string& command = "");

// The command a command line names, for "see: zanread COMMAND --help"; empty
// when it names none.
std::string commandNamedIn(const std::vector<std::string>& words);

} // namespace zanread
