/*
 * Turns the program's words into an Invocation, or throws UsageError with a message that names the
 * offending word or option. Two tables drive it: one row a command with its positionals and usage
 * text, one row an option with the commands that take it and a function that stores its value.
 * Parsing runs in two passes: the first sorts words into positionals and pending options, the
 * second, once the command and its argument count are settled, checks each pending option against
 * the command and applies it in the order given. Checks across several options come last, when the
 * whole Invocation is filled in. The usage text is built from the same command table, but its
 * wording is separate from the checks, so a changed limit or option has to be changed in both.
 */
#include "CommandLine.h"

#include "UsageError.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace zanread {
namespace {

// One row of the command table. The positional count leaves out the command's own name, and it is
// an exact number unless sources is set, when it becomes a minimum.
struct CommandEntry
{
    const char* name;
    Command command;
    int positionals; // at least, when it takes several sources
    // Completes the message "NAME takes ..." when the count is wrong. A command with no
    // positionals gets "no arguments" instead, so its empty string is not shown.
    const char* positionalNames;
    bool sources;      // whether its first positional may be repeated
    const char* usage; // its synopsis and what its options do
};

// The general help prints the rows in this order. Help and Version have no row, so they are
// reached by --help, -h and --version and not by a command word: "zanread help" is an unknown
// command.
const CommandEntry kCommands[] = {
    {"formats", Command::Formats, 0, "", false,
     "zanread formats [--json]\n"
     "  The plug-in's descriptor, its file types and what it printed as it started.\n"},
    {"info", Command::Info, 1, "SOURCE...", true,
     "zanread info SOURCE... [--set KEY=VALUE]... [--json]\n"
     "  The clip's description: the picture size for the settings (full resolution\n"
     "  unless set), the clip's own size, frames, rate, parts, sound, markers and\n"
     "  items.\n"},
    {"frame", Command::Frame, 2, "CLIP FRAME", false,
     "zanread frame CLIP FRAME [--set KEY=VALUE]... [--json] [--raw OUT.bin]\n"
     "              [--image OUT] [SIZE] [--desqueeze] [--exr-compression NAME]\n"
     "              [--jpeg-quality Q] [COLOUR]\n"
     "  Decodes one frame (full resolution unless set) and describes it; --image\n"
     "  writes it as .exr, .dpx, .png, .tif, .tiff or .jpg, --raw as the decoder\n"
     "  wrote it. Without --image, a curve set with ImageGammaCurve is decoded to\n"
     "  PixelType_16Bit_RGB_Interleaved unless VideoPixelType is set.\n"
     "  SIZE resamples the image (below); --desqueeze gives an anamorphic clip's\n"
     "  picture square pixels, which images otherwise keep squeezed and label.\n"
     "  --display or --view writes the image display-referred (COLOUR below).\n"},
    {"export", Command::Export, 2, "SOURCE... OUT_PATTERN", true,
     "zanread export SOURCE... OUT_PATTERN [--frames LIST] [--start-number N] [--shard I/N]\n"
     "               [--set KEY=VALUE]... [SIZE] [--desqueeze]\n"
     "               [--exr-compression NAME] [--jpeg-quality Q] [--fail-fast]\n"
     "               [--skip-existing] [COLOUR] [-j N]\n"
     "zanread export SOURCE... OUT.mov|OUT.mp4 [--frames LIST] [--set KEY=VALUE]...\n"
     "               [--codec NAME] [--profile NAME] [--crf N] [--burn-in]\n"
     "               [--burn-in-fields CORNER=FIELD,...] [--no-audio] [SIZE]\n"
     "               [--fail-fast] [--no-overwrite] [COLOUR] [-j N]\n"
     "  One file a frame, named by OUT_PATTERN's %04d or #### (shot.####.dpx); the\n"
     "  extension picks the format and, unless set, the pixel type. --start-number\n"
     "  numbers the files on from N at the first frame, of a LIST in ascending\n"
     "  order; --shard exports slice I (from 0, below N) of N. Every frame that\n"
     "  decodes is written; failed ones are named at the end.\n"
     "  --skip-existing leaves a frame's file alone when it is already there.\n"
     "  --mhl adds what the run wrote to its folders' ASC MHL histories (ascmhl/),\n"
     "  one generation a folder.\n"
     "  OUT.mov or OUT.mp4 is one movie, an editorial proxy shown on Rec.1886\n"
     "  Rec.709 unless COLOUR says otherwise; a frame that fails is a grey\n"
     "  placeholder in its place, named at the end (--fail-fast: stops, no file).\n"
     "  --codec prores (--profile proxy, lt, 422, hq (the default)\n"
     "  or 4444) or dnxhr (lb, sq, hq (the default), hqx or 444) in .mov, or h264\n"
     "  (--crf 0 to 51, 18 by default) in .mp4 or .mov; .mov is prores and .mp4\n"
     "  h264 unless given. --burn-in draws the clip's name and the timecode;\n"
     "  --burn-in-fields tl=clip,tr=reel,bl=tc,br=frame a field a corner: clip,\n"
     "  reel, camera, tc, frame, iso, kelvin, fps, date or text:WORDS.\n"
     "  Movies have square pixels: an anamorphic clip's picture is desqueezed. The\n"
     "  clip's sound goes with the pictures (24-bit PCM in .mov, AAC in .mp4) from\n"
     "  the first frame exported, unless --no-audio.\n"},
    {"sheet", Command::Sheet, 2, "SOURCE... OUT.png", true,
     "zanread sheet SOURCE... OUT.png [--frames LIST] [--columns N] [--tile-width PX]\n"
     "              [--count N] [--set KEY=VALUE]... [--no-overwrite] [COLOUR] [-j N]\n"
     "  A contact sheet of --count evenly spaced frames, numbered under each tile,\n"
     "  shown on sRGB unless COLOUR says otherwise.\n"},
    {"report", Command::Report, 1, "SOURCE...", true,
     "zanread report SOURCE... [--ale FILE] [--csv FILE] [--set KEY=VALUE]...\n"
     "  A row a clip for editorial (name, tape, start, end (exclusive), duration,\n"
     "  tracks, rate, camera, lens, ISO, Kelvin, tint, colour version, resolution,\n"
     "  markers): --ale writes an Avid Log Exchange, --csv a CSV table; with\n"
     "  neither the CSV goes to standard output.\n"},
    {"meta", Command::Meta, 1, "SOURCE...", true,
     "zanread meta SOURCE... [--frames LIST] [--clip] [--csv | --json] [-j N]\n"
     "  The per-frame metadata as one table, or with --clip the clip's items, parts,\n"
     "  sound and markers.\n"},
    {"verify", Command::Verify, 1, "SOURCE...", true,
     "zanread verify SOURCE... [--mhl] [--json] [-j N]\n"
     "  Checks every frame of every clip (a clip, or the clips in a folder and the\n"
     "  folders in it) against its checksums, decoding nothing: one row a clip,\n"
     "  exit status 1 if a frame is damaged, a clip lacks a part or cannot be\n"
     "  loaded, or a folder cannot be read. --mhl adds a generation to each\n"
     "  folder's ASC MHL history (ascmhl/, XXH64) and names the files changed,\n"
     "  missing or new since the last, exit status 1 if there are any.\n"},
};

// Printed after one command's usage and after the full list alike. The ranges quoted here and in
// the rows above are plain text: the limits that hold are those in the option table's functions,
// such as 1 to 100 for --jpeg-quality.
const char* kCommonUsage =
    "SOURCE: a clip, or a folder or a camera card searched for clips (parts of one\n"
    "clip, NAME_001.R3D, NAME_002.R3D..., are one clip). With several clips OUT\n"
    "names each clip's own file: {clip}, {reel}, {camera}, {date} ({frame} as %d).\n"
    "LIST: A, A-B, A-BxS (every S-th), A- (to the end), joined by commas (1-10,20).\n"
    "--set keys: VideoDecodeMode, VideoPixelType, ImageGammaCurve, ImageColorSpace,\n"
    "HdrBlendAlgorithm, HdrBias, ISO, Kelvin, Tint, ExposureAdjust, OutputToneMap,\n"
    "HighlightRollOff, Look; the values they take are listed in docs/zanread.md.\n"
    "--exr-compression: none, rle, zips, zip (the default), piz, pxr24, b44, b44a,\n"
    "dwaa or dwab. --jpeg-quality: 1 to 100 (default 90).\n"
    "SIZE: --width W (both axes alike, the height even), --resize WxH (stretched),\n"
    "--fit WxH (all of the picture, black bars) or --fill WxH (covered, the centre\n"
    "kept); the last three desqueeze first. Frames decode at the smallest mode\n"
    "that covers SIZE unless VideoDecodeMode is set.\n"
    "COLOUR: [--ocio-config FILE] [--colorspace NAME] [--display NAME] [--view NAME]\n"
    "[--to-colorspace NAME].\n"
    "Without a config (--ocio-config, else $OCIO) the frame's own colour goes\n"
    "through ACES 1.0 SDR video to sRGB, or to Rec.1886 Rec.709 for movies; with\n"
    "one, --colorspace names the source and --display and --view the output among\n"
    "the config's. frame and export images take them with --display or --view,\n"
    "or --to-colorspace NAME for unclamped half-float OpenEXR in a scene-referred\n"
    "space of the config (without one: ACES2065-1, ACEScg or Linear Rec.709).\n"
    "Every command takes --plugin-dir DIR; else $ZAN_PLUGIN_PATH, else ../plugins\n"
    "beside the program, holds roz_e3r.so.\n";

// Matches the whole name, case included; there are no abbreviations. Null means "not a command",
// which commandNamedIn and usageText take as an ordinary answer and parseCommandLine turns into an
// error.
const CommandEntry* findCommand(const std::string& name)
{
    for (const CommandEntry& entry : kCommands) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

using Apply = std::function<void(Invocation&, const std::string& value)>;

// One row of the option table. The parser uses takesValue in its first pass, to decide whether the
// next word belongs to the option, and the command list and repeatable in its second, before it
// calls apply.
struct OptionEntry
{
    const char* name;  // "--json"
    const char* alias; // "-j", or null
    bool takesValue;
    bool repeatable;
    // An initializer_list does not own its elements. They last as long as the table because the
    // rows are initialised in place as aggregates; giving this struct a constructor that copies
    // the list into the member would leave it pointing at elements already gone.
    std::initializer_list<Command> commands; // empty: every command
    Apply apply;
};

// The lower bound for counts and sizes: "0" for --columns gives "--columns must be at least 1, not
// 0". Upper bounds differ by option, so the callers that have one test it themselves.
int positiveValue(const std::string& value, const char* option)
{
    const int number = parseInteger(value, option);
    if (number < 1) {
        throw UsageError(std::string(option) + " must be at least 1, not " + value);
    }
    return number;
}

// The four size options are separate rows, so the parser's repeat check, which compares rows, does
// not see --fit and --width as a clash. They all store through here, and the second one finds
// outputSize already set.
void setOutputSize(Invocation& invocation, const OutputSize& size)
{
    if (invocation.outputSize) {
        throw UsageError("give one of --resize, --fit, --fill and --width");
    }
    invocation.outputSize = size;
}

// Rows are searched from the top, so among rows that share a name the earlier one is the fallback
// when no row fits the command. --csv has two rows because it is a flag for meta and takes a file
// for report; they fill different fields, csv and csvPath.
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
     {Command::Formats, Command::Info, Command::Frame, Command::Meta, Command::Verify},
     [](Invocation& in, const std::string&) { in.json = true; }},
    {"--csv",
     nullptr,
     false,
     false,
     {Command::Meta},
     [](Invocation& in, const std::string&) { in.csv = true; }},
    {"--csv",
     nullptr,
     true,
     false,
     {Command::Report},
     [](Invocation& in, const std::string& v) { in.csvPath = v; }},
    {"--ale",
     nullptr,
     true,
     false,
     {Command::Report},
     [](Invocation& in, const std::string& v) { in.alePath = v; }},
    {"--set",
     nullptr,
     true,
     true,
     {Command::Info, Command::Frame, Command::Export, Command::Sheet, Command::Report},
     [](Invocation& in, const std::string& v) {
         // The split is at the first '=', so a value may contain more of them: "A=b=c" gives key
         // "A" and value "b=c". An empty key is refused, an empty value is kept. The row is
         // repeatable, and the pairs are appended in the order given, duplicates of a key
         // included.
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
     [](Invocation& in, const std::string& v) { in.frames = parseFrameSpec(v); }},
    {"--start-number",
     nullptr,
     true,
     false,
     {Command::Export},
     [](Invocation& in, const std::string& v) {
         // The field is optional, so a given 0 can be told from no option at all. That is also why
         // parseInteger is used and not positiveValue, which would refuse 0.
         in.startNumber = parseInteger(v, "--start-number");
         if (*in.startNumber < 0) {
             throw UsageError("--start-number must be 0 or more, not " + v);
         }
     }},
    {"--resize",
     nullptr,
     true,
     false,
     {Command::Frame, Command::Export},
     [](Invocation& in, const std::string& v) { setOutputSize(in, parseOutputSize(v)); }},
    {"--width",
     nullptr,
     true,
     false,
     {Command::Frame, Command::Export},
     [](Invocation& in, const std::string& v) {
         // Borrows the WxH parser by adding a height of zero: "1920" is parsed as "1920x0". The
         // option's name goes along as the second argument, as it does for --fit and --fill.
         setOutputSize(in, parseOutputSize(v + "x0", "--width"));
     }},
    {"--fit",
     nullptr,
     true,
     false,
     {Command::Frame, Command::Export},
     [](Invocation& in, const std::string& v) { setOutputSize(in, parseOutputSize(v, "--fit")); }},
    {"--fill",
     nullptr,
     true,
     false,
     {Command::Frame, Command::Export},
     [](Invocation& in, const std::string& v) { setOutputSize(in, parseOutputSize(v, "--fill")); }},
    {"--desqueeze",
     nullptr,
     false,
     false,
     {Command::Frame, Command::Export},
     [](Invocation& in, const std::string&) { in.desqueeze = true; }},
    {"--fail-fast",
     nullptr,
     false,
     false,
     {Command::Export},
     [](Invocation& in, const std::string&) { in.failFast = true; }},
    {"--clip",
     nullptr,
     false,
     false,
     {Command::Meta},
     [](Invocation& in, const std::string&) { in.clipItems = true; }},
    {"--shard",
     nullptr,
     true,
     false,
     {Command::Export},
     [](Invocation& in, const std::string& v) { in.shard = parseShard(v); }},
    {"--skip-existing",
     nullptr,
     false,
     false,
     {Command::Export},
     [](Invocation& in, const std::string&) { in.skipExisting = true; }},
    {"--no-overwrite",
     nullptr,
     false,
     false,
     {Command::Export, Command::Sheet},
     [](Invocation& in, const std::string&) { in.noOverwrite = true; }},
    {"--exr-compression",
     nullptr,
     true,
     false,
     {Command::Frame, Command::Export},
     [](Invocation& in, const std::string& v) { in.exrCompression = parseExrCompression(v); }},
    {"--jpeg-quality",
     nullptr,
     true,
     false,
     {Command::Frame, Command::Export},
     [](Invocation& in, const std::string& v) {
         // The value is stored first and tested against the upper bound after. That does no harm,
         // since the throw leaves parseCommandLine without returning the Invocation.
         in.jpegQuality = positiveValue(v, "--jpeg-quality");
         if (*in.jpegQuality > 100) {
             throw UsageError("--jpeg-quality must be at most 100, not " + v);
         }
     }},
    {"--jobs",
     "-j",
     true,
     false,
     {Command::Export, Command::Sheet, Command::Meta, Command::Verify},
     [](Invocation& in, const std::string& v) { in.jobs = positiveValue(v, "-j"); }},
    {"--mhl",
     nullptr,
     false,
     false,
     {Command::Export, Command::Verify},
     [](Invocation& in, const std::string&) { in.mhl = true; }},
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
    {"--to-colorspace",
     nullptr,
     true,
     false,
     {Command::Frame, Command::Export},
     [](Invocation& in, const std::string& v) { in.colour.toColorspace = v; }},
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
         // 0 is a valid value here, so the range is tested by hand at both ends: 0 and 51 pass, -1
         // and 52 are refused.
         in.movie.crf = parseInteger(v, "--crf");
         if (*in.movie.crf < 0 || *in.movie.crf > 51) {
             throw UsageError("--crf must be from 0 to 51, not " + v);
         }
     }},
    {"--burn-in",
     nullptr,
     false,
     false,
     {Command::Export},
     [](Invocation& in, const std::string&) { in.movie.burnIn = true; }},
    {"--burn-in-fields",
     nullptr,
     true,
     false,
     {Command::Export},
     [](Invocation& in, const std::string& v) { in.movie.burnInFields = BurnInLayout::parse(v); }},
    {"--no-audio",
     nullptr,
     false,
     false,
     {Command::Export},
     [](Invocation& in, const std::string&) { in.movie.noAudio = true; }},
};

// The option of that name, the one for command first where two commands
// give a name meanings of their own (meta's --csv, report's --csv FILE).
const OptionEntry* findOption(const std::string& name, const CommandEntry* command)
{
    // Holds the first row with the right name while the search goes on for one that lists the
    // command. Returning it at the end lets the parser say that an option does not apply to the
    // command, where null would make it an unknown option. With verify, --csv comes back as meta's
    // row and is refused later by name.
    const OptionEntry* found = nullptr;
    for (const OptionEntry& option : kOptions) {
        if (name != option.name && (option.alias == nullptr || name != option.alias)) {
            continue;
        }
        const auto& allowed = option.commands;
        // A row with an empty command list never matches here, since there is nothing to find in
        // it. It is still returned, as the fallback.
        if (command != nullptr &&
            std::find(allowed.begin(), allowed.end(), command->command) != allowed.end()) {
            return &option;
        }
        if (found == nullptr) {
            found = &option;
        }
    }
    return found;
}

// Whether two paths reach one file: the same text, the same file through
// links, or, where the file is not there yet, the same place once the
// folders that are there are resolved.
bool sameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    if (a == b) {
        return true;
    }
    // The calls below take an error code so that a path that is not there yet, the usual case for
    // an output file, does not throw. Failing to compare counts as "not the same file", so the
    // command goes on.
    std::error_code error;
    if (fs::equivalent(a, b, error)) {
        return true;
    }
    // The path is made absolute first because weakly_canonical may leave a relative path relative
    // when no part of it exists; "out.csv" would then differ from its own full path. It also folds
    // dots, so "new/../a.csv" and "a.csv" compare equal.
    const fs::path placeA = fs::weakly_canonical(fs::absolute(a, error), error);
    if (error) {
        return false;
    }
    const fs::path placeB = fs::weakly_canonical(fs::absolute(b, error), error);
    return !error && placeA == placeB;
}

// report writes each of its files whole, one after the other: two at one
// path would leave only the second. "-" is a file's name in zanread, as
// for every path it writes; the CSV goes to standard output by leaving
// both out.
void checkReportFiles(const Invocation& invocation)
{
    // An option that was not given has an empty path and passes. This runs before the comparison
    // below, so "-" given to both is reported as a wrong file name and not as one file named
    // twice.
    for (const auto& [option, path] :
         {std::pair{"--ale", &invocation.alePath}, std::pair{"--csv", &invocation.csvPath}}) {
        if (*path == "-") {
            throw UsageError(std::string(option) +
                             " takes a file name, not -: without --ale and --csv the CSV goes to "
                             "standard output");
        }
    }
    const std::string& ale = invocation.alePath;
    const std::string& csv = invocation.csvPath;
    if (!ale.empty() && !csv.empty() && sameFile(ale, csv)) {
        throw UsageError(ale == csv ? "--ale and --csv name the same file, " + ale
                                    : "--ale " + ale + " and --csv " + csv + " name the same file");
    }
}

// An option found in the first pass and kept until the command is known. The pointer is to a row
// of the static table, so it stays valid, and it serves as the option's identity when repeats are
// looked for.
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

    // The index is moved on inside the loop as well, when an option takes the following word as
    // its value.
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" and an empty word are positionals, as is everything after "--". A file whose
        // name starts with a dash can therefore be given after "--".
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            positionals.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Help returns at once, so nothing after it is checked, and it wins over an earlier
        // --version. An error in a word before it is still thrown first, and a --help that follows
        // an option needing a value is taken as that value.
        if (word == "--help" || word == "-h") {
            invocation.command = Command::Help;
            invocation.helpTopic = commandNamedIn(words);
            return invocation;
        }
        // Only noted here; the loop goes on so that a --plugin-dir after it is still read.
        if (word == "--version") {
            invocation.command = Command::Version;
        }
        std::string name = word;
        std::optional<std::string> value;
        // Only long options are split at '=', and at the first one: "--set=ISO=800" gives the name
        // "--set" and the value "ISO=800", which that row's function splits again.
        if (const std::size_t equals = word.find('=');
            word.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        } else if (word.rfind("-j", 0) == 0 && word.size() > 2 && word[2] != '-') {
            // "-j8" becomes "-j" with the value "8". A bare "-j" is too short for this branch and
            // takes the next word further down.
            name = "-j";
            value = word.substr(2);
        }
        // The command is looked up in all the words because its meaning is needed before the
        // positionals are complete: whether --csv swallows the next word depends on it. "report
        // CLIP --csv out.csv" takes out.csv as the value, while "meta --csv CLIP" leaves CLIP a
        // positional.
        const OptionEntry* option = findOption(name, findCommand(commandNamedIn(words)));
        if (option == nullptr && word == "--version") {
            continue;
        }
        if (option == nullptr) {
            // A negative number is a frame, not an option.
            if (word.find_first_not_of("-0123456789") == std::string::npos && word.size() > 1 &&
                word[1] != '-') {
                // In "frame CLIP -5" the -5 arrives here, since it holds only digits and dashes
                // and its second character is not a dash. "--5" does not qualify and is an unknown
                // option.
                positionals.push_back(word);
                continue;
            }
            throw UsageError("unknown option " + name);
        }
        if (option->takesValue && !value) {
            if (i + 1 >= words.size()) {
                throw UsageError(name + " needs a value");
            }
            // The next word is taken whatever it looks like, a leading dash included, so "--crf
            // -1" reaches the range check and is refused there with its own message.
            value = words[++i];
        } else if (!option->takesValue && value) {
            // "--json=" is refused as well: an empty text after '=' still counts as a value given.
            throw UsageError(name + " takes no value");
        }
        options.push_back({option, value.value_or("")});
    }

    // Handled before the command is looked up, because --version stands without one and the tests
    // below would refuse the empty list of positionals.
    if (invocation.command == Command::Version) {
        if (!positionals.empty()) {
            throw UsageError("--version takes no command");
        }
        for (const PendingOption& pending : options) {
            pending.option->apply(invocation, pending.value);
            if (std::string(pending.option->name) != "--plugin-dir") {
                throw UsageError("--version takes no option but --plugin-dir");
            }
        }
        return invocation;
    }
    if (positionals.empty()) {
        throw UsageError("no command given");
    }
    const CommandEntry* command = findCommand(positionals.front());
    if (command == nullptr) {
        throw UsageError("unknown command '" + positionals.front() + "'");
    }
    invocation.command = command->command;
    // The command's own name is dropped, so arguments[0] is the first word after it.
    invocation.arguments.assign(positionals.begin() + 1, positionals.end());
    const int given = static_cast<int>(invocation.arguments.size());
    // With sources the count is a minimum: sheet needs 2, so "a b out.png" passes with 3. Without,
    // it must match exactly: frame with 3 is refused.
    if (command->sources ? given < command->positionals : given != command->positionals) {
        throw UsageError(std::string(command->name) + " takes " +
                         (command->positionals == 0 ? std::string("no arguments")
                                                    : std::string(command->positionalNames)));
    }

    // Options are applied only now, so a misplaced one is reported as such before its value is
    // looked at: "formats --crf 99" says that --crf does not apply, not that 99 is out of range.
    std::vector<const OptionEntry*> seen;
    for (const PendingOption& pending : options) {
        const OptionEntry& option = *pending.option;
        const auto& allowed = option.commands;
        if (allowed.size() != 0 &&
            std::find(allowed.begin(), allowed.end(), command->command) == allowed.end()) {
            throw UsageError(std::string(option.name) + " does not apply to " + command->name);
        }
        // Rows are compared by address, so an alias counts as the same option: "-j 2 --jobs 4" is
        // refused. It is tested before apply, so a second --fit is reported as a repeat and not as
        // a clash of sizes.
        if (!option.repeatable && std::find(seen.begin(), seen.end(), &option) != seen.end()) {
            throw UsageError(std::string(option.name) + " given more than once");
        }
        seen.push_back(&option);
        option.apply(invocation, pending.value);
    }
    if (command->command == Command::Frame) {
        // Called for its check alone: the result is dropped and the text stays in arguments. The
        // index is valid because frame was held to exactly two arguments above.
        parseInteger(invocation.arguments[1], "FRAME");
    }
    if (command->command == Command::Report) {
        checkReportFiles(invocation);
    }
    // This concerns meta, the one command that accepts both flags. report's --csv FILE sets
    // csvPath and leaves csv false.
    if (invocation.csv && invocation.json) {
        throw UsageError("--csv and --json cannot be given together");
    }
    return invocation;
}

// An empty or unknown name is no error and gives the full list, which is what --help without a
// command leads to, as commandNamedIn then returns an empty string.
std::string usageText(const std::string& command)
{
    if (const CommandEntry* entry = findCommand(command)) {
        return std::string("usage: ") + entry->usage + "\n" + kCommonUsage;
    }
    std::string text = "usage: zanread [--plugin-dir DIR] COMMAND ...   (zanread COMMAND --help)\n"
                       "       zanread --version\n\n";
    for (const CommandEntry& entry : kCommands) {
        text += entry.usage;
    }
    return text + "\n" + kCommonUsage;
}

// Finds the first word that equals a command's name, wherever it stands, so options may come
// before the command. It serves to choose the help topic and the meaning of an option; the command
// that is run is the first positional. The search stops at "--", as option parsing does.
std::string commandNamedIn(const std::vector<std::string>& words)
{
    for (const std::string& word : words) {
        if (word == "--") {
            break;
        }
        if (findCommand(word) != nullptr) {
            return word;
        }
    }
    return {};
}

} // namespace zanread
