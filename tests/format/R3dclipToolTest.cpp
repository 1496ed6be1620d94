// The r3dclip program, run as other tools and checks run it.
#include "Fixtures.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include <sys/wait.h>

using namespace fixtures;
using nlohmann::json;

namespace {

// What one run of the program leaves to check: its exit status and both output streams, kept apart
// because results go to standard output and complaints to standard error.
struct ProgramRun
{
    // The program's status as the shell passes it on, or -1 when the command did not end by a
    // normal exit, so a crash cannot pass for one of the expected codes 0, 1 and 2.
    int exitCode;
    std::string out, err;
};

// Makes one shell word of any text by putting it in single quotes, inside which the shell
// interprets nothing. An empty word becomes '' and so still reaches the program as an argument,
// which the empty --omit-meta and --look-lut cases below depend on.
std::string quote(const std::string& word)
{
    std::string q = "'";
    for (char c : word) {
        // A single quote cannot appear inside single quotes, so each one closes the quoting, adds
        // an escaped quote and opens it again: it's becomes 'it'\''s'.
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Runs the program through the shell with each argument quoted, sends its two streams to files and
// reads them back once it has ended. Each call uses the same two files, so runs must follow one
// another; the returned strings are copies and outlive the next run.
ProgramRun r3dclip(const std::vector<std::string>& args)
{
    const std::string out = pathFor("stdout.txt"), err = pathFor("stderr.txt");
    std::string command = quote(R3DCLIP_PROGRAM);
    for (const auto& a : args) {
        command += " " + quote(a);
    }
    command += " >" + quote(out) + " 2>" + quote(err);
    // std::system gives a wait status, not an exit code, so it has to be taken apart with
    // WIFEXITED and WEXITSTATUS: an exit with 2 usually arrives here as 512.
    const int status = std::system(command.c_str());
    const auto text = [](const std::string& path) {
        const auto bytes = readFile(path);
        return std::string(bytes.begin(), bytes.end());
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(out), text(err)};
}

// Reads a clip back through the program's own JSON dump. The check on the exit code is an EXPECT
// because ASSERT cannot be used in a function that returns a value. After a failed dump the parse
// still runs, and throws if the output is not JSON, which GoogleTest reports as a failure of the
// calling test.
json dump(const std::string& path)
{
    const ProgramRun run = r3dclip({"dump", path, "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return json::parse(run.out);
}

// Finds an item by key in a dumped list and returns a copy of the first match; a second item with
// the same key would go unnoticed. The result is a temporary, so callers use ["value"] within the
// same statement and do not keep a reference to it.
json item(const json& items, const std::string& key)
{
    for (const auto& i : items) {
        if (i["key"] == key) {
            return i;
        }
    }
    ADD_FAILURE() << "no item " << key;
    // Indexing a null value by name yields null again, so after the recorded failure the caller's
    // comparison fails too and the rest of the test still runs.
    return json();
}

// Sets many options in one run and looks for each in the dump. The command line mixes the two
// spellings, "--name value" and "--name=value", and repeats --meta and --corrupt-frame to show
// that repeats add up and do not replace one another.
TEST(R3dclipTool, EveryMakeOptionShowsInTheDump)
{
    const std::string path = pathFor("options.r3d");
    const ProgramRun run = r3dclip({"make",
                                    path,
                                    "--width",
                                    "80",
                                    "--height",
                                    "50",
                                    "--frames",
                                    "5",
                                    "--fps",
                                    "30",
                                    "--hdrx",
                                    "--hdr-stops",
                                    "2",
                                    "--sensor",
                                    "GEMINI 5K S35",
                                    "--edge-timecode",
                                    "10:00:00:29",
                                    "--absolute-timecode=14:32:07:00",
                                    "--meta",
                                    "reel_id=B007",
                                    "--omit-meta",
                                    "lens_name",
                                    "--meta",
                                    "shot=12",
                                    "--meta",
                                    "note=lit with =",
                                    "--frame-meta",
                                    "take=3",
                                    "--pattern",
                                    "ramp",
                                    "--corrupt-frame",
                                    "2",
                                    "--corrupt-frame=4",
                                    "--quality",
                                    "70"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json doc = dump(path);
    const json& h = doc["header"];
    EXPECT_EQ(h["width"], 80);
    EXPECT_EQ(h["height"], 50);
    EXPECT_EQ(h["frame_count"], 5);
    EXPECT_EQ(h["fps"], 30.0);
    // HDRx records a second exposure track; a clip made without it has one, as the defaults test
    // checks.
    EXPECT_EQ(h["track_count"], 2);
    EXPECT_EQ(h["hdr_stops"], 2.0);
    const json& items = doc["clip_items"];
    EXPECT_EQ(item(items, "sensor_name")["value"], "GEMINI 5K S35");
    EXPECT_EQ(item(items, "hdr_mode")["value"], 2);
    EXPECT_EQ(item(items, "hdr_stops_over")["value"], 2.0);
    EXPECT_EQ(item(items, "framerate")["value"], 30.0);
    EXPECT_EQ(item(items, "start_edge_timecode")["value"], "10:00:00:29");
    EXPECT_EQ(item(items, "start_absolute_timecode")["value"], "14:32:07:00");
    EXPECT_EQ(item(items, "reel_id")["value"], "B007");
    // Counted by hand, since item() would record a failure for the very absence that is wanted
    // here.
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](const json& i) { return i["key"] == "lens_name"; }),
              0);
    // The command line gives only text, so the type comes from the value's form: 12 is stored as
    // an int, while B007 stays a string.
    EXPECT_EQ(item(items, "shot")["type"], "int");
    // The first equals sign ends the key; later ones belong to the value.
    EXPECT_EQ(item(items, "note")["value"], "lit with =");
    ASSERT_EQ(doc["frames"].size(), 5u);
    // At 30 fps the frame field runs from 00 to 29, so starting at :29 makes the very next frame
    // carry into the seconds: frame 1 is 10:00:01:00.
    const char* edge[] = {"10:00:00:29", "10:00:01:00", "10:00:01:01", "10:00:01:02",
                          "10:00:01:03"};
    for (const json& frame : doc["frames"]) {
        // The expected values are looked up by the index the dump gives the frame, not by its
        // position in the list.
        const int f = frame["index"];
        EXPECT_EQ(item(frame["items"], "take")["value"], 3);
        EXPECT_EQ(item(frame["items"], "frame_edge_timecode")["value"], edge[f]);
        ASSERT_EQ(frame["tracks"].size(), 2u);
        for (const json& track : frame["tracks"]) {
            for (const json& band : track["bands"]) {
                // Frames count from 0, so the two --corrupt-frame options name the third and fifth
                // of the five frames. The damage must show in each band of both tracks and must
                // leave frames 0, 1 and 3 readable.
                EXPECT_EQ(band["status"], f == 2 || f == 4 ? "damaged frame data" : "ok")
                    << "frame " << f;
            }
        }
    }

    // Made at the same path as the first clip, so this also needs make to replace an existing
    // file. A clip of no frames is valid and keeps its header and clip items.
    ASSERT_EQ(r3dclip({"make", path, "--width", "40", "--height", "40", "--frames", "0",
                       "--lossless", "--pattern", "noise"})
                  .exitCode,
              0);
    const json lossless = dump(path);
    EXPECT_EQ(lossless["header"]["frame_count"], 0);
    EXPECT_TRUE(lossless["frames"].empty());
    EXPECT_EQ(item(lossless["clip_items"], "redcode")["value"], "-"); // nothing coded
    EXPECT_EQ(item(lossless["clip_items"], "hdr_mode")["value"], 0);
}

// Gives make nothing but a path, so each value checked here is a default. Changing one in the
// program means changing it here, and other cases in this file lean on them, such as the refused
// timecode 01:00:00:24 at 24 fps.
TEST(R3dclipTool, DefaultsAreTheDocumentedClip)
{
    const std::string path = pathFor("defaults.r3d");
    ASSERT_EQ(r3dclip({"make", path}).exitCode, 0);
    const json doc = dump(path);
    EXPECT_EQ(doc["header"]["width"], 2048);
    EXPECT_EQ(doc["header"]["height"], 1080);
    EXPECT_EQ(doc["header"]["frame_count"], 24);
    EXPECT_EQ(doc["header"]["fps"], 24.0);
    EXPECT_EQ(doc["header"]["track_count"], 1);
    EXPECT_EQ(item(doc["clip_items"], "sensor_name")["value"], "MONSTRO 8K VV");
    EXPECT_EQ(item(doc["clip_items"], "start_edge_timecode")["value"], "01:00:00:00");
    EXPECT_EQ(item(doc["clip_items"], "start_absolute_timecode")["value"], "01:00:00:00");
    EXPECT_EQ(item(doc["clip_items"], "user_timecode_preference")["value"], 1);
    // A lower bound, so that new clip items can be added without touching this test.
    EXPECT_GE(doc["clip_items"].size(), 30u);
    // IPP2, as current cameras record, accepting every older version.
    EXPECT_EQ(doc["header"]["look"]["color_version"], 3);
    EXPECT_EQ(doc["header"]["look"]["min_color_version"], 1);
    EXPECT_EQ(item(doc["clip_items"], "clip_default_color_version")["value"], 3);
    EXPECT_EQ(doc["header"]["file_kind"], "R3D");

    const ProgramRun text = r3dclip({"dump", path});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("sensor_name (string) = MONSTRO 8K VV"), std::string::npos);
    // Frame 23 is the last of the 24, and 23 frames after 01:00:00:00 at 24 fps is still within
    // the first second. The space at the end of the searched text makes the timecode end there.
    EXPECT_NE(text.out.find("frame 23 frame_edge_timecode=01:00:00:23 "), std::string::npos);
}

// Checks that the color version, the lowest version accepted, the look's curve and space, and the
// file kind agree for each way of asking. The .NEV and .nev names get N-RAW files with no option
// for it, so the extension chooses the kind in either case.
TEST(R3dclipTool, ColorVersionsAndNikonFiles)
{
    // One clip to make and what its header must then say. The last two fields have defaults, so
    // only rows whose look differs need to spell them out.
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        int version, minimum;
        const char* kind;
        int gamma = 18, space = 15; // the look: Log3G10 on REDWideGamutRGB
    } cases[] = {
        // Version 1 came before Log3G10: REDlogFilm on REDWideGamutRGB.
        {"version-one.r3d", {"--color-version", "1"}, 1, 1, "R3D", 9, 15},
        {"legacy.r3d", {"--color-version", "2"}, 2, 1, "R3D"},
        {"ipp2-only.r3d", {"--min-color-version", "3"}, 3, 3, "R3D"},
        {"broadcast.r3d", {"--color-version=4", "--min-color-version", "2"}, 4, 2, "R3D", 15, 1},
        {"nikon.NEV", {}, 3, 3, "N-RAW"},
    };
    for (const Case& c : cases) {
        const std::string path = pathFor(c.name);
        std::vector<std::string> args = {"make",     path, "--width",  "32",
                                         "--height", "16", "--frames", "1"};
        // The case's own options follow the shared ones, which keep the picture tiny so that each
        // clip is quick to make.
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(r3dclip(args).exitCode, 0) << c.name;
        const json doc = dump(path);
        EXPECT_EQ(doc["header"]["look"]["color_version"], c.version) << c.name;
        EXPECT_EQ(doc["header"]["look"]["min_color_version"], c.minimum) << c.name;
        EXPECT_EQ(doc["header"]["file_kind"], c.kind) << c.name;
        EXPECT_EQ(doc["header"]["look"]["gamma_curve"], c.gamma) << c.name;
        EXPECT_EQ(doc["header"]["look"]["color_space"], c.space) << c.name;
        // The version is recorded twice, in the header's look and as a clip item, and the two have
        // to agree.
        EXPECT_EQ(item(doc["clip_items"], "clip_default_color_version")["value"], c.version);
    }
    // A Nikon file: Nikon's sensor and codec, none of RED's reel, camera or
    // guide items, whatever the options add.
    const std::string nikon = pathFor("guides.nev");
    // The guide and reel items given here are left out of the file without an error: the run still
    // exits with 0.
    ASSERT_EQ(r3dclip({"make", nikon, "--width", "32", "--height", "16", "--frames", "1", "--meta",
                       "frame_guide_name=1.85", "--meta", "reel_id=A001"})
                  .exitCode,
              0);
    // Held by value because dump() returns a temporary; a reference into it would dangle after
    // this line.
    const json items = dump(nikon)["clip_items"];
    EXPECT_EQ(item(items, "sensor_name")["value"], "NIKON");
    EXPECT_EQ(item(items, "redcode")["value"], "N-RAW");
    EXPECT_EQ(item(items, "hdr_mode")["value"], 0);
    for (const json& i : items) {
        const std::string key = i["key"];
        for (const char* absent : {"camera_id", "camera_position", "clip_id", "reel_id",
                                   "reel_id_full", "reel_id_8_character", "original_filename"}) {
            EXPECT_NE(key, absent);
        }
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the key begins with the prefix. A result of 0 means that it does.
        EXPECT_NE(key.rfind("frame_guide_", 0), 0u) << key;
    }
}

// Parts, sound and markers, each part's own in its dump.
TEST(R3dclipTool, RecordingOptionsShowInTheDumpOfEachPart)
{
    // The folder has to exist first: make does not create it, and fails with status 1 for a
    // missing one, as a case further down shows.
    std::filesystem::create_directories(pathFor("recording"));
    const std::string first = pathFor("recording/A001_C001_0514AB_001.R3D");
    // Five frames in parts of two give three files holding frames 0-1, 2-3 and 4. The second is
    // the useful one to check, being neither at the start of the clip nor cut short.
    const ProgramRun run = r3dclip({"make", first, "--width", "32", "--height", "32", "--frames",
                                    "5", "--part-frames", "2", "--audio", "3", "--audio-click", "1",
                                    "--marker", "still:0", "--marker=range:1-3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json second = dump(r3dformat::partPathOf(first, 2));
    const json& h = second["header"];
    EXPECT_EQ(h["frame_count"], 2);
    EXPECT_EQ(h["part"]["number"], 2);
    // Parts count from 1 and frames from 0 across the whole clip, so part 2 begins at (2 - 1) * 2
    // = 2.
    EXPECT_EQ(h["part"]["first_frame"], 2);
    // One bit for each channel: three channels set the lowest three bits, 1 + 2 + 4 = 7.
    EXPECT_EQ(h["audio"]["channel_mask"], 7);
    EXPECT_EQ(h["audio"]["format"], "24-bit");
    EXPECT_EQ(h["audio"]["first_sample"], 4000); // 2000 samples a frame at 24 fps
    EXPECT_EQ(h["audio"]["sample_count"], 4000);
    EXPECT_EQ(h["audio"]["block_count"], 2);
    // The parts of one clip share an identity. The next check rules out two blank ones, which
    // would also compare equal.
    EXPECT_EQ(h["identity"], dump(first)["header"]["identity"]);
    EXPECT_NE(h["identity"], std::string(32, '0'));
    // A marker lives in the part it ends in.
    EXPECT_EQ(second["markers"],
              json::parse(R"([{"type": "range", "first_frame": 1, "last_frame": 3}])"));
    // Only still:0 ends in frames 0 and 1. The range 1-3 starts there but ends at frame 3, so it
    // is listed once, in part two, with its frame numbers still those of the whole clip.
    EXPECT_EQ(dump(first)["markers"].size(), 1u);
    EXPECT_TRUE(dump(r3dformat::partPathOf(first, 3))["markers"].empty());
    const json& items = second["clip_items"];
    EXPECT_EQ(item(items, "samplerate")["value"], 48000);
    EXPECT_EQ(item(items, "sample_size")["value"], 24);
    EXPECT_EQ(item(items, "channel_mask")["value"], 7);
    EXPECT_EQ(item(items, "audio_format")["value"], 0);
    // Each part records its own file name, not that of the first part.
    EXPECT_EQ(item(items, "original_filename")["value"], "A001_C001_0514AB_002.R3D");

    // With --r3d-ne the extension stays .R3D, so here the option decides the file kind. Float
    // sound is accepted for it, while the failures below show the same option refused for an
    // ordinary R3D.
    const std::string nikon = pathFor("recording/DSC_0001.R3D");
    ASSERT_EQ(r3dclip({"make", nikon, "--width", "32", "--height", "32", "--frames", "2",
                       "--r3d-ne", "--audio", "1", "--float-audio", "--audio-click", "1"})
                  .exitCode,
              0);
    const json ne = dump(nikon);
    EXPECT_EQ(ne["header"]["file_kind"], "R3D NE");
    EXPECT_EQ(ne["header"]["audio"]["format"], "32-bit float");
    EXPECT_EQ(ne["header"]["audio"]["peaks"][0], 2.0); // a clap at twice full scale
    EXPECT_EQ(item(ne["clip_items"], "sample_size")["value"], 32);
    EXPECT_EQ(item(ne["clip_items"], "audio_format")["value"], 1);
    EXPECT_EQ(item(ne["clip_items"], "redcode")["value"], "R3D NE");
}

// Holds the program to its exit codes, which scripts depend on: 2 with the usage text for a
// command line it cannot read, 1 with a message and no usage for a readable request it cannot
// carry out, and 0 when help is asked for.
TEST(R3dclipTool, BadUsageAndFailuresExitDifferently)
{
    // Shared by most cases below and never to be created, which the last line of the test checks.
    // No case that uses it may succeed in making a clip.
    const std::string out = pathFor("usage.r3d");
    // Wrong in form, whatever the clip: a missing or unreadable value, an unknown word, a value
    // given to a plain switch, or options that exclude each other. A CDL is ten numbers, three
    // each of slope, offset and power and then saturation, so nine, eleven or a word among them
    // belong here.
    const std::vector<std::vector<std::string>> usage = {
        {},
        {"make"},
        {"frobnicate", out},
        {"make", out, "--width"},
        {"make", out, "--width", "wide"},
        {"make", out, "--fps", "24fps"},
        {"make", out, "--bogus"},
        {"make", out, "--hdrx=1"},
        {"make", out, "--lossless", "--quality", "50"},
        {"make", out, "--pattern", "stripes"},
        {"make", out, "--meta", "novalue"},
        {"make", out, "--meta", "=x"},
        {"make", out, "--omit-meta", ""},
        {"make", out, "--marker", "stil:3"},
        {"make", out, "--marker", "range:3"},
        {"make", out, "--marker", "range:a-b"},
        {"make", out, "--part-frames", "0"},
        {"make", out, "--audio", "two"},
        {"make", out, "--float-audio=1"},
        {"make", out, "--cdl", "1 1 1 0 0 0 1 1 1"},
        {"make", out, "--cdl", "1 1 1 0 0 0 1 1 1 1 1"},
        {"make", out, "--cdl", "1 1 1 0 0 0 1 1 1 warm"},
        {"make", out, "--look-lut", ""},
        {"dump", out, "--xml"},
    };
    for (const auto& args : usage) {
        const ProgramRun run = r3dclip(args);
        EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args);
        EXPECT_NE(run.err.find("usage: r3dclip make"), std::string::npos);
    }
    // Well formed, but out of range or in conflict with the rest of the request. Several sit just
    // past a limit: with three frames the last is 2, so --corrupt-frame 3 is refused, and at the
    // default 24 fps the frame field of a timecode ends at 23.
    const std::vector<std::vector<std::string>> failures = {
        {"dump", pathFor("nothing-here.r3d")},
        {"make", out, "--width", "0"},
        {"make", out, "--width", "20000"},
        {"make", out, "--frames", "3", "--corrupt-frame", "3"},
        {"make", out, "--quality", "0"},
        {"make", out, "--hdrx", "--hdr-stops", "-1"},
        {"make", out, "--edge-timecode", "01:00:00:24"},
        {"make", out, "--absolute-timecode", "noon"},
        {"make", out, "--color-version", "0"},
        {"make", out, "--color-version", "5"},
        {"make", out, "--color-version", "2", "--min-color-version", "3"},
        {"make", out, "--min-color-version", "0"},
        {"make", pathFor("hdrx.nev"), "--hdrx"},
        {"make", pathFor("legacy.nev"), "--color-version", "2"},
        {"make", pathFor("no/such/folder/x.r3d"), "--width", "16", "--height", "16"},
        {"make", out, "--part-frames", "2"},
        {"make", pathFor("A001_C001_0514AB_002.R3D")},
        {"make", out, "--audio", "5"},
        {"make", out, "--audio", "2", "--float-audio"},
        {"make", out, "--frames", "5", "--audio", "1", "--audio-click", "5"},
        {"make", out, "--audio-click", "1"},
        {"make", out, "--frames", "5", "--marker", "still:5"},
        {"make", out, "--marker", "range:3-1"},
        {"make", pathFor("A001_C001_0514AB_001.R3D"), "--r3d-ne", "--part-frames", "2"},
        {"make", out, "--cdl", "2.5 1 1 0 0 0 1 1 1 1"},
        {"make", out, "--cdl", "1 1 1 0 0 -1.5 1 1 1 1"},
        {"make", out, "--cdl", "1 1 1 0 0 0 1 1 5 1"},
        {"make", out, "--cdl", "1 1 1 0 0 0 1 1 1 4.5"},
        {"make", out, "--look-lut", pathFor("no-such-look.cube")},
        {"make", out, "--color-version", "2", "--cdl", "1 1 1 0 0 0 1 1 1 1"},
    };
    for (const auto& args : failures) {
        const ProgramRun run = r3dclip(args);
        EXPECT_EQ(run.exitCode, 1) << ::testing::PrintToString(args);
        EXPECT_NE(run.err.find("r3dclip: "), std::string::npos);
        EXPECT_EQ(run.err.find("usage:"), std::string::npos) << run.err;
    }
    // Asked for, the usage is the answer: on standard output, status 0.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"make", out, "--help"}}) {
        // Help wins over the command it is given with: the third case names a file to make, yet
        // nothing is made.
        const ProgramRun run = r3dclip(args);
        EXPECT_EQ(run.exitCode, 0) << ::testing::PrintToString(args);
        EXPECT_EQ(run.out.rfind("usage: r3dclip make", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

void writeText(const std::string& path, const std::string& text)
{
    writeFile(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// Follows a CDL and a LUT from the command line into the clip's items and into the files written
// beside it, then checks a clip without a look, a clip in parts and a LUT that is refused.
TEST(R3dclipTool, TheLookIsRecordedWithItsSidecars)
{
    const std::string folder = pathFor("look");
    std::filesystem::create_directories(folder);
    // Kept outside the clip's folder so that the copy beside the clip is a separate file, and
    // named with a space to show that the name survives intact.
    const std::string source = pathFor("Show Look.cube");
    // Two points a side need 2 * 2 * 2 = 8 rows, with red changing fastest. Each row equals its
    // own grid position, so this LUT changes nothing.
    writeText(source, "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    const std::string clip = folder + "/A001_C002.r3d";
    const ProgramRun run = r3dclip({"make", clip, "--width", "32", "--height", "16", "--frames",
                                    "1", "--color-version", "3", "--cdl",
                                    " 1.1 1 0.9  0.01 0 -0.02 1 1 1.2 0.8 ", "--look-lut", source});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json items = dump(clip)["clip_items"];
    EXPECT_EQ(item(items, "cdl_default_enabled")["value"], 1);
    EXPECT_EQ(item(items, "cdl_filename")["value"], "A001_C002.cdl");
    // The uneven spaces in the option do not reach the file: the ten numbers are split into threes
    // and written with single spaces between them.
    EXPECT_EQ(item(items, "cdl_slope")["value"], "1.1 1 0.9");
    EXPECT_EQ(item(items, "cdl_offset")["value"], "0.01 0 -0.02");
    EXPECT_EQ(item(items, "cdl_power")["value"], "1 1 1.2");
    // Compared as floats with a small tolerance, because 0.8 has no exact binary form.
    EXPECT_FLOAT_EQ(item(items, "cdl_saturation")["value"].get<float>(), 0.8f);
    EXPECT_EQ(item(items, "3d_lut")["value"], "Show Look.cube");
    EXPECT_EQ(item(items, "3d_lut_default_enabled")["value"], 1);
    // The LUT as the camera was given it; the CDL as the ASC writes one.
    EXPECT_EQ(readFile(folder + "/Show Look.cube"), readFile(source));
    const auto cdl = readFile(folder + "/A001_C002.cdl");
    const std::string xml(cdl.begin(), cdl.end());
    for (const char* part :
         {"<ColorDecisionList xmlns=\"urn:ASC:CDL:v1.01\">", "<ColorCorrection id=\"A001_C002\">",
          "<Slope>1.1 1 0.9</Slope>", "<Offset>0.01 0 -0.02</Offset>", "<Power>1 1 1.2</Power>",
          "<Saturation>0.8</Saturation>"}) {
        // Looks for pieces, not the whole document, so layout and any other elements are free to
        // change.
        EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
    }

    // A clip without a look records none of it.
    const std::string plain = folder + "/plain.r3d";
    ASSERT_EQ(r3dclip({"make", plain, "--width", "32", "--height", "16", "--frames", "1"}).exitCode,
              0);
    const json plainItems = dump(plain)["clip_items"];
    for (const auto& i : plainItems) {
        for (const char* key :
             {"cdl_default_enabled", "cdl_filename", "cdl_slope", "cdl_offset", "cdl_power",
              "cdl_saturation", "3d_lut", "3d_lut_default_enabled"}) {
            EXPECT_NE(i["key"], key);
        }
    }

    // A clip in parts shares its sidecars under the clip's name.
    const std::string parted = folder + "/A001_C003_0514AB_001.R3D";
    // Two frames at one a part make two files but a single CDL, whose name drops the part number
    // _001.
    ASSERT_EQ(r3dclip({"make", parted, "--width", "32", "--height", "16", "--frames", "2",
                       "--part-frames", "1", "--cdl", "1 1 1 0.1 0 0 1 1 1 1"})
                  .exitCode,
              0);
    EXPECT_EQ(item(dump(parted)["clip_items"], "cdl_filename")["value"], "A001_C003_0514AB.cdl");
    EXPECT_TRUE(std::filesystem::exists(folder + "/A001_C003_0514AB.cdl"));

    // A LUT that is no creative 3D LUT: the reader's reason, and no clip.
    const std::string bad = pathFor("bad-look.cube");
    writeText(bad, "LUT_3D_SIZE 2\n0 0 0\n");
    const std::string refused = folder + "/refused.r3d";
    const ProgramRun badRun = r3dclip({"make", refused, "--look-lut", bad});
    EXPECT_EQ(badRun.exitCode, 1);
    EXPECT_NE(badRun.err.find("look LUT " + bad + ": line 1: LUT_3D_SIZE 2 needs 8 entries"),
              std::string::npos)
        << badRun.err;
    EXPECT_FALSE(std::filesystem::exists(refused));
}

} // namespace
