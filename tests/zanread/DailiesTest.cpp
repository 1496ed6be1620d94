// The dailies commands end to end, on the built program and real clips:
// what they refuse, what stands in a movie for a frame that failed, and the
// order of a movie's frames whatever the number of decoding threads.

#include "AleRead.h"
#include "ContactSheet.h"
#include "CsvRead.h"
#include "ImageReadBack.h"
#include "MovieReadBack.h"
#include "RunProgram.h"
#include "ZanreadProgram.h"

#include <r3dclip/ClipSpec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

namespace {

using namespace zanread_test;

// One display, one view and two spaces: enough to name what a config holds.
constexpr const char* kConfig = R"(ocio_profile_version: 2
roles:
  default: ACES2065-1
file_rules:
  - !<Rule> {name: Default, colorspace: default}
displays:
  Grading:
    - !<View> {name: Film, colorspace: Film}
colorspaces:
  - !<ColorSpace>
    name: ACES2065-1
  - !<ColorSpace>
    name: Film
    from_scene_reference: !<BuiltinTransform> {style: "ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-VIDEO_1.0"}
)";

TEST_F(ZanreadProgram, DailiesRefuseWhatTheyCannotDoAndWriteNothing)
{
    const std::string out = freshDirectory("dailies-refused");
    const std::string config = directory() + "/grading.ocio";
    std::ofstream(config) << kConfig;
    const struct
    {
        std::vector<std::string> command;
        std::string message; // the first line of standard error
    } cases[] = {
        {{"export", clip(), out + "/a.mov", "--shard", "0/2"},
         "zanread: --shard applies to image sequences: a movie is written whole"},
        {{"export", clip(), out + "/a.mp4", "--codec", "prores"},
         "zanread: prores is written in .mov, not .mp4"},
        {{"export", clip(), out + "/a.mov", "--codec", "vp9"},
         "zanread: unknown --codec 'vp9' (use prores, dnxhr, h264)"},
        {{"export", clip(), out + "/a.mov", "--profile", "xq"},
         "zanread: unknown --profile 'xq' for prores (use proxy, lt, 422, hq, 4444)"},
        {{"export", clip(), out + "/a.mov", "--crf", "20"},
         "zanread: --crf applies to h264, not to prores"},
        {{"export", clip(), out + "/a.mp4", "--crf", "52"},
         "zanread: --crf must be from 0 to 51, not 52"},
        {{"export", clip(), out + "/a.mov", "--width", "0"},
         "zanread: --width takes sides of 1 to 32768 pixels, not '0'"},
        {{"export", clip(), out + "/a.mov", "--resize", "9000x100"},
         "zanread: a movie is at most 8192 pixels on a side"},
        // The clip is 256x136: DNxHR's smallest picture is 256x120.
        {{"export", clip(), out + "/a.mov", "--codec", "dnxhr", "--width", "254"},
         "zanread: dnxhr needs a picture of at least 256x120, and " + out +
             "/a.mov would be 254x134 (choose a larger size or another --codec)"},
        {{"export", clip(), out + "/a.mov", "--codec", "dnxhr", "--profile", "444", "--fill",
          "256x118"},
         "zanread: dnxhr needs a picture of at least 256x120, and " + out +
             "/a.mov would be 256x118 (choose a larger size or another --codec)"},
        {{"export", clip(), out + "/a.mov", "--skip-existing"},
         "zanread: --skip-existing applies to image sequences: a movie is written whole"},
        {{"export", clip(), out + "/a.mov", "--start-number", "1001"},
         "zanread: --start-number numbers the files of an image sequence, not a movie"},
        {{"export", clip(), out + "/a.mp4", "--jpeg-quality", "80"},
         "zanread: --jpeg-quality applies to .jpg files, not to " + out + "/a.mp4"},
        {{"frame", clip(), "1", "--display", "sRGB"},
         "zanread: --ocio-config, --colorspace, --display and --view apply to --image"},
        {{"sheet", clip(), out + "/s.png", "--burn-in"},
         "zanread: --burn-in does not apply to sheet"},
        {{"export", clip(), out + "/shot.#.exr", "--codec", "prores"},
         "zanread: --codec, --profile, --crf, --burn-in, --burn-in-fields and --no-audio apply "
         "to movies (.mov or .mp4), not to " +
             out + "/shot.#.exr"},
        {{"frame", clip(), "1", "--image", out + "/f.exr", "--ocio-config", config},
         "zanread: --ocio-config and --colorspace apply to display-referred and scene-referred "
         "images: give --display, --view or --to-colorspace as well"},
        {{"sheet", clip(), out + "/s.png", "--colorspace", "ACEScg"},
         "zanread: --colorspace names a space of an OpenColorIO config: give --ocio-config FILE "
         "or set OCIO"},
        {{"sheet", clip(), out + "/s.png", "--display", "Cinema"},
         "zanread: unknown display 'Cinema'; the displays are 'sRGB', 'Rec.1886 Rec.709', "
         "'Rec.1886 Rec.2020'"},
        {{"sheet", clip(), out + "/s.png", "--ocio-config", config, "--display", "sRGB"},
         "zanread: unknown display 'sRGB'; the displays are 'Grading'"},
        {{"export", clip(), out + "/a.mov", "--ocio-config", config, "--view", "Video"},
         "zanread: unknown view 'Video' of display 'Grading'; the views are 'Film'"},
        {{"frame", clip(), "1", "--image", out + "/f.exr", "--ocio-config", config, "--colorspace",
          "Log3G10", "--view", "Film"},
         "zanread: unknown colour space 'Log3G10'; the colour spaces are 'ACES2065-1', 'Film'"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = zanread(c.command);
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.message);
    }
    // $OCIO names the config when --ocio-config does not.
    const ProgramResult fromEnvironment =
        zanread({"sheet", clip(), out + "/s.png", "--display", "sRGB"}, {{"OCIO", config}});
    EXPECT_EQ(fromEnvironment.exitCode, 2);
    EXPECT_NE(fromEnvironment.err.find("the displays are 'Grading'"), std::string::npos)
        << fromEnvironment.err;
    EXPECT_TRUE(listDirectory(out).empty());
}

TEST_F(ZanreadProgram, DisplayReferredStillsAreMadeFromAnyDecodeAtAnySize)
{
    const std::string out = freshDirectory("dailies-stills");
    // A pixel type JPEG cannot hold is only the transform's source here: the
    // file gets the display's 8-bit codes.
    const ProgramResult jpeg =
        zanread({"frame", clip(), "1", "--image", out + "/f.jpg", "--display", "sRGB", "--set",
                 "VideoPixelType=PixelType_16Bit_RGB_Interleaved"});
    EXPECT_EQ(jpeg.exitCode, 0) << jpeg.err;

    // Unless set, the source is the scene-linear half-float decode; the
    // frame is resized, then shown, at the display's 16 bits.
    const ProgramResult small =
        zanread({"frame", clip(), "1", "--image", out + "/small.png", "--view",
                 "ACES 1.0 SDR-video", "--width", "64", "--json"});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    const Json frame = Json::parse(lastLine(small.out));
    EXPECT_EQ(frame["attributes"]["RED/Decode/VideoPixelType"], "PixelType_HalfFloat_RGB_ACES_Int");
    const ReadImage png = readPng(out + "/small.png");
    EXPECT_EQ(png.width, 64);
    EXPECT_EQ(png.height, 34);
    EXPECT_EQ(png.bitDepth, 16);
    EXPECT_EQ(listDirectory(out), (std::vector<std::string>{"f.jpg", "small.png"}));
}

// A sheet made for a display says so as a still made for it does: sRGB's
// own chunk, BT.1886's 2.4 gamma with the display's primaries, nothing for
// a config's display. A sheet for Rec.1886 was once marked sRGB.
TEST_F(ZanreadProgram, ASheetIsTaggedWithTheDisplayItWasMadeForAsAStillIs)
{
    const std::string out = freshDirectory("dailies-sheet-tags");
    const std::string config = out + "/grading.ocio";
    std::ofstream(config) << kConfig;
    const struct
    {
        const char* name;
        std::vector<std::string> colour;
        double gamma; // gAMA, 0 for none
    } displays[] = {
        {"srgb", {}, 0},
        {"video", {"--display", "Rec.1886 Rec.709"}, 1 / 2.4},
        {"wide", {"--display", "Rec.1886 Rec.2020"}, 1 / 2.4},
        {"config", {"--ocio-config", config, "--display", "Grading"}, 0},
    };
    for (const auto& d : displays) {
        SCOPED_TRACE(d.name);
        const std::string sheet = out + "/" + d.name + ".sheet.png";
        const std::string still = out + "/" + d.name + ".still.png";
        std::vector<std::string> sheetCommand = {"sheet", clip(), sheet, "--count", "1"};
        std::vector<std::string> stillCommand = {"frame", clip(), "1", "--image", still};
        sheetCommand.insert(sheetCommand.end(), d.colour.begin(), d.colour.end());
        stillCommand.insert(stillCommand.end(), d.colour.begin(), d.colour.end());
        if (d.colour.empty()) {
            stillCommand.insert(stillCommand.end(), {"--display", "sRGB"});
        }
        const ProgramResult drawn = zanread(sheetCommand);
        ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
        const ProgramResult written = zanread(stillCommand);
        ASSERT_EQ(written.exitCode, 0) << written.err;

        const ReadImage ofSheet = readPng(sheet), ofStill = readPng(still);
        EXPECT_EQ(ofSheet.srgb, std::string(d.name) == "srgb");
        EXPECT_EQ(ofSheet.srgb, ofStill.srgb);
        if (!ofSheet.srgb) { // sRGB brings its own gAMA and cHRM
            EXPECT_NEAR(ofSheet.gamma, d.gamma, 1e-5);
            EXPECT_EQ(ofSheet.gamma, ofStill.gamma);
            EXPECT_EQ(ofSheet.chromaticities, ofStill.chromaticities);
            EXPECT_EQ(ofSheet.chromaticities.size(), d.gamma > 0 ? 8u : 0u);
        }
    }
}

TEST_F(ZanreadProgram, AFrameThatDoesNotDecodeKeepsItsPlaceInTheMovie)
{
    // Six frames at 25 fps: the camera dropped frame 2, frame 4 is damaged.
    r3dclip::ClipSpec spec;
    spec.width = 128;
    spec.height = 72;
    spec.frames = 6;
    spec.fps = 25;
    spec.droppedFrames = {1};
    spec.corruptFrames = {3};
    const std::string faulty = directory() + "/faulty.r3d";
    r3dclip::writeClip(faulty, spec);

    const std::string out = freshDirectory("dailies-faults");
    const ProgramResult kept = zanread({"export", faulty, out + "/a.mov", "-j", "3", "--burn-in"});
    EXPECT_EQ(kept.exitCode, 1);
    for (const std::string& line :
         {"6 frames written to " + out + "/a.mov in ", std::string(", 2 of them placeholders\n"),
          std::string("RED: decode failed at frame 2, error code: 5\n"),
          std::string("RED: decode failed at frame 4, error code: 6\n"),
          "zanread: 2 of 6 frames failed: 2, 4 (kept in " + out + "/a.mov by placeholders)\n"}) {
        EXPECT_NE(kept.err.find(line), std::string::npos) << line << "\n" << kept.err;
    }
    // Every frame has its place, and the timecode track its start.
    const ReadMovie movie = readMovie(out + "/a.mov");
    EXPECT_EQ(movie.frames, 6);
    EXPECT_EQ(movie.rate, "25/1");
    EXPECT_EQ(movie.timecode, "01:00:00:00");
    EXPECT_EQ(movie.reelName, "A001"); // where editing applications read the reel
    // The stand-ins are mid grey (half the code range, in video range)
    // with their words across the middle; the frames beside them are the
    // clip's own pictures.
    const auto at = [&](const std::vector<float>& luma, int x, int y) {
        return luma[static_cast<std::size_t>(y) * movie.width + x];
    };
    const float grey = (64 + 0.5f * 876) / 1023;
    for (int index : {1, 3}) {
        const std::vector<float> luma = lumaOf(out + "/a.mov", index);
        EXPECT_NEAR(at(luma, 3, 3), grey, 0.01) << index;
        EXPECT_NEAR(at(luma, movie.width - 4, 3), grey, 0.01) << index;
        float brightest = 0;
        for (int x = 0; x < movie.width; ++x) {
            brightest = std::max(brightest, at(luma, x, movie.height / 2));
        }
        EXPECT_GT(brightest, 0.8f) << index;
    }
    for (int index : {0, 2, 4}) {
        const std::vector<float> luma = lumaOf(out + "/a.mov", index);
        EXPECT_GT(std::abs(at(luma, 3, 3) - grey), 0.05) << index;
    }

    // --fail-fast stops at the first frame that fails and leaves no file.
    const ProgramResult stopped =
        zanread({"export", faulty, out + "/b.mov", "-j", "2", "--fail-fast"});
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_NE(stopped.err.find("RED: decode failed at frame 2, error code: 5"), std::string::npos)
        << stopped.err;
    EXPECT_EQ(listDirectory(out), std::vector<std::string>{"a.mov"});
}

TEST_F(ZanreadProgram, AMovieIsTaggedWithTheDisplayItWasMadeFor)
{
    // The primaries and curve a player reads are those of the display
    // chosen; the matrix is the conversion's, BT.709 whatever the display.
    const std::string out = freshDirectory("movie-tags");
    const struct
    {
        const char* display; // null: the default
        const char* file;
        const char* primaries;
        const char* transfer;
    } cases[] = {
        {nullptr, "default.mov", "bt709", "bt709"},
        {"Rec.1886 Rec.709", "rec709.mp4", "bt709", "bt709"},
        {"Rec.1886 Rec.2020", "rec2020.mov", "bt2020", "bt709"},
        {"sRGB", "srgb.mov", "bt709", "iec61966-2-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> command = {"export", clip(), out + "/" + c.file, "--frames", "1"};
        if (c.display) {
            command.insert(command.end(), {"--display", c.display});
        }
        const ProgramResult result = zanread(command);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const ReadMovie movie = readMovie(out + "/" + c.file);
        EXPECT_EQ(movie.primaries, c.primaries);
        EXPECT_EQ(movie.transfer, c.transfer);
        EXPECT_EQ(movie.matrix, "bt709");
    }
}

TEST_F(ZanreadProgram, AMovieThatCannotBeWrittenWholeLeavesNoFile)
{
    // As on a full disk: writes past 20 kB fail.
    const std::string out = freshDirectory("dailies-full");
    ProgramLimits limits;
    limits.fileSize = 20000;
    const ProgramResult result = zanread({"export", longClip(), out + "/a.mov"}, {}, limits);
    EXPECT_EQ(result.exitCode, 1);
    // The message names the movie, not its temporary file.
    EXPECT_NE(result.err.find("cannot write " + out + "/a.mov: File too large"), std::string::npos)
        << result.err;
    EXPECT_TRUE(listDirectory(out).empty());
}

TEST_F(ZanreadProgram, AFolderAtAnOutputsNameIsRefusedBeforeAnythingIsWritten)
{
    // A folder where a movie or a frame's file would go: the message names
    // the output and why, before a frame is decoded or encoded, and
    // nothing is written beside it.
    const struct
    {
        const char* output; // under the test's folder
        const char* folder; // made there beforehand
        std::vector<std::string> options;
    } cases[] = {
        {"a.mov", "a.mov", {}},
        {"a.mov", "a.mov", {"--no-overwrite"}},
        {"a.mp4", "a.mp4", {"--burn-in"}},
        {"s.####.png", "s.0003.png", {}},
        {"s.####.exr", "s.0002.exr", {"--skip-existing", "-j", "3"}},
    };
    for (const auto& c : cases) {
        const std::string out = freshDirectory("folder-at-output");
        std::filesystem::create_directory(out + "/" + c.folder);
        std::vector<std::string> command = {"export", clip(), out + "/" + c.output};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const ProgramResult result = zanread(command);
        EXPECT_EQ(result.exitCode, 1) << c.output;
        EXPECT_EQ(result.err, "cannot write " + out + "/" + c.folder + ": a folder is there\n")
            << c.output;
        EXPECT_EQ(listDirectory(out), std::vector<std::string>{c.folder}) << c.output;
    }
    // A frame's image likewise, before the raw memory asked for beside it
    // is written.
    const std::string out = freshDirectory("folder-at-frame");
    std::filesystem::create_directory(out + "/f.png");
    const ProgramResult frame =
        zanread({"frame", clip(), "1", "--raw", out + "/f.bin", "--image", out + "/f.png"});
    EXPECT_EQ(frame.exitCode, 1);
    EXPECT_EQ(frame.err, "cannot write " + out + "/f.png: a folder is there\n");
    EXPECT_EQ(listDirectory(out), std::vector<std::string>{"f.png"});
}

TEST_F(ZanreadProgram, MovieFramesAreEncodedInTheClipsOrderWhateverTheThreads)
{
    // ProRes and DNxHR code each frame on its own, so a movie made by one
    // thread and one made by many, from frames decoded and encoded in any
    // order, are the same bytes only when every frame landed in its place.
    // With burn-in the picture goes through memory; without, a row at a time.
    const std::string out = freshDirectory("dailies-order");
    const std::vector<std::vector<std::string>> ways = {{"--burn-in"}, {"--codec", "dnxhr"}};
    for (const std::vector<std::string>& way : ways) {
        const std::string name = way.back().substr(way.back().find_first_not_of('-'));
        for (const char* jobs : {"1", "5"}) {
            std::vector<std::string> command = {"export", longClip(),
                                                out + "/" + name + jobs + ".mov", "-j", jobs};
            command.insert(command.end(), way.begin(), way.end());
            const ProgramResult result = zanread(command);
            ASSERT_EQ(result.exitCode, 0) << result.err;
            EXPECT_NE(result.err.find(std::to_string(kLongClipFrames) + " frames written to"),
                      std::string::npos)
                << result.err;
        }
        const std::vector<unsigned char> one = readBytes(out + "/" + name + "1.mov");
        EXPECT_GT(one.size(), 10000u) << name;
        EXPECT_TRUE(one == readBytes(out + "/" + name + "5.mov")) << name;
    }
}

TEST_F(ZanreadProgram, ADayOfClipsRunsCardToProxiesWithATableAndTheWorstStatus)
{
    // A card: a clip in two parts, a clip with a dropped frame, a file that
    // is no clip, and a sidecar that is passed over.
    const std::string card = freshDirectory("day-card");
    const std::string reel = card + "/A001_0514AB.RDM";
    const std::string c1 = reel + "/A001_C001_0514AB.RDC/A001_C001_0514AB";
    const std::string c2 = reel + "/A001_C002_0514AB.RDC/A001_C002_0514AB";
    const std::string c3 = reel + "/A001_C003_0514AB.RDC/A001_C003_0514AB";
    std::filesystem::create_directories(c1.substr(0, c1.rfind('/')));
    std::filesystem::create_directories(c2.substr(0, c2.rfind('/')));
    std::filesystem::create_directories(c3.substr(0, c3.rfind('/')));
    r3dclip::ClipSpec spec;
    spec.width = 128;
    spec.height = 72;
    spec.frames = 3;
    spec.fps = 24;
    spec.partFrames = 2; // _001 holds two frames, _002 the third
    r3dclip::writeClip(c1 + "_001.R3D", spec);
    ASSERT_TRUE(std::filesystem::exists(c1 + "_002.R3D"));
    spec.partFrames = 0;
    spec.droppedFrames = {1};
    r3dclip::writeClip(c2 + "_001.R3D", spec);
    std::ofstream(c3 + "_001.R3D") << "not a clip";
    std::ofstream(c1 + ".RMD") << "<xml/>";

    const std::string out = freshDirectory("day-proxies");
    const ProgramResult day = zanread({"export", card, out + "/{clip}.mov", "-j", "2"});
    EXPECT_EQ(day.exitCode, 1) << day.err;
    const std::string table = day.err.substr(day.err.find("clip   "));
    const std::string expectedTable =
        "clip              written  missing     time  output\n"
        "A001_C001_0514AB        3        0     0:00  " +
        out +
        "/A001_C001_0514AB.mov\n"
        "A001_C002_0514AB        3        1     0:00  " +
        out +
        "/A001_C002_0514AB.mov\n"
        "A001_C003_0514AB        0        0     0:00  failed: RED: error loading " +
        c3 +
        "_001.R3D\n"
        "zanread: 3 clips, 1 with frames missing, 1 failed\n";
    EXPECT_EQ(table, expectedTable);
    for (const std::string& line :
         {std::string("zanread: 1 file passed over (not clips)\n"),
          std::string("6 frames written for 3 clips in "),
          "zanread: A001_C002_0514AB (" + c2 + "_001.R3D):\nRED: decode failed at frame 2",
          "zanread: " + c3 + "_001.R3D is not a clip RED's SDK could read\n"}) {
        EXPECT_NE(day.err.find(line), std::string::npos) << line << "\n" << day.err;
    }
    EXPECT_EQ(listDirectory(out),
              (std::vector<std::string>{"A001_C001_0514AB.mov", "A001_C002_0514AB.mov"}));
    EXPECT_EQ(readMovie(out + "/A001_C002_0514AB.mov").frames, 3);
    // Two clips at a time share the two jobs, and TBB has nothing to warn of.
    EXPECT_EQ(day.err.find("TBB"), std::string::npos) << day.err;

    // Again: each movie there is said to be replaced; with --no-overwrite
    // each is kept, and that clip fails.
    const std::vector<unsigned char> before = readBytes(out + "/A001_C001_0514AB.mov");
    const std::string one = c1 + "_001.R3D";
    const ProgramResult again = zanread({"export", one, c2 + "_001.R3D", out + "/{clip}.mov"});
    EXPECT_NE(again.err.find(out + "/A001_C001_0514AB.mov (replaced)\n"), std::string::npos)
        << again.err;
    const ProgramResult kept = zanread({"export", one, out + "/{clip}.mov", "--no-overwrite"});
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_EQ(kept.err,
              "not writing " + out +
                  "/A001_C001_0514AB.mov: a file is there, and --no-overwrite keeps it\n");

    // Plates run again with --skip-existing: each clip's row says what was
    // already there, as one clip's summary does.
    const std::string plates = freshDirectory("day-plates");
    const std::vector<std::string> platesCommand = {
        "export", one, c2 + "_001.R3D", plates + "/{clip}/{clip}.####.exr", "--skip-existing"};
    ASSERT_EQ(zanread(platesCommand).exitCode, 1); // the dropped frame
    std::filesystem::remove(plates + "/A001_C001_0514AB/A001_C001_0514AB.0002.exr");
    const ProgramResult rerun = zanread(platesCommand);
    for (const std::string& row :
         {"A001_C001_0514AB        1        0     0:00  " + plates +
              "/A001_C001_0514AB/A001_C001_0514AB.####.exr (2 already present)\n",
          "A001_C002_0514AB        0        1     0:00  " + plates +
              "/A001_C002_0514AB/A001_C002_0514AB.####.exr (2 already present)\n"}) {
        EXPECT_NE(rerun.err.find(row), std::string::npos) << row << "\n" << rerun.err;
    }

    // Several clips need a name each.
    const ProgramResult same = zanread({"export", card, out + "/day.mov"});
    EXPECT_EQ(same.exitCode, 2);
    EXPECT_EQ(same.err.substr(0, same.err.find('\n')),
              "zanread: with several clips, " + out +
                  "/day.mov must name each clip's own file: put {clip} in it");
    EXPECT_EQ(listDirectory(out),
              (std::vector<std::string>{"A001_C001_0514AB.mov", "A001_C002_0514AB.mov"}));
}

TEST_F(ZanreadProgram, ReportGivesARowAClipInAnAleAndACsv)
{
    const std::string card = freshDirectory("report-card");
    const struct
    {
        const char* file;
        float fps;
        const char* start; // as the camera labels the first frame; empty: none
        int frames;
        int soundChannels;
    } clips[] = {
        {"/A001_C001_0514AB_001.R3D", 23.976f, "01:00:00:00", 6, 2},
        {"/A001_C002_0514AB_001.R3D", 29.97f, "00:00:59;28", 4, 0},
        {"/A001_C003_0514AB_001.R3D", 59.94f, "15:20:00;05", 5, 4},
        {"/A001_C004_0514AB_001.R3D", 29.97f, "", 40, 0},
        {"/DSC_0001.nev", 25, "10:00:00:00", 3, 0},
    };
    for (const auto& c : clips) {
        r3dclip::ClipSpec spec = smallClip(c.frames);
        spec.fps = c.fps;
        if (*c.start == '\0') {
            spec.omitMeta = {"start_edge_timecode", "start_absolute_timecode",
                             "frame_edge_timecode", "frame_absolute_timecode"};
        } else {
            spec.edgeTimecode = spec.absoluteTimecode = c.start;
        }
        spec.audioChannels = c.soundChannels;
        if (&c == &clips[0]) {
            // What a camera's menus let through: separators, a line break,
            // quotes, Latin-1, a name far longer than a column.
            spec.meta = {{"lens_name", "Cooke\tS4/i, 32mm\r\n\"spare\" " + kLatin1Operator},
                         {"camera_model", std::string(3000, 'M')}};
        }
        r3dclip::writeClip(card + c.file, spec);
    }
    const std::string out = freshDirectory("report");
    const ProgramResult result =
        zanread({"report", card, "--ale", out + "/day.ale", "--csv", out + "/day.csv"});
    // RED's SDK reads Nikon's files from 9.0 on, and zanread says so.
    const bool readsNikon = std::stoi(ROZ_R3DSDK_VERSION) >= 9;
    EXPECT_EQ(result.exitCode, readsNikon ? 0 : 1) << result.err;
    if (!readsNikon) {
        EXPECT_NE(result.err.find("/DSC_0001.nev is not a clip RED's SDK could read (Nikon N-RAW "
                                  ".nev files need RED's SDK 9.0 or later; the plug-in is built "
                                  "for RED SDK " ROZ_R3DSDK_VERSION ")\n"),
                  std::string::npos)
            << result.err;
    }
    EXPECT_EQ(result.out, "");

    const std::vector<unsigned char> bytes = readBytes(out + "/day.ale");
    const AleFile ale = parseAle(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(ale.heading.at("FIELD_DELIM"), "TABS");
    EXPECT_EQ(ale.heading.at("VIDEO_FORMAT"), "CUSTOM");
    EXPECT_EQ(ale.heading.at("FPS"), "23.976");
    // End is exclusive: the label after the last frame. Above 30 fps the
    // movie's own frames are counted, 60 a second at 59.94.
    const struct
    {
        const char *name, *tape, *start, *end, *duration, *fps, *tracks;
    } expected[] = {
        {"A001_C001_0514AB", "A001", "01:00:00:00", "01:00:00:06", "00:00:00:06", "23.976",
         "VA1A2"},
        {"A001_C002_0514AB", "A001", "00:00:59;28", "00:01:00;04", "00:00:00;04", "29.97", "V"},
        {"A001_C003_0514AB", "A001", "15:20:00;10", "15:20:00;15", "00:00:00;05", "59.94",
         "VA1A2A3A4"},
        // Without a timecode there is no Start or End, but still a length.
        {"A001_C004_0514AB", "A001", "", "", "00:00:01;10", "29.97", "V"},
        {"DSC_0001", "DSC_0001", "10:00:00:00", "10:00:00:03", "00:00:00:03", "25", "V"},
    };
    ASSERT_EQ(ale.rows.size(), std::size(expected) - (readsNikon ? 0 : 1));
    for (std::size_t i = 0; i < ale.rows.size(); ++i) {
        const auto& row = ale.rows[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(row.at("Name"), expected[i].name);
        EXPECT_EQ(row.at("Tape"), expected[i].tape);
        EXPECT_EQ(row.at("Start"), expected[i].start);
        EXPECT_EQ(row.at("End"), expected[i].end);
        EXPECT_EQ(row.at("Duration"), expected[i].duration);
        EXPECT_EQ(row.at("FPS"), expected[i].fps);
        EXPECT_EQ(row.at("Tracks"), expected[i].tracks);
        EXPECT_EQ(row.at("Resolution"), "64x34");
        EXPECT_EQ(row.at("Color Version"), "IPP2");
        EXPECT_EQ(row.at("Source File").rfind(card, 0), 0u);
    }
    EXPECT_EQ(ale.rows[0].at("Camera"), "A");
    // Inside a value a tab or line break would end the ALE's field or row.
    EXPECT_EQ(ale.rows[0].at("Lens"), "Cooke S4/i, 32mm  \"spare\" " + kLatin1Operator);
    EXPECT_EQ(ale.rows[0].at("Camera Model"), std::string(3000, 'M'));
    if (readsNikon) {
        EXPECT_EQ(ale.rows[4].at("Camera"), ""); // Nikon records none
    }
    EXPECT_EQ(ale.rows[0].at("ISO"), "800");

    // The CSV holds the same table.
    const std::vector<unsigned char> csvBytes = readBytes(out + "/day.csv");
    const CsvRecords csv = parseCsv(std::string(csvBytes.begin(), csvBytes.end()));
    ASSERT_EQ(csv.size(), ale.rows.size() + 1);
    EXPECT_EQ(csv[0], ale.columns);
    for (std::size_t i = 0; i < ale.rows.size(); ++i) {
        for (std::size_t c = 0; c < ale.columns.size(); ++c) {
            if (ale.columns[c] != "Lens") {
                EXPECT_EQ(csv[i + 1][c], ale.rows[i].at(ale.columns[c]));
            }
        }
    }
    // The CSV keeps the value as it is.
    EXPECT_EQ(csv[1][std::find(csv[0].begin(), csv[0].end(), "Lens") - csv[0].begin()],
              "Cooke\tS4/i, 32mm\r\n\"spare\" " + kLatin1Operator);
}

TEST_F(ZanreadProgram, ReportRefusesFilesThatWouldOverwriteEachOtherOrBeNamedDash)
{
    const std::string out = freshDirectory("report-paths");
    const std::string day = out + "/day.txt";
    std::ofstream(day) << "yesterday's\n";
    std::filesystem::create_directory_symlink(out, out + "/link");
    const std::string toStandardOutput =
        "takes a file name, not -: without --ale and --csv the CSV goes to standard output";
    const struct
    {
        std::vector<std::string> files;
        std::string message;
    } cases[] = {
        {{"--ale", day, "--csv", day}, "--ale and --csv name the same file, " + day},
        {{"--csv", out + "/./day.txt", "--ale", day},
         "--ale " + day + " and --csv " + out + "/./day.txt name the same file"},
        {{"--ale", day, "--csv", out + "/link/day.txt"},
         "--ale " + day + " and --csv " + out + "/link/day.txt name the same file"},
        {{"--csv", "-"}, "--csv " + toStandardOutput},
        {{"--ale", "-", "--csv", out + "/day.csv"}, "--ale " + toStandardOutput},
    };
    const bool dashWasThere = std::filesystem::exists("-");
    for (const auto& c : cases) {
        std::vector<std::string> command = {"report", clip()};
        command.insert(command.end(), c.files.begin(), c.files.end());
        const ProgramResult result = zanread(command);
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_EQ(result.err, "zanread: " + c.message + "\nsee: zanread report --help\n");
        EXPECT_EQ(result.out, "");
        // Refused before any work: nothing written, nothing replaced.
        EXPECT_EQ(listDirectory(out), (std::vector<std::string>{"day.txt", "link"}));
        const std::vector<unsigned char> kept = readBytes(day);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "yesterday's\n");
        EXPECT_EQ(std::filesystem::exists("-"), dashWasThere);
    }
}

TEST_F(ZanreadProgram, SheetTilesCountTimecodeAsTheAleAndTheProxiesDo)
{
    // Each tile's label as the ALE and the proxies' timecode tracks count:
    // one label a frame at the clip's rate, 60 a second at 59.94 where RED
    // labels two frames alike.
    const struct
    {
        float fps;
        const char* start; // RED's label of the first frame
        std::vector<std::string> tiles;
    } cases[] = {
        {23.976f, "00:59:59:22", {"00:59:59:22", "00:59:59:23", "01:00:00:00"}},
        {25, "09:59:59:23", {"09:59:59:23", "09:59:59:24", "10:00:00:00"}},
        {29.97f, "00:00:59;28", {"00:00:59;28", "00:00:59;29", "00:01:00;02", "00:01:00;03"}},
        {59.94f,
         "00:00:59;28",
         {"00:00:59;56", "00:00:59;57", "00:00:59;58", "00:00:59;59", "00:01:00;04",
          "00:01:00;05"}},
    };
    constexpr int kTileWidth = 160; // labels at the font's first scale
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start + std::string(" at ") + std::to_string(c.fps));
        const std::string out = freshDirectory("sheet-timecode");
        r3dclip::ClipSpec spec = smallClip(static_cast<int>(c.tiles.size()));
        spec.fps = c.fps;
        spec.edgeTimecode = spec.absoluteTimecode = c.start;
        const std::string clip = out + "/A001_C001_0101AB_001.R3D";
        r3dclip::writeClip(clip, spec);
        const int count = static_cast<int>(c.tiles.size());
        const ProgramResult result = zanread(
            {"sheet", clip, out + "/sheet.png", "--count", std::to_string(count), "--columns",
             std::to_string(count), "--tile-width", std::to_string(kTileWidth)});
        ASSERT_EQ(result.exitCode, 0) << result.err;

        // The ALE's Start is the first tile's.
        const CsvRecords report = parseCsv(zanread({"report", clip}).out);
        ASSERT_EQ(report.size(), 2u);
        EXPECT_EQ(report[1][2], c.tiles.front());

        // Every label strip as zanread's own sheet draws those labels.
        const int height = zanread::tileHeight(kTileWidth, 64, 34, 1.0);
        std::vector<zanread::Tile> blank(c.tiles.size());
        std::vector<std::string> labels;
        for (int i = 0; i < count; ++i) {
            blank[i].width = kTileWidth;
            blank[i].height = height;
            blank[i].rgb.assign(static_cast<std::size_t>(kTileWidth) * height * 3, 0);
            labels.push_back(zanread::tileLabel(i + 1, c.tiles[i], kTileWidth, 1));
            EXPECT_EQ(labels.back(), std::to_string(i + 1) + " " + c.tiles[i]); // it fits
        }
        const zanread::Sheet expected =
            zanread::composeSheet(blank, labels, "A001_C001_0101AB", count, kTileWidth);
        const ReadImage sheet = readPng(out + "/sheet.png");
        const zanread::SheetLayout& layout = expected.layout;
        ASSERT_EQ(sheet.width, layout.width);
        ASSERT_EQ(sheet.height, layout.height);
        for (int i = 0; i < count; ++i) {
            int differing = 0;
            const int top = layout.tileY(i) + layout.tileHeight;
            for (int y = top; y < top + layout.labelHeight; ++y) {
                for (int x = layout.tileX(i); x < layout.tileX(i) + layout.tileWidth; ++x) {
                    const std::size_t at = (static_cast<std::size_t>(y) * layout.width + x) * 3;
                    for (int k = 0; k < 3; ++k) {
                        differing += sheet.samples[at + k] != expected.rgb[at + k];
                    }
                }
            }
            EXPECT_EQ(differing, 0) << "tile " << i + 1 << " is not labelled " << labels[i];
        }
    }
}

TEST_F(ZanreadProgram, TheAlesVideoFormatIsAnHdRasterOnlyWhereEveryClipHasIt)
{
    const struct
    {
        std::vector<std::pair<int, int>> sizes;
        const char* format;
    } cases[] = {
        {{{1920, 1080}, {1920, 1080}}, "1080"},
        {{{1280, 720}}, "720"},
        {{{2048, 1080}}, "CUSTOM"}, // DCI 2K: 1080 lines, not HD's raster
        {{{1920, 1080}, {1280, 720}}, "CUSTOM"},
    };
    for (const auto& c : cases) {
        const std::string card = freshDirectory("video-format");
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            r3dclip::ClipSpec spec = smallClip(1);
            std::tie(spec.width, spec.height) = c.sizes[i];
            r3dclip::writeClip(card + "/A001_C00" + std::to_string(i + 1) + "_0101AB_001.R3D",
                               spec);
        }
        const ProgramResult report = zanread({"report", card, "--ale", card + "/day.ale"});
        ASSERT_EQ(report.exitCode, 0) << report.err;
        const std::vector<unsigned char> bytes = readBytes(card + "/day.ale");
        const AleFile ale = parseAle(std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(ale.heading.at("VIDEO_FORMAT"), c.format) << c.sizes.front().first;
    }
}

TEST_F(ZanreadProgram, AFolderOfACardThatCannotBeReadIsNamedAndFailsTheRun)
{
    const std::string card = freshDirectory("unreadable-card");
    const std::string shut = card + "/A001_C002_0101AB.RDC";
    std::filesystem::create_directories(card + "/A001_C001_0101AB.RDC");
    std::filesystem::create_directories(shut);
    r3dclip::ClipSpec spec = smallClip(2);
    r3dclip::writeClip(card + "/A001_C001_0101AB.RDC/A001_C001_0101AB_001.R3D", spec);
    r3dclip::writeClip(shut + "/A001_C002_0101AB_001.R3D", spec);
    std::filesystem::permissions(shut, std::filesystem::perms::none);
    ProgramLimits user;
    user.withoutReadingRights = true;
    if (runProgram("/bin/ls", {shut}, {}, user).exitCode == 0) {
        std::filesystem::permissions(shut, std::filesystem::perms::owner_all);
        GTEST_SKIP() << "this process cannot start a program held to permissions";
    }
    const std::string named = "zanread: cannot read " + shut + ": Permission denied (its clips ";
    const std::string out = freshDirectory("unreadable");
    const ProgramResult report = zanread({"report", card, "--csv", out + "/day.csv"}, {}, user);
    EXPECT_EQ(report.exitCode, 1);
    EXPECT_NE(report.err.find(named + "are left out)\n"), std::string::npos) << report.err;
    const std::vector<unsigned char> bytes = readBytes(out + "/day.csv");
    const CsvRecords rows = parseCsv(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(rows.size(), 2u); // the clip that could be read
    EXPECT_EQ(rows[1][0], "A001_C001_0101AB");

    const ProgramResult verify = zanread({"verify", card, "--json"}, {}, user);
    EXPECT_EQ(verify.exitCode, 1);
    EXPECT_NE(verify.err.find(named + "are not checked)\n"), std::string::npos) << verify.err;
    EXPECT_EQ(Json::parse(verify.out)["intact"], false);

    // Named as the source, the folder stops the command.
    for (const char* command : {"report", "verify", "meta"}) {
        const ProgramResult alone = zanread({command, shut}, {}, user);
        EXPECT_EQ(alone.exitCode, 1) << command;
        EXPECT_EQ(alone.err, "cannot read " + shut + ": Permission denied\n") << command;
    }
    std::filesystem::permissions(shut, std::filesystem::perms::owner_all);
}

TEST_F(ZanreadProgram, APartLostFromACardIsNamedByTheDaysCommands)
{
    const std::string card = freshDirectory("lost-part");
    r3dclip::ClipSpec spec = smallClip(3);
    spec.partFrames = 1;
    r3dclip::writeClip(card + "/A001_C001_0101AB_001.R3D", spec);
    spec.partFrames = 0;
    r3dclip::writeClip(card + "/A001_C002_0101AB_001.R3D", spec);
    const std::string lost = card + "/A001_C001_0101AB_002.R3D";
    std::filesystem::remove(lost);
    const std::string named =
        "zanread: " + lost + " is missing: the clip A001_C001_0101AB is not all there\n";
    for (const std::vector<std::string>& command : {std::vector<std::string>{"report", card},
                                                    {"info", card + "/A001_C001_0101AB_003.R3D"},
                                                    {"meta", card, "--clip"}}) {
        const ProgramResult result = zanread(command);
        EXPECT_EQ(result.exitCode, 1) << command[0];
        EXPECT_NE(result.err.find(named), std::string::npos) << command[0] << "\n" << result.err;
    }
    // The clip that is whole is still reported.
    const CsvRecords rows = parseCsv(zanread({"report", card}).out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back()[0], "A001_C002_0101AB");
}

TEST_F(ZanreadProgram, MetaOverACardNamesEachClipBesideItsItemsAndFrames)
{
    const std::string card = freshDirectory("meta-card");
    r3dclip::ClipSpec spec = smallClip(3);
    r3dclip::writeClip(card + "/A001_C001_0101AB_001.R3D", spec);
    spec.droppedFrames = {1};
    r3dclip::writeClip(card + "/A001_C002_0101AB_001.R3D", spec);

    const ProgramResult result = zanread({"meta", card, "--json"});
    EXPECT_EQ(result.exitCode, 1) << result.err; // the dropped frame
    const Json day = Json::parse(result.out);
    ASSERT_EQ(day.size(), 2u);
    for (std::size_t i = 0; i < day.size(); ++i) {
        const std::string name = "A001_C00" + std::to_string(i + 1) + "_0101AB";
        const Json& clip = day[i];
        EXPECT_EQ(clip["clip"], name);
        EXPECT_EQ(clip["source"], card + "/" + name + "_001.R3D");
        EXPECT_EQ(clip["items"]["File"], clip["source"]);
        EXPECT_EQ(clip["items"]["RED/reel_id"], "A001");
        ASSERT_EQ(clip["frames"].size(), 3u) << name;
        EXPECT_EQ(clip["frames"][1]["status"], i == 0 ? "ok" : "dropped");
    }
    // With --clip the same objects hold the items alone.
    const Json items = Json::parse(zanread({"meta", card, "--clip", "--json"}).out);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]["clip"], "A001_C002_0101AB");
    EXPECT_EQ(items[1]["items"], day[1]["items"]);
    EXPECT_FALSE(items[1].contains("frames"));
}

TEST_F(ZanreadProgram, ASheetIsTitledWithItsClipsNameAsTheDaysOutputsAre)
{
    // A clip in two parts, named by its first part and by its second: the
    // title is the clip's name, not a part's file name.
    const std::string card = freshDirectory("sheet-title-card");
    r3dclip::ClipSpec spec = smallClip(2);
    spec.partFrames = 1;
    r3dclip::writeClip(card + "/A001_C002_0101AB_001.R3D", spec);
    const std::string name = "A001_C002_0101AB";
    const std::string out = freshDirectory("sheet-title");
    for (const char* part : {"_001.R3D", "_002.R3D"}) {
        const ProgramResult sheet =
            zanread({"sheet", card + "/" + name + part, out + "/sheet.png", "--tile-width", "64"});
        ASSERT_EQ(sheet.exitCode, 0) << sheet.err;
        // Two tiles: the sheet is 152 wide, room for 22 glyphs of the title
        // (6 pixels a glyph at scale 1, drawn from x = 8 on rows 11 to 17).
        const ReadImage image = readPng(out + "/sheet.png");
        ASSERT_EQ(image.width, 2 * 64 + 3 * 8);
        int rightmost = -1;
        for (int y = 11; y < 18; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (image.samples[(y * image.width + x) * 3] > 100) {
                    rightmost = std::max(rightmost, x);
                }
            }
        }
        // The last glyph of the name is lit, nothing after it.
        const int glyphs = static_cast<int>(name.size());
        EXPECT_GE(rightmost, 8 + (glyphs - 1) * 6) << part;
        EXPECT_LE(rightmost, 8 + glyphs * 6 - 2) << part;
    }
}

TEST_F(ZanreadProgram, ADaysSummariesShowTheTemplateAndWarnOnce)
{
    // Two clips stretched by --resize: the warning is said once for the
    // day, and {frame} shows as given in the summary and the table.
    const std::string card = freshDirectory("day-said-card");
    for (const char* name : {"A001_C001_0101AB", "A001_C002_0101AB"}) {
        r3dclip::writeClip(card + "/" + name + "_001.R3D", smallClip(2));
    }
    const std::string out = freshDirectory("day-said");
    const std::string warning = "zanread: warning: --resize 64x64 stretches";
    const ProgramResult day =
        zanread({"export", card, out + "/{clip}.{frame}.png", "--resize", "64x64"});
    ASSERT_EQ(day.exitCode, 0) << day.err;
    const std::size_t first = day.err.find(warning);
    EXPECT_NE(first, std::string::npos) << day.err;
    EXPECT_EQ(day.err.find(warning, first + 1), std::string::npos) << day.err;
    for (const char* name : {"A001_C001_0101AB", "A001_C002_0101AB"}) {
        EXPECT_NE(day.err.find("  " + out + "/" + name + ".{frame}.png\n"), std::string::npos)
            << name << "\n"
            << day.err;
        EXPECT_TRUE(std::filesystem::exists(out + "/" + name + ".1.png")) << name;
    }
    const ProgramResult one = zanread({"export", card + "/A001_C001_0101AB_001.R3D",
                                       out + "/{clip}.{frame}.png", "--frames", "1"});
    EXPECT_NE(one.err.find("1 frame written to " + out + "/A001_C001_0101AB.{frame}.png in "),
              std::string::npos)
        << one.err;
}

TEST_F(ZanreadProgram, SmallClipsSideBySideWriteWhatTheyWriteInTurn)
{
    // Four clips of three frames: with -j 12 they run four at once, three
    // jobs each; with -j 3 one after another. ProRes codes each frame on
    // its own, so the movies are the same bytes only when no clip's
    // frames, names or timecode strayed into another's.
    const std::string card = freshDirectory("side-card");
    std::vector<std::string> names;
    for (int i = 1; i <= 4; ++i) {
        r3dclip::ClipSpec spec;
        spec.width = 128;
        spec.height = 72;
        spec.frames = 3;
        spec.fps = 24;
        spec.edgeTimecode = spec.absoluteTimecode = "0" + std::to_string(i) + ":00:00:00";
        names.push_back("A001_C00" + std::to_string(i) + "_0514AB");
        r3dclip::writeClip(card + "/" + names.back() + "_001.R3D", spec);
    }
    std::map<std::string, std::string> outs;
    for (const char* jobs : {"12", "3"}) {
        const std::string out = outs[jobs] = freshDirectory(std::string("side-") + jobs);
        const ProgramResult day =
            zanread({"export", card, out + "/{clip}.mov", "--burn-in", "-j", jobs});
        ASSERT_EQ(day.exitCode, 0) << day.err;
        EXPECT_EQ(listDirectory(out).size(), 4u);
        const std::string table = day.err.substr(day.err.find("clip   "));
        std::size_t at = 0;
        for (const std::string& name : names) { // in the clips' order
            at = table.find(name, at);
            EXPECT_NE(at, std::string::npos) << name << "\n" << table;
        }
    }
    for (const std::string& name : names) {
        EXPECT_TRUE(readBytes(outs["12"] + "/" + name + ".mov") ==
                    readBytes(outs["3"] + "/" + name + ".mov"))
            << name;
    }
}

} // namespace
