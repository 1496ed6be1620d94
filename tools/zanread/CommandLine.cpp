/*
 * Turns the words of a command line into an Invocation by way of two tables, one of commands and
 * one of options. A first pass sorts the words into positionals and pending options without
 * applying any option, since the command that decides whether it is allowed may come later. Once
 * the command is found and its arguments are counted, the pending options are checked and applied
 * in the order given. Each option's entry carries the function that writes its value into the
 * Invocation. Input that fails a check ends in a UsageError, so no half-filled Invocation is
 * returned.
 */
#include "CommandLine.h"

#include "UsageError.h"

#include <algorithm>
#include <functional>

namespace zanread {
namespace {

struct CommandEntry
{
    const char* name;
    Command command;
    // The exact number of words wanted after the command's name. parseCommandLine enforces it, so
    // code that runs a command can index arguments up to this count.
    int positionals;
    // Shown in the error when the count is wrong; a command with 0 positionals gets "no arguments"
    // there instead.
    const char* positionalNames;
};

const CommandEntry kCommands[] = {
    {"formats", Command::Formats, 0, ""},
    {"info", Command::Info, 1, "CLIP"},
    {"frame", Command::Frame, 2, "CLIP FRAME"},
    {"export", Command::Export, 2, "CLIP OUT_PATTERN"},
    {"sheet", Command::Sheet, 2, "CLIP OUT.png"},
    {"meta", Command::Meta, 1, "CLIP"},
};

using Apply = std::function<void(Invocation&, const std::string& value)>;

struct OptionEntry
{
    const char* name;  // "--json"
    const char* alias; // "-j", or null
    // True takes the text after '=' or else the whole next word; false refuses an attached value.
    bool takesValue;
    // When false, a second use is refused, even if one use is by name and the other by alias.
    bool repeatable;
    // The list does not own its elements; they last as long as the table because kOptions is
    // static and initialised in place.
    std::initializer_list<Command> commands; // empty: every command
    // Called once for each use of the option, after the command check, and may throw on a bad
    // value. An option without a value is passed an empty string.
    Apply apply;
};

// Parses a number that must be 1 or more. Upper limits are left to the callers that have one, and
// option is only the name put into the messages.
int positiveValue(const std::string& value, const char* option)
{
    const int number = parseInteger(value, option);
    if (number < 1) {
        throw UsageError(std::string(option) + " must be at least 1, not " + value);
    }
    return number;
}

// A new option needs its entry here and also its line in usageText, which is not built from this
// table.
const OptionEntry kOptions[] = {
    {"--plugin-dir",
     nullptr,
     true,
     false,
     {},
     [](Invocation& in, const std::string& v) { in.pluginDir = v; }},
    {"--json",
     nullptr,
     false,
     false,
     {Command::Formats, Command::Info, Command::Frame, Command::Meta},
     [](Invocation& in, const std::string&) { in.json = true; }},
    {"--csv",
     nullptr,
     false,
     false,
     {Command::Meta},
     [](Invocation& in, const std::string&) { in.csv = true; }},
    {"--set",
     nullptr,
     true,
     true,
     {Command::Frame, Command::Export, Command::Sheet},
     [](Invocation& in, const std::string& v) {
         // The split is at the first '=', so "a=b=c" gives the key a and the value "b=c". An empty
         // value is allowed, an empty key is not, and a repeated key is added again rather than
         // replaced.
         const std::size_t equals = v.find('=');
         if (equals == std::string::npos || equals == 0) {
             throw UsageError("--set takes KEY=VALUE, not '" + v + "'");
         }
         in.settings.emplace_back(v.substr(0, equals), v.substr(equals + 1));
     }},
    {"--raw",
     nullptr,
     true,
     false,
     {Command::Frame},
     [](Invocation& in, const std::string& v) { in.rawPath = v; }},
    {"--image",
     nullptr,
     true,
     false,
     {Command::Frame},
     [](Invocation& in, const std::string& v) { in.imagePath = v; }},
    {"--frames",
     nullptr,
     true,
     false,
     {Command::Export, Command::Sheet, Command::Meta},
     [](Invocation& in, const std::string& v) { in.frames = parseFrameRange(v); }},
    {"--shard",
     nullptr,
     true,
     false,
     {Command::Export},
     [](Invocation& in, const std::string& v) { in.shard = parseShard(v); }},
    {"--exr-compression",
     nullptr,
     true,
     false,
     {Command::Frame, Command::Export},
     [](Invocation& in, const std::string& v) { in.exrCompression = parseExrCompression(v); }},
    {"--jobs",
     "-j",
     true,
     false,
     {Command::Export, Command::Sheet, Command::Meta},
     [](Invocation& in, const std::string& v) { in.jobs = positiveValue(v, "-j"); }},
    {"--columns",
     nullptr,
     true,
     false,
     {Command::Sheet},
     [](Invocation& in, const std::string& v) { in.columns = positiveValue(v, "--columns"); }},
    {"--tile-width",
     nullptr,
     true,
     false,
     {Command::Sheet},
     [](Invocation& in, const std::string& v) {
         in.tileWidth = positiveValue(v, "--tile-width");
         if (in.tileWidth > 8192) {
             throw UsageError("--tile-width must be at most 8192, not " + v);
         }
     }},
    {"--count",
     nullptr,
     true,
     false,
     {Command::Sheet},
     [](Invocation& in, const std::string& v) {
         in.count = positiveValue(v, "--count");
         if (in.count > 10000) {
             throw UsageError("--count must be at most 10000, not " + v);
         }
     }},
    {"--ocio-config",
     nullptr,
     true,
     false,
     {Command::Frame, Command::Export, Command::Sheet},
     [](Invocation& in, const std::string& v) { in.colour.config = v; }},
    {"--colorspace",
     nullptr,
     true,
     false,
     {Command::Frame, Command::Export, Command::Sheet},
     [](Invocation& in, const std::string& v) { in.colour.colorspace = v; }},
    {"--display",
     nullptr,
     true,
     false,
     {Command::Frame, Command::Export, Command::Sheet},
     [](Invocation& in, const std::string& v) { in.colour.display = v; }},
    {"--view",
     nullptr,
     true,
     false,
     {Command::Frame, Command::Export, Command::Sheet},
     [](Invocation& in, const std::string& v) { in.colour.view = v; }},
    {"--codec",
     nullptr,
     true,
     false,
     {Command::Export},
     [](Invocation& in, const std::string& v) { in.movie.codec = parseMovieCodec(v); }},
    {"--profile",
     nullptr,
     true,
     false,
     {Command::Export},
     [](Invocation& in, const std::string& v) { in.movie.profile = v; }},
    {"--crf",
     nullptr,
     true,
     false,
     {Command::Export},
     [](Invocation& in, const std::string& v) {
         // Zero is allowed here, so this goes through parseInteger and checks its own range, both
         // ends included, instead of using positiveValue.
         in.movie.crf = parseInteger(v, "--crf");
         if (*in.movie.crf < 0 || *in.movie.crf > 51) {
             throw UsageError("--crf must be from 0 to 51, not " + v);
         }
     }},
    {"--width",
     nullptr,
     true,
     false,
     {Command::Export},
     [](Invocation& in, const std::string& v) {
         in.movie.width = positiveValue(v, "--width");
         if (in.movie.width > 8192) {
             throw UsageError("--width must be at most 8192, not " + v);
         }
     }},
    {"--burn-in",
     nullptr,
     false,
     false,
     {Command::Export},
     [](Invocation& in, const std::string&) { in.movie.burnIn = true; }},
};

// Matches whole names only, without abbreviations, and returns null for an unknown one. The
// pointer leads into a static table, so it stays valid and can serve as the option's identity.
const OptionEntry* findOption(const std::string& name)
{
    for (const OptionEntry& option : kOptions) {
        if (name == option.name || (option.alias != nullptr && name == option.alias)) {
            return &option;
        }
    }
    return nullptr;
}

// An option recognised in the first pass, kept with its value until the command is known.
struct PendingOption
{
    const OptionEntry* option;
    std::string value;
};

} // namespace

Invocation parseCommandLine(const std::vector<std::string>& words)
{
    Invocation invocation;
    std::vector<std::string> positionals;
    std::vector<PendingOption> options;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" is too short to be an option, and after "--" even a word such as "--json" is
        // a positional.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            positionals.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Help returns at once, so a missing command, a wrong argument count and the words after
        // it go unnoticed. An unknown option before it still throws, and in "--raw --help" the
        // word is already used up as the value of --raw.
        if (word == "--help" || word == "-h") {
            invocation.command = Command::Help;
            return invocation;
        }
        std::string name = word;
        std::optional<std::string> value;
        // Only long options are split at '=', and at the first one, so "--set=a=b" gives the name
        // --set and the value "a=b". An empty value, as in "--raw=", still counts as given and
        // does not pull in the next word.
        if (const std::size_t equals = word.find('=');
            word.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        } else if (word.rfind("-j", 0) == 0 && word.size() > 2 && word[2] != '-') {
            // The short form may have its value attached: "-j8" becomes -j with the value 8. A
            // plain "-j" keeps its name and takes the next word below.
            name = "-j";
            value = word.substr(2);
        }
        const OptionEntry* option = findOption(name);
        if (option == nullptr) {
            // A negative number is a frame, not an option.
            if (word.find_first_not_of("-0123456789") == std::string::npos && word.size() > 1 &&
                word[1] != '-') {
                // So -12 becomes a positional, while --12 is refused because its second character
                // is a dash too.
                positionals.push_back(word);
                continue;
            }
            throw UsageError("unknown option " + name);
        }
        if (option->takesValue && !value) {
            if (i + 1 >= words.size()) {
                throw UsageError(name + " needs a value");
            }
            // The next word is taken whatever it looks like, so a value may begin with a dash.
            // Advancing i keeps the loop from reading that word again as an option or positional.
            value = words[++i];
        } else if (!option->takesValue && value) {
            throw UsageError(name + " takes no value");
        }
        options.push_back({option, value.value_or("")});
    }

    if (positionals.empty()) {
        throw UsageError("no command given");
    }
    // The command is the first positional, not the first word, which lets options stand before it.
    const CommandEntry* command = nullptr;
    for (const CommandEntry& entry : kCommands) {
        if (positionals.front() == entry.name) {
            command = &entry;
        }
    }
    if (command == nullptr) {
        throw UsageError("unknown command '" + positionals.front() + "'");
    }
    invocation.command = command->command;
    invocation.arguments.assign(positionals.begin() + 1, positionals.end());
    if (static_cast<int>(invocation.arguments.size()) != command->positionals) {
        throw UsageError(std::string(command->name) + " takes " +
                         (command->positionals == 0 ? std::string("no arguments")
                                                    : std::string(command->positionalNames)));
    }

    // Holds addresses of table entries, so -j and --jobs count as the same option.
    std::vector<const OptionEntry*> seen;
    for (const PendingOption& pending : options) {
        const OptionEntry& option = *pending.option;
        const auto& allowed = option.commands;
        if (allowed.size() != 0 &&
            std::find(allowed.begin(), allowed.end(), command->command) == allowed.end()) {
            throw UsageError(std::string(option.name) + " does not apply to " + command->name);
        }
        if (!option.repeatable && std::find(seen.begin(), seen.end(), &option) != seen.end()) {
            throw UsageError(std::string(option.name) + " given more than once");
        }
        seen.push_back(&option);
        // Reached only after both checks. Applying in the order given keeps repeated --set pairs
        // in that order.
        option.apply(invocation, pending.value);
    }
    if (command->command == Command::Frame) {
        // Only the check matters and the number is dropped: a FRAME that is no integer fails
        // during parsing. Index 1 exists because the count for frame was checked above.
        parseInteger(invocation.arguments[1], "FRAME");
    }
    // Only meta accepts both options. The test waits until after the loop because either one may
    // come first.
    if (invocation.csv && invocation.json) {
        throw UsageError("--csv and --json cannot be given together");
    }
    return invocation;
}

// Returns one string literal, which the caller must not free. Print it as data and not as a printf
// format, since the text contains %04d.
const char* usageText()
{
    return "usage:\n"
           "  zanread [--plugin-dir DIR] formats [--json]\n"
           "  zanread [--plugin-dir DIR] info CLIP [--json]\n"
           "  zanread [--plugin-dir DIR] frame CLIP FRAME [--set KEY=VALUE]... [--json]\n"
           "                                  [--raw OUT.bin] [--image OUT]\n"
           "                                  [--exr-compression NAME]\n"
           "  zanread [--plugin-dir DIR] export CLIP OUT_PATTERN [--frames A-B]\n"
           "                                  [--shard I/N] [--set KEY=VALUE]...\n"
           "                                  [--exr-compression NAME] [-j N]\n"
           "  zanread [--plugin-dir DIR] sheet CLIP OUT.png [--frames A-B] [--columns N]\n"
           "                                  [--tile-width PX] [--count N]\n"
           "                                  [--set KEY=VALUE]... [-j N]\n"
           "  zanread [--plugin-dir DIR] meta CLIP [--frames A-B] [--csv | --json] [-j N]\n"
           "\n"
           "OUT_PATTERN names each frame's file with %04d or #### (shot.####.exr);\n"
           "its extension picks the format: .exr, .dpx, .png, .tif or .tiff.\n"
           "--exr-compression: none, rle, zips, zip (the default), piz, pxr24, b44, b44a,\n"
           "dwaa or dwab. --shard I/N exports slice I (from 0) of N equal slices.\n"
           "Colour: --ocio-config FILE (else $OCIO) with --colorspace, --display, --view;\n"
           "--display/--view make frame and export write display-referred pictures.\n"
           "An OUT_PATTERN ending .mov or .mp4 is one movie: --codec prores (--profile\n"
           "proxy, lt, 422, hq (the default) or 4444), dnxhr (--profile lb, sq, hq (the\n"
           "default), hqx or 444) or h264 (.mp4, --crf N); --width W scales, --burn-in\n"
           "draws the clip name and timecode.\n"
           "The plug-in roz_e3r.so is looked for in --plugin-dir, else $ZAN_PLUGIN_PATH,\n"
           "else ../plugins beside the program.\n";
}

} // namespace zanread
