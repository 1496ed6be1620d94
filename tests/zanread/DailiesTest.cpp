// The dailies commands end to end, on the built program and real clips:
// what they refuse, what a failed frame leaves behind, and the order of a
// movie's frames whatever the number of decoding threads.

#include "ImageReadBack.h"
#include "RunProgram.h"
#include "ZanreadProgram.h"

#include <gtest/gtest.h>

#include <fstream>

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
         "zanread: --codec, --profile, --crf, --burn-in and --no-audio apply to movies (.mov or "
         ".mp4), not to " +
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

TEST_F(ZanreadProgram, AFailedFrameStopsTheMovieAndLeavesNoFile)
{
    // Frame 3 of the damaged clip cannot be decoded: the movie stops with
    // the decode's message, and neither it nor its temporary file remains.
    const std::string out = freshDirectory("dailies-failed");
    const ProgramResult result =
        zanread({"export", damagedClip(), out + "/a.mov", "-j", "2", "--burn-in"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("RED: decode failed at frame 3, error code: 6"), std::string::npos)
        << result.err;
    EXPECT_TRUE(listDirectory(out).empty());
    // The frames before it make a movie.
    EXPECT_EQ(zanread({"export", damagedClip(), out + "/b.mov", "--frames", "1-2"}).exitCode, 0);
    EXPECT_EQ(listDirectory(out), std::vector<std::string>{"b.mov"});
}

TEST_F(ZanreadProgram, AMovieThatCannotBeWrittenWholeLeavesNoFile)
{
    // As on a full disk: writes past 20 kB fail.
    const std::string out = freshDirectory("dailies-full");
    ProgramLimits limits;
    limits.fileSize = 20000;
    const ProgramResult result = zanread({"export", longClip(), out + "/a.mov"}, {}, limits);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    EXPECT_TRUE(listDirectory(out).empty());
}

TEST_F(ZanreadProgram, MovieFramesAreEncodedInTheClipsOrderWhateverTheThreads)
{
    // ProRes codes each frame on its own, so a movie made by one thread and
    // one made by many from batches of frames decoded in any order are the
    // same bytes only when every frame landed in its place.
    const std::string out = freshDirectory("dailies-order");
    for (const char* jobs : {"1", "5"}) {
        const ProgramResult result =
            zanread({"export", longClip(), out + "/" + jobs + ".mov", "-j", jobs, "--burn-in"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find(std::to_string(kLongClipFrames) + " frames written to"),
                  std::string::npos)
            << result.err;
    }
    const std::vector<unsigned char> one = readBytes(out + "/1.mov");
    EXPECT_GT(one.size(), 10000u);
    EXPECT_TRUE(one == readBytes(out + "/5.mov"));
}

} // namespace
