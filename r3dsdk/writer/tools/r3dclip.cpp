// r3dclip: makes synthetic clips for tests and demos, and shows what a
// clip holds.
#include "Dump.h"
#include "r3dclip/ClipSpec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Goes to stdout for --help and to stderr after a usage error. It is kept by hand, so an option
// added to the tables in parseMake needs its line here too.
const char kUsage[] =
    "usage: r3dclip make OUT.r3d [--width W] [--height H] [--frames N] [--fps F] [--hdrx]\n"
    "                            [--hdr-stops S] [--sensor NAME] [--pixel-aspect A]\n"
    "                            [--edge-timecode HH:MM:SS:FF] [--absolute-timecode HH:MM:SS:FF]\n"
    "                            [--meta KEY=VALUE]... [--frame-meta KEY=VALUE]...\n"
    "                            [--omit-meta KEY]... [--pattern chart|ramp|noise]\n"
    "                            [--corrupt-frame I]... [--dropped-frame I]...\n"
    "                            [--lossless | --quality Q]\n"
    "                            [--color-version 1|2|3|4] [--min-color-version V]\n"
    "                            [--part-frames N] [--audio C [--float-audio]]\n"
    "                            [--audio-click F]... [--marker still:F | range:A-B]...\n"
    "                            [--r3d-ne] [--cdl \"S S S O O O P P P SAT\"] [--look-lut "
    "FILE.cube]\n"
    "       (OUT.nev writes a Nikon N-RAW clip; with --part-frames OUT is NAME_001.R3D)\n"
    "       r3dclip dump CLIP.r3d [--json]\n";

// Thrown for a bad command line. It does not derive from std::exception, so main's two handlers
// stay apart: this one shows the usage text and exits with 2, the other exits with 1.
struct UsageError
{
    std::string what;
};

// Reads a decimal int that must fill the whole text. Negative numbers pass, so a range limit is
// the caller's job, as --part-frames shows.
int toInt(const std::string& option, const std::string& text)
{
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // An empty text or a number too large for int sets ec; "12x" parses as 12 but leaves ptr at
    // the x, which the second test catches. from_chars also refuses leading spaces and a plus
    // sign.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        throw UsageError{option + " needs a whole number, not '" + text + "'"};
    }
    return v;
}

float toFloat(const std::string& option, const std::string& text)
{
    float v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars accepts "inf" and "nan" as floats, so those need the extra isfinite test.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) {
        throw UsageError{option + " needs a number, not '" + text + "'"};
    }
    return v;
}

std::pair<std::string, std::string> toKeyValue(const std::string& option, const std::string& text)
{
    // Splits at the first equals sign, so a value may contain more of them: "A=B=C" gives "A" and
    // "B=C". "A=" is a key with an empty value, while "=B" has no key and is refused.
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        throw UsageError{option + " needs KEY=VALUE, not '" + text + "'"};
    }
    return {text.substr(0, eq), text.substr(eq + 1)};
}

r3dclip::Pattern toPattern(const std::string& text)
{
    static const std::map<std::string, r3dclip::Pattern> names = {
        {"chart", r3dclip::Pattern::Chart},
        {"ramp", r3dclip::Pattern::Ramp},
        {"noise", r3dclip::Pattern::Noise}};
    // The match is exact, capitals included.
    const auto it = names.find(text);
    if (it == names.end()) {
        throw UsageError{"--pattern is chart, ramp or noise, not '" + text + "'"};
    }
    return it->second;
}

// "still:F" or "range:A-B".
r3dclip::MarkerSpec toMarker(const std::string& text)
{
    const std::string usage = "--marker is still:FRAME or range:FIRST-LAST, not '" + text + "'";
    r3dclip::MarkerSpec marker;
    const std::size_t colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    // Without a colon, substr above returns the whole text, so a bare "still" would pass as a
    // kind; the npos test is what refuses it.
    if (colon == std::string::npos || (kind != "still" && kind != "range")) {
        throw UsageError{usage};
    }
    const std::string frames = text.substr(colon + 1);
    marker.still = kind == "still";
    if (marker.still) {
        // A still is stored as a range of one frame: "still:12" sets both ends to 12.
        marker.firstFrame = marker.lastFrame = toInt("--marker", frames);
        return marker;
    }
    // The first dash separates the ends, so "range:3-9" gives 3 and 9. In "range:-1-4" that dash
    // is the sign, which leaves an empty first number for toInt to refuse.
    const std::size_t dash = frames.find('-');
    if (dash == std::string::npos) {
        throw UsageError{usage};
    }
    marker.firstFrame = toInt("--marker", frames.substr(0, dash));
    marker.lastFrame = toInt("--marker", frames.substr(dash + 1));
    return marker;
}

// Ten numbers apart: slope, offset and power of red, green and blue, then
// saturation.
std::vector<float> toCdl(const std::string& text)
{
    std::vector<float> numbers;
    std::size_t at = 0;
    // Each pass skips a run of spaces and takes the text up to the next one, so extra spaces
    // before, between or after numbers do no harm. Only the space character separates; a tab stays
    // in the number and toFloat refuses it.
    while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
        // After the last number find returns npos, and min turns that into the end of the text.
        // For "1  2" the passes take positions 0 to 1 and then 3 to 4.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        numbers.push_back(toFloat("--cdl", text.substr(at, end - at)));
        at = end;
    }
    if (numbers.size() != 10) {
        throw UsageError{"--cdl needs ten numbers, \"S S S O O O P P P SAT\", not '" + text + "'"};
    }
    return numbers;
}

// Turns the words after the file name into a ClipSpec, through one table of setters for options
// with a value and one of member pointers for plain flags. A repeated option replaces its earlier
// value, except those whose setters append to a list, such as --meta or --marker. Any problem is
// thrown as a UsageError.
r3dclip::ClipSpec parseMake(int argc, char** argv)
{
    using r3dclip::ClipSpec;
    using Setter = std::function<void(ClipSpec&, const std::string&)>;
    // Options that take a value, and what each does with it.
    const std::map<std::string, Setter> valued = {
        {"--width", [](ClipSpec& s, const std::string& v) { s.width = toInt("--width", v); }},
        {"--height", [](ClipSpec& s, const std::string& v) { s.height = toInt("--height", v); }},
        {"--frames", [](ClipSpec& s, const std::string& v) { s.frames = toInt("--frames", v); }},
        {"--fps", [](ClipSpec& s, const std::string& v) { s.fps = toFloat("--fps", v); }},
        {"--pixel-aspect",
         [](ClipSpec& s, const std::string& v) { s.pixelAspect = toFloat("--pixel-aspect", v); }},
        {"--hdr-stops",
         [](ClipSpec& s, const std::string& v) { s.hdrStops = toFloat("--hdr-stops", v); }},
        {"--sensor",
         [](ClipSpec& s, const std::string& v) {
             // An empty value can arrive as "--sensor=" or as an empty quoted argument.
             if (v.empty()) {
                 throw UsageError{"--sensor needs a name"};
             }
             s.sensor = v;
         }},
        {"--edge-timecode", [](ClipSpec& s, const std::string& v) { s.edgeTimecode = v; }},
        {"--absolute-timecode", [](ClipSpec& s, const std::string& v) { s.absoluteTimecode = v; }},
        {"--meta",
         [](ClipSpec& s, const std::string& v) { s.meta.push_back(toKeyValue("--meta", v)); }},
        {"--omit-meta",
         [](ClipSpec& s, const std::string& v) {
             if (v.empty()) {
                 throw UsageError{"--omit-meta needs a key"};
             }
             s.omitMeta.push_back(v);
         }},
        {"--frame-meta",
         [](ClipSpec& s, const std::string& v) {
             s.frameMeta.push_back(toKeyValue("--frame-meta", v));
         }},
        {"--pattern", [](ClipSpec& s, const std::string& v) { s.pattern = toPattern(v); }},
        {"--cdl", [](ClipSpec& s, const std::string& v) { s.cdl = toCdl(v); }},
        {"--look-lut",
         [](ClipSpec& s, const std::string& v) {
             if (v.empty()) {
                 throw UsageError{"--look-lut needs a .cube file"};
             }
             s.lookLut = v;
         }},
        {"--corrupt-frame",
         [](ClipSpec& s, const std::string& v) {
             s.corruptFrames.push_back(toInt("--corrupt-frame", v));
         }},
        {"--dropped-frame",
         [](ClipSpec& s, const std::string& v) {
             s.droppedFrames.push_back(toInt("--dropped-frame", v));
         }},
        {"--quality", [](ClipSpec& s, const std::string& v) { s.quality = toInt("--quality", v); }},
        {"--color-version",
         [](ClipSpec& s, const std::string& v) { s.colorVersion = toInt("--color-version", v); }},
        {"--min-color-version",
         [](ClipSpec& s, const std::string& v) {
             s.minColorVersion = toInt("--min-color-version", v);
         }},
        {"--part-frames",
         [](ClipSpec& s, const std::string& v) {
             s.partFrames = toInt("--part-frames", v);
             // Tested after the assignment, which is harmless because the throw abandons the whole
             // spec.
             if (s.partFrames < 1) {
                 throw UsageError{"--part-frames needs a count of at least 1"};
             }
         }},
        {"--audio",
         [](ClipSpec& s, const std::string& v) { s.audioChannels = toInt("--audio", v); }},
        {"--audio-click",
         [](ClipSpec& s, const std::string& v) {
             s.audioClicks.push_back(toInt("--audio-click", v));
         }},
        {"--marker", [](ClipSpec& s, const std::string& v) { s.markers.push_back(toMarker(v)); }},
    };
    // Options without a value.
    const std::map<std::string, bool ClipSpec::*> flags = {
        {"--hdrx", &ClipSpec::hdrx},
        {"--float-audio", &ClipSpec::floatAudio},
        {"--r3d-ne", &ClipSpec::r3dNe},
    };
    ClipSpec spec;
    bool lossless = false, quality = false;
    // argv[1] is the command and argv[2] the output file, so the options start at 3; main has made
    // sure that both exist.
    for (int i = 3; i < argc; ++i) {
        std::string word = argv[i], value;
        bool hasValue = false;
        // Only words starting with "--" are split, and at their first equals sign: "--meta=A=B"
        // becomes the option "--meta" with the value "A=B", which toKeyValue splits again.
        if (const std::size_t eq = word.find('=');
            word.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = word.substr(eq + 1);
            word = word.substr(0, eq);
            hasValue = true;
        }
        // --lossless is handled beside the table because it sets a local variable, which is
        // compared with --quality once all options are read.
        if (const auto flag = flags.find(word); flag != flags.end() || word == "--lossless") {
            // hasValue and not value.empty() decides, so that "--hdrx=" is refused just like
            // "--hdrx=1".
            if (hasValue) {
                throw UsageError{word + " takes no value"};
            }
            (flag != flags.end() ? spec.*(flag->second) : lossless) = true;
            continue;
        }
        const auto it = valued.find(word);
        if (it == valued.end()) {
            throw UsageError{"unknown option '" + word + "'"};
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                throw UsageError{word + " needs a value"};
            }
            // Takes the next word even if it starts with a dash, which lets a negative number
            // through, and advances i so that the loop does not read it as an option.
            value = argv[++i];
        }
        // Remembers that the option was given at all, whatever its number. The word has already
        // lost any "=value" part, so both spellings count.
        quality = quality || word == "--quality";
        it->second(spec, value);
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (lossless && quality) {
        throw UsageError{"--lossless and --quality exclude each other"};
    }
    spec.lossless = lossless;
    return spec;
}

// Returns the exit code 2 so that main can report and leave in one statement.
int usage(const std::string& why)
{
    std::fprintf(stderr, "r3dclip: %s\n%s", why.c_str(), kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Runs before any other check, so a help option anywhere on the line wins, even over a wrong
    // command or a missing file, and no clip is written.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    // Both commands need a file, so this comes before the command is looked at: "r3dclip dump"
    // alone reports "no file named".
    if (argc < 3) {
        return usage(argc < 2 ? "no command" : "no file named");
    }
    const std::string command = argv[1];
    const std::string path = argv[2];
    try {
        if (command == "make") {
            // parseMake finishes before writeClip is entered, so a bad option is reported without
            // an output file having been started.
            r3dclip::writeClip(path, parseMake(argc, argv));
            return 0;
        }
        if (command == "dump") {
            bool json = false;
            for (int i = 3; i < argc; ++i) {
                // --json is the only option here; giving it twice has no further effect.
                if (std::strcmp(argv[i], "--json") != 0) {
                    throw UsageError{std::string("unknown option '") + argv[i] + "'"};
                }
                json = true;
            }
            std::string error;
            if (!r3dclip::dumpClip(path, json, stdout, error)) {
                std::fprintf(stderr, "r3dclip: %s\n", error.c_str());
                // The command line was in order but the clip could not be opened, so this exits
                // with 1 and leaves out the usage text.
                return 1;
            }
            return 0;
        }
        return usage("unknown command '" + command + "'");
    } catch (const UsageError& e) {
        return usage(e.what);
    } catch (const std::exception& e) {
        // Failures thrown while the work is under way end here with their own message and no usage
        // text.
        std::fprintf(stderr, "r3dclip: %s\n", e.what());
        return 1;
    }
}
