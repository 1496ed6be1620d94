// Dailies read back by programs we did not write: zanread's display-referred
// pictures against OpenColorIO's own processor (Debian's
// python3-pyopencolorio, through ocio_reference.py) applied to the frame's
// --raw samples, and its movies against ffprobe and ffmpeg (Debian's
// ffmpeg). Run by `make test-interop`, which installs them.

#include "ImageReadBack.h"
#include "MovieReadBack.h"
#include "RunProgram.h"
#include "ZanreadProgram.h"

#include <r3dclip/ClipSpec.h>

#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

namespace {

using namespace zanread_test;

// The interpreter is named by its full path because Debian installs the PyOpenColorIO module for
// the system's own python3; another python3 found earlier on PATH might not have it.
constexpr const char* kSystemPython = "/usr/bin/python3";

// Half of 512x272 is 256x136, which still clears the smallest picture DNxHR takes, so the movie
// test can decode at half resolution. The expected sizes further down are worked out from these
// two numbers.
constexpr int kWidth = 512;
constexpr int kHeight = 272;
// Frames are numbered from 1, so this is the second one. Starting past the first makes a start
// offset visible: the timecode expected for it is 01:00:00:01, not the clip's 01:00:00:00.
constexpr int kFrame = 2;

// A small studio config: ACEScg as scene-linear, a Log3G10 space and one
// display whose "Film" view is ACES 1.0 SDR video on sRGB.
constexpr const char* kConfig = R"(ocio_profile_version: 2

roles:
  default: ACES2065-1
  scene_linear: ACEScg
  aces_interchange: ACES2065-1

file_rules:
  - !<Rule> {name: Default, colorspace: default}

displays:
  Studio sRGB:
    - !<View> {name: Film, colorspace: sRGB Film}
    - !<View> {name: Raw, colorspace: Raw}

active_displays: []
active_views: []

colorspaces:
  - !<ColorSpace>
    name: ACES2065-1
  - !<ColorSpace>
    name: ACEScg
    to_scene_reference: !<BuiltinTransform> {style: ACEScg_to_ACES2065-1}
  - !<ColorSpace>
    name: Log3G10 RWG
    to_scene_reference: !<BuiltinTransform> {style: RED_LOG3G10-RWG_to_ACES2065-1}
  - !<ColorSpace>
    name: sRGB Film
    from_scene_reference: !<GroupTransform>
      children:
        - !<BuiltinTransform> {style: "ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-VIDEO_1.0"}
        - !<BuiltinTransform> {style: "DISPLAY - CIE-XYZ-D65_to_sRGB"}
  - !<ColorSpace>
    name: Raw
    isdata: true
)";

// Fixture shared by the tests here: one clip and one colour config are written once for the suite,
// and each test puts its results in a directory of its own. Tests read the clip and the config but
// must not change them, since the other tests use the same files.
class Dailies : public ZanreadProgram
{
  protected:
    // This static function hides the base class's one of the same name, and GoogleTest calls just
    // this one, so the base's setup has to be called by hand, before directory() is used for the
    // paths.
    static void SetUpTestSuite()
    {
        ZanreadProgram::SetUpTestSuite();
        r3dclip::ClipSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.frames = 6;
        // Given as a rounded decimal on purpose of the checks below: ffprobe has to report the
        // exact ratio 24000/1001 for movies made from this clip.
        spec.fps = 23.976f;
        spec.lossless = true;
        r3dclip::writeClip(dailiesClip(), spec);
        // The stream is a temporary, so it is flushed and closed at the end of this statement, and
        // the config is complete on disk before a test hands its path to another program.
        std::ofstream(configPath()) << kConfig;
    }

    static std::string dailiesClip() { return directory() + "/dailies.r3d"; }
    static std::string configPath() { return directory() + "/studio.ocio"; }

    // Frame kFrame of the dailies clip with options: the decoder's memory
    // written to stem.bin and the image to image; the frame's description.
    static Json rawAndImage(const std::string& stem, const std::string& image,
                            const std::vector<std::string>& options)
    {
        // Samples and picture are asked for in a single run, so both come from the same decode and
        // any difference found later lies in the colour conversion or the image file.
        std::vector<std::string> command = {"frame",   dailiesClip(), std::to_string(kFrame),
                                            "--json",  "--raw",       stem + ".bin",
                                            "--image", image};
        command.insert(command.end(), options.begin(), options.end());
        const ProgramResult result = zanread(command);
        // A fatal ASSERT needs a function returning void, so a failure is recorded here without
        // stopping the test and a null Json is returned. Callers must check is_null() before they
        // read fields from it.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.exitCode == 0 ? Json::parse(lastLine(result.out)) : Json();
    }
};

// ffprobe's answers for the video stream.
std::map<std::string, std::string> probe(const std::string& movie)
{
    // With noprint_wrappers the output is plain key=value lines, and tags carry the prefix TAG:,
    // which is why the timecode is looked up as "TAG:timecode". A field to be tested must first be
    // named in this list.
    return probeValues(movie, {"-select_streams", "v:0", "-show_entries",
                               "stream=codec_name,profile,width,height,pix_fmt,r_frame_rate,"
                               "nb_frames,color_range,color_space,color_transfer,color_primaries:"
                               "stream_tags=timecode",
                               "-of", "default=noprint_wrappers=1"});
}

// Peak signal-to-noise ratio in dB over 16-bit samples, with 65535 as the peak. A root mean square
// error of 655.35, a hundredth of the peak, gives 40 dB. Both vectors must have the same, non-zero
// length: the loop runs over a's size and indexes b with it, so callers compare sizes first.
double psnr16(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b)
{
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The arithmetic is done in double because the square of a full-range difference, 65535 *
        // 65535, does not fit a 32-bit int.
        const double d = static_cast<double>(a[i]) - b[i];
        squares += d * d;
    }
    const double mse = squares / static_cast<double>(a.size());
    // Equal pictures would divide by zero, so they get a fixed 200 dB, which passes any threshold
    // used here. It lies above what a real difference can give at these sizes: one sample off by 1
    // among 256x136x3 comes to about 146 dB.
    return mse == 0 ? 200.0 : 10 * std::log10(65535.0 * 65535.0 / mse);
}

// For each case zanread writes the decoded samples and a display-referred PNG; the Python script
// converts the same samples with OpenColorIO, and the two results are compared value by value. A
// case therefore has to describe one conversion twice, once in zanread's options and once in the
// script's arguments.
TEST_F(Dailies, DisplayPicturesAgreeWithOpenColorIosOwnProcessor)
{
    ASSERT_EQ(::access(kSystemPython, X_OK), 0) << "the system python3 is missing";
    const struct
    {
        const char* label;
        // Each entry is passed as its own --set option. An empty list, as in the ACES case, leaves
        // the decode settings to zanread.
        std::vector<std::string> settings;
        // This has to match the pixel type the case decodes to: "u16" for the 16-bit integer
        // types, "half" for the half-float ones. The script is told how to read the bytes and gets
        // nothing else to tell them apart.
        const char* samples;                // of the --raw memory
        const char* source;                 // ocio_reference.py's name for the description
        std::vector<std::string> colour;    // zanread's colour options
        // Empty for the built-in conversions. Otherwise the config's path, the input colour space
        // or "-" when the frame's own description decides, the display and the view. The display
        // is named here even where zanread gets no --display; zanread must then arrive at the
        // config's single display by itself.
        std::vector<std::string> reference; // ocio_reference.py's config arguments
    } cases[] = {
        {"Log3G10 on RWG",
         {"VideoPixelType=PixelType_16Bit_RGB_Interleaved", "ImageGammaCurve=ImageGammaLog3G10",
          "ImageColorSpace=ImageColorREDWideGamutRGB"},
         "u16",
         "log3g10-rwg",
         {"--display", "sRGB"},
         {}},
        {"REDlogFilm on RWG",
         {"VideoPixelType=PixelType_16Bit_RGB_Interleaved", "ImageGammaCurve=ImageGammaREDlogFilm",
          "ImageColorSpace=ImageColorREDWideGamutRGB"},
         "u16",
         "redlogfilm-rwg",
         {"--display", "sRGB"},
         {}},
        {"ACES", {}, "half", "aces", {"--view", "ACES 1.0 SDR-video"}, {}},
        {"linear Rec.2020",
         {"VideoPixelType=PixelType_HalfFloat_RGB_Interleaved", "ImageGammaCurve=ImageGammaLinear",
          "ImageColorSpace=ImageColorRec2020"},
         "half",
         "linear-rec2020",
         {"--display", "sRGB"},
         {}},
        {"BT1886 on Rec.709",
         {"VideoPixelType=PixelType_16Bit_RGB_Interleaved", "ImageGammaCurve=ImageGammaBT1886",
          "ImageColorSpace=ImageColorRec709"},
         "u16",
         "bt1886-rec709",
         {"--display", "sRGB"},
         {}},
        {"config: --colorspace Log3G10 RWG",
         {"VideoPixelType=PixelType_16Bit_RGB_Interleaved", "ImageGammaCurve=ImageGammaLog3G10",
          "ImageColorSpace=ImageColorREDWideGamutRGB"},
         "u16",
         "log3g10-rwg",
         {"--ocio-config", configPath(), "--colorspace", "Log3G10 RWG", "--display", "Studio sRGB",
          "--view", "Film"},
         {configPath(), "Log3G10 RWG", "Studio sRGB", "Film"}},
        {"config: the frame's own description into its ACES2065-1",
         {"VideoPixelType=PixelType_HalfFloat_RGB_Interleaved", "ImageGammaCurve=ImageGammaLinear",
          "ImageColorSpace=ImageColorRec2020"},
         "half",
         "linear-rec2020",
         {"--ocio-config", configPath(), "--view", "Film"},
         {configPath(), "-", "Studio sRGB", "Film"}},
        // The curves and spaces the host has no names for, against
        // OpenColorIO's own displays undone (ProPhoto RGB has none there).
        {"gamma 2.6 on DCI-P3",
         {"VideoPixelType=PixelType_16Bit_RGB_Interleaved", "ImageGammaCurve=ImageGamma2_6",
          "ImageColorSpace=ImageColorDCIP3"},
         "u16",
         "g26-p3dci",
         {"--display", "sRGB"},
         {}},
        {"BT1886 on ProPhoto RGB",
         {"VideoPixelType=PixelType_16Bit_RGB_Interleaved", "ImageGammaCurve=ImageGammaBT1886",
          "ImageColorSpace=ImageColorProPhotoRGB"},
         "u16",
         "bt1886-prophoto",
         {"--display", "sRGB"},
         {}},
        {"gamma 2.2 on Rec.709",
         {"VideoPixelType=PixelType_16Bit_RGB_Interleaved", "ImageGammaCurve=ImageGamma2_2",
          "ImageColorSpace=ImageColorRec709"},
         "u16",
         "g22-rec709",
         {"--display", "sRGB"},
         {}},
        {"gamma 2.6 on P3-D65",
         {"VideoPixelType=PixelType_16Bit_RGB_Interleaved", "ImageGammaCurve=ImageGamma2_6",
          "ImageColorSpace=ImageColorDCIP3D65"},
         "u16",
         "g26-p3d65",
         {"--display", "sRGB"},
         {}},
        {"HLG on Rec.2020",
         {"VideoPixelType=PixelType_16Bit_RGB_Interleaved",
          "ImageGammaCurve=ImageGammaHybridLogGamma", "ImageColorSpace=ImageColorRec2020"},
         "u16",
         "hlg-rec2020",
         {"--display", "sRGB"},
         {}},
    };
    const std::string out = freshDirectory("dailies-colour");
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Files are named by the case's position, since the labels hold spaces, colons and
        // slashes-to-be-avoided punctuation. The raw samples, the PNG and the reference of one
        // case share this stem.
        const std::string stem = out + "/" + std::to_string(index++);
        std::vector<std::string> options;
        for (const std::string& setting : c.settings) {
            options.insert(options.end(), {"--set", setting});
        }
        options.insert(options.end(), c.colour.begin(), c.colour.end());
        const Json frame = rawAndImage(stem, stem + ".png", options);
        // Ends the test when the run failed, because the fields read next would not exist.
        ASSERT_FALSE(frame.is_null());
        const int width = frame["width"], height = frame["height"];
        // The row length is taken from zanread's description and handed on, not worked out from
        // the width, so the script steps through the rows by the layout the decoder reported.
        const std::size_t rowBytes = frame["rowBytes"];

        // The script takes these by position, so their order matters; the optional config
        // arguments can only follow at the end.
        std::vector<std::string> reference = {ZANREAD_OCIO_REFERENCE,
                                              stem + ".bin",
                                              stem + ".reference",
                                              std::to_string(width),
                                              std::to_string(height),
                                              std::to_string(rowBytes),
                                              c.samples,
                                              c.source};
        reference.insert(reference.end(), c.reference.begin(), c.reference.end());
        const ProgramResult python = runProgram(kSystemPython, reference);
        ASSERT_EQ(python.exitCode, 0) << python.err;
        const std::vector<unsigned char> bytes = readBytes(stem + ".reference");
        // The reference holds two bytes per sample in this machine's byte order. Copying with
        // memcpy avoids reading the byte buffer through a pointer of another type.
        std::vector<std::uint16_t> expected(bytes.size() / 2);
        std::memcpy(expected.data(), bytes.data(), expected.size() * 2);

        const ReadImage image = readPng(stem + ".png");
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        ASSERT_EQ(image.bitDepth, 16);
        // Equal sizes are required before the loop below, which uses one index for both.
        ASSERT_EQ(image.samples.size(), expected.size());
        // The largest difference over the whole picture is kept and checked once, so a wrong
        // conversion gives one message with its size instead of one for every sample. Going
        // through int keeps the sign of a difference between unsigned values until abs removes it.
        int worst = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            worst = std::max(worst, std::abs(int(image.samples[i]) - int(expected[i])));
        }
        // One code value of 65535 is allowed, enough for the two programs to round differently but
        // not for a different curve or matrix.
        EXPECT_LE(worst, 1) << "16-bit code values apart";
    }
}

// Checks the labels in the files, not the pixels: each still is written for a display, and iinfo
// must find the matching colour space, gamma or chromaticities in the metadata, along with the
// expected sample depth.
TEST_F(Dailies, DisplayReferredStillsSayWhatTheyHold)
{
    const std::string iinfo = findProgram("iinfo");
    ASSERT_FALSE(iinfo.empty()) << "OpenImageIO's tools are not installed";
    const std::string out = freshDirectory("dailies-stills");
    for (const char* name : {"srgb.png", "video.png", "video.exr", "srgb.jpg"}) {
        // The display follows from the file name: names starting with "video" are made for
        // Rec.1886 Rec.709, the others for sRGB. A new name in the list must keep to this.
        const bool video = std::strncmp(name, "video", 5) == 0;
        const ProgramResult result =
            zanread({"frame", dailiesClip(), "1", "--image", out + "/" + name, "--display",
                     video ? "Rec.1886 Rec.709" : "sRGB"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    const ProgramResult info = runProgram(iinfo, {"-v", out + "/srgb.png", out + "/video.png",
                                                  out + "/video.exr", out + "/srgb.jpg"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const std::string& text = info.out;
    // Cuts one file's part out of iinfo's joint output: from the file's path up to the next path
    // in the same directory, or to the end for the last file. If the name does not occur at all,
    // substr throws and the test fails.
    const auto block = [&](const std::string& name) {
        const std::size_t begin = text.find(out + "/" + name);
        const std::size_t end = text.find(out + "/", begin + 1);
        return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    };
    EXPECT_NE(block("srgb.png").find("oiio:ColorSpace: \"sRGB\""), std::string::npos)
        << block("srgb.png");
    // PNG has no name for this display, so the file is recognised by the display's gamma of 2.4.
    EXPECT_NE(block("video.png").find("oiio:Gamma: 2.4"), std::string::npos) << block("video.png");
    EXPECT_NE(block("srgb.jpg").find("uint8 jpeg"), std::string::npos) << block("srgb.jpg");
    EXPECT_NE(block("srgb.png").find("uint16 png"), std::string::npos) << block("srgb.png");
    // Rec.709's primaries and D65 white.
    EXPECT_NE(block("video.exr")
                  .find("chromaticities: 0.64, 0.33, 0.3, 0.6, 0.15, 0.06, 0.3127, "
                        "0.329"),
              std::string::npos)
        << block("video.exr");
}

// A picture as ffmpeg decodes it to 16-bit RGB from BT.709 video-range YUV;
// through is the YUV format to take it through first, for a still.
std::vector<std::uint16_t> ffmpegRgb(const std::string& input, const std::string& output,
                                     const std::string& through = "")
{
    // Matrix and range are stated instead of left to ffmpeg's guess, and the accurate flags keep
    // its own rounding and chroma interpolation from adding to the measured error. The output is
    // little-endian, which the memcpy below takes as the machine's own order.
    const std::string toRgb =
        "scale=in_color_matrix=bt709:in_range=tv:flags=accurate_rnd+full_chroma_int,"
        "format=rgb48le";
    // With a format in through, the RGB still is first reduced to that YUV format and then brought
    // back by the same toRgb step a movie gets. Both pictures thus share the way back to RGB, and
    // what differs is mainly the codec's work.
    const std::string filter = through.empty()
                                   ? toRgb
                                   : "scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+"
                                     "full_chroma_int,format=" +
                                         through + "," + toRgb;
    // Only the first picture is decoded. For a movie that is the first exported frame, the one a
    // still can be compared with.
    const ProgramResult ffmpeg =
        runProgram(findProgram("ffmpeg"), {"-v", "error", "-y", "-i", input, "-frames:v", "1",
                                           "-vf", filter, "-f", "rawvideo", output});
    // Recorded without stopping, as this function returns a value; callers compare the sample
    // count with what they expect before using the result.
    EXPECT_EQ(ffmpeg.exitCode, 0) << ffmpeg.err;
    const std::vector<unsigned char> bytes = readBytes(output);
    std::vector<std::uint16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Exports the clip with several codecs and has ffprobe confirm size, rate, frame count, timecode
// and colour tags, then compares the first decoded picture with a still of the same frame for some
// of them. After that it covers scaling, clips with only a start timecode, the burn-in and rates
// above 30 fps. The still and the timecode are fetched first because every codec case is held
// against them.
TEST_F(Dailies, ProxiesReadBackInFfprobeWithRateTimecodeColourTagsAndPicture)
{
    ASSERT_FALSE(findProgram("ffprobe").empty() || findProgram("ffmpeg").empty())
        << "FFmpeg's tools are not installed (make test-interop installs ffmpeg)";
    const std::string out = freshDirectory("dailies-movies");
    // Half resolution, 256x136: DNxHR takes nothing smaller than 256x120.
    const std::vector<std::string> half = {"--set", "VideoDecodeMode=DECODE_HALF_RES_GOOD"};

    // zanread's own display-referred frame, the first of the movies.
    std::vector<std::string> frameCommand = {"frame",     dailiesClip(),     std::to_string(kFrame),
                                             "--json",    "--image",         out + "/still.png",
                                             "--display", "Rec.1886 Rec.709"};
    frameCommand.insert(frameCommand.end(), half.begin(), half.end());
    const ProgramResult still = zanread(frameCommand);
    ASSERT_EQ(still.exitCode, 0) << still.err;
    // The first exported frame's timecode as zanread reads it for every file.
    const ProgramResult meta =
        zanread({"meta", dailiesClip(), "--frames", std::to_string(kFrame), "--json"});
    ASSERT_EQ(meta.exitCode, 0) << meta.err;
    const std::string timecode = Json::parse(lastLine(meta.out))["frames"][0]["timecode"];
    // Pins the value itself. Without it, the still valid comparison between movie and metadata
    // would pass if both were wrong in the same way.
    EXPECT_EQ(timecode, "01:00:00:01");
    const ReadImage reference = readPng(out + "/still.png");
    ASSERT_EQ(reference.width, kWidth / 2);

    const struct
    {
        const char* file;
        std::vector<std::string> options;
        // The name ffprobe uses, which is not always the option's: it reports DNxHR as "dnxhd" and
        // tells it apart by the profile.
        const char* codec;
        // Cases without a --profile option also fix zanread's default: HQ for ProRes, DNXHR HQ for
        // DNxHR.
        const char* profile;
        const char* pixelFormat;
        double psnr; // at least, in dB, against the still in the same YUV; 0: not compared
        // Null unless a case sets it, so the other rows can leave it out.
        const char* inStream = nullptr; // what the encoder writes of its settings
    } cases[] = {
        {"hq.mov", {"--codec", "prores"}, "prores", "HQ", "yuv422p10le", 44.5},
        {"proxy.mov", {"--profile", "proxy"}, "prores", "Proxy", "yuv422p10le", 0},
        {"hqx.mov",
         {"--codec", "dnxhr", "--profile", "hqx"},
         "dnxhd",
         "DNXHR HQX",
         "yuv422p10le",
         44.5},
        {"dnxhr.mov", {"--codec", "dnxhr"}, "dnxhd", "DNXHR HQ", "yuv422p", 0},
        {"h264.mp4", {"--codec", "h264"}, "h264", "High", "yuv420p", 35, "crf=18.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string movie = out + "/" + c.file;
        std::vector<std::string> command = {
            "export", dailiesClip(), movie, "--frames", std::to_string(kFrame) + "-5", "-j", "3"};
        command.insert(command.end(), half.begin(), half.end());
        command.insert(command.end(), c.options.begin(), c.options.end());
        const ProgramResult result = zanread(command);
        ASSERT_EQ(result.exitCode, 0) << result.err;

        // Kept non-const because the lookups use operator[]. A field ffprobe did not report
        // becomes an empty string and fails its comparison.
        std::map<std::string, std::string> stream = probe(movie);
        EXPECT_EQ(stream["codec_name"], c.codec);
        EXPECT_EQ(stream["profile"], c.profile);
        EXPECT_EQ(stream["width"], std::to_string(reference.width));
        EXPECT_EQ(stream["height"], std::to_string(reference.height));
        EXPECT_EQ(stream["pix_fmt"], c.pixelFormat);
        EXPECT_EQ(stream["r_frame_rate"], "24000/1001");
        // The range includes both ends: frames 2 to 5 are 6 - 2 = 4 pictures.
        EXPECT_EQ(stream["nb_frames"], std::to_string(6 - kFrame));
        EXPECT_EQ(stream["TAG:timecode"], timecode); // the first exported frame's
        EXPECT_EQ(stream["color_range"], "tv");
        EXPECT_EQ(stream["color_space"], "bt709");
        EXPECT_EQ(stream["color_transfer"], "bt709");
        EXPECT_EQ(stream["color_primaries"], "bt709");
        if (c.inStream) {
            // x264 writes its settings as readable text into the stream, so the quality in use can
            // be found by searching the file's bytes. Building the string from a range keeps the
            // zero bytes that would otherwise end it early.
            const std::vector<unsigned char> bytes = readBytes(movie);
            EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(c.inStream), std::string::npos);
        }
        // Cases without a threshold stop here, after their stream fields have been checked.
        if (c.psnr == 0) {
            continue;
        }
        // The chart's hard coloured edges are what chroma subsampling
        // loses (about 35 dB in RGB at 4:2:2): the codec is judged against
        // the still taken through the same YUV format, and the movie must
        // not lose much more than that format does. zanread's chroma comes
        // from libswscale's planar-RGB path, which filters it with the
        // scaler where ffmpeg's conversion of the still averages pairs:
        // the two differ by a few tenths of a dB on these edges.
        const std::vector<std::uint16_t> decoded = ffmpegRgb(movie, movie + ".rgb");
        const std::vector<std::uint16_t> sampled =
            ffmpegRgb(out + "/still.png", movie + ".still.rgb", c.pixelFormat);
        // Both decoded pictures must match the still in size before psnr16 walks them together.
        ASSERT_EQ(decoded.size(), reference.samples.size());
        ASSERT_EQ(sampled.size(), reference.samples.size());
        // Three comparisons separate the causes of loss: codec is the compression alone, format
        // the YUV sampling alone, and direct both together.
        const double codec = psnr16(decoded, sampled);
        const double direct = psnr16(decoded, reference.samples);
        const double format = psnr16(sampled, reference.samples);
        std::cout << c.file << ": PSNR " << codec << " dB against the still in " << c.pixelFormat
                  << "; " << direct << " dB against the still itself, whose " << c.pixelFormat
                  << " is " << format << " dB\n";
        EXPECT_GE(codec, c.psnr);
        // Ties the movie to the format's own loss: if the still drops to 35 dB in that YUV format,
        // the movie may not fall below 34 dB.
        EXPECT_GE(direct, format - 1.0);
    }

    // Scaled: the width asked for made even, the height keeping the aspect
    // at the width asked for, the nearest even: a still's at that width.
    const std::string scaled = out + "/scaled.mov";
    const ProgramResult result =
        zanread({"export", dailiesClip(), scaled, "--width", "97", "--burn-in"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, std::string> stream = probe(scaled);
    // The odd 97 becomes 96. The height is still worked out from 97: 51.5 lies nearest to 52,
    // whereas 96 would give exactly 51, midway between two even numbers.
    EXPECT_EQ(stream["width"], "96");
    EXPECT_EQ(stream["height"], "52"); // 97 * 272 / 512 = 51.5
    // No --frames was given, so the whole clip is exported.
    EXPECT_EQ(stream["nb_frames"], "6");
    // --resize: both sides asked for, made even.
    const std::string resized = out + "/resized.mov";
    ASSERT_EQ(zanread({"export", dailiesClip(), resized, "--resize", "101x41"}).exitCode, 0);
    stream = probe(resized);
    // Odd sides go down to the even number below: 101 to 100 and 41 to 40, each on its own and
    // without regard to the clip's aspect.
    EXPECT_EQ(stream["width"], "100");
    EXPECT_EQ(stream["height"], "40");

    // Frames without timecode items of their own count from the clip's
    // start timecode by their place in the clip.
    r3dclip::ClipSpec spec;
    spec.width = 256;
    spec.height = 136;
    spec.frames = 6;
    spec.fps = 25;
    spec.edgeTimecode = "10:00:00:00";
    spec.absoluteTimecode = "10:00:00:00";
    // Leaves the per-frame timecodes out of the clip, so that the two start timecodes set above
    // are all there is to count from.
    spec.omitMeta = {"frame_edge_timecode", "frame_absolute_timecode"};
    const std::string startOnly = directory() + "/start-timecode.r3d";
    r3dclip::writeClip(startOnly, spec);
    const std::string late = out + "/late.mov";
    const ProgramResult lateResult =
        zanread({"export", startOnly, late, "--frames", "3-5", "--burn-in"});
    ASSERT_EQ(lateResult.exitCode, 0) << lateResult.err;
    stream = probe(late);
    // Frame 3 is two frames after the first, hence 10:00:00:00 plus 2.
    EXPECT_EQ(stream["TAG:timecode"], "10:00:00:02");
    EXPECT_EQ(stream["r_frame_rate"], "25/1");
    EXPECT_EQ(stream["nb_frames"], "3");
    // The burn-in shows that timecode: the same pictures of a clip of the
    // same name an hour later differ in it, and in nothing above it.
    spec.edgeTimecode = spec.absoluteTimecode = "11:00:00:00";
    // The second clip goes into a directory of its own so that it can keep the same file name; a
    // different name could change the burn-in as well.
    std::filesystem::create_directories(directory() + "/later");
    const std::string hourLater = directory() + "/later/start-timecode.r3d";
    r3dclip::writeClip(hourLater, spec);
    const std::string later = out + "/later.mov";
    ASSERT_EQ(zanread({"export", hourLater, later, "--frames", "3-5", "--burn-in"}).exitCode, 0);
    const std::vector<std::uint16_t> shown = ffmpegRgb(late, late + ".rgb");
    const std::vector<std::uint16_t> shownLater = ffmpegRgb(later, later + ".rgb");
    ASSERT_EQ(shown.size(), shownLater.size());
    // The samples run row by row from the top, so half of 256x136x3 is exactly the upper 68 rows.
    // The upper half must be identical, and the lower half, which holds the burned-in timecode,
    // must differ.
    const std::size_t halfway = shown.size() / 2;
    EXPECT_TRUE(std::equal(shown.begin(), shown.begin() + halfway, shownLater.begin()));
    EXPECT_FALSE(std::equal(shown.begin() + halfway, shown.end(), shownLater.begin() + halfway));

    // Above 30 fps RED labels pairs of frames; the movie's track counts
    // every frame at the movie's own rate, from the first frame exported,
    // whichever of a pair it is.
    spec = r3dclip::ClipSpec();
    // Starting from a fresh spec drops the omitted items and the start timecodes set for the clips
    // above.
    spec.width = 256;
    spec.height = 136;
    spec.frames = 6;
    spec.fps = 50;
    spec.edgeTimecode = "01:00:00:00";
    const std::string fast = directory() + "/fifty.r3d";
    r3dclip::writeClip(fast, spec);
    const struct
    {
        const char* frames;
        const char* timecode;
    } fifty[] = {{"2-4", "01:00:00:01"}, {"3-6", "01:00:00:02"}};
    for (const auto& c : fifty) {
        SCOPED_TRACE(c.frames);
        const std::string movie = out + "/fifty-" + c.frames + ".mov";
        const ProgramResult run = zanread({"export", fast, movie, "--frames", c.frames});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // A successful export must also be quiet about timecode: a message naming it on the error
        // output fails the case.
        EXPECT_EQ(run.err.find("timecode"), std::string::npos) << run.err;
        stream = probe(movie);
        EXPECT_EQ(stream["TAG:timecode"], c.timecode);
        EXPECT_EQ(stream["r_frame_rate"], "50/1");
    }
}

// The RGB samples of an OpenEXR file, as OpenEXR's library reads them.
std::vector<float> exrFloats(const std::string& path)
{
    Imf::InputFile file(path.c_str());
    const Imath::Box2i window = file.header().dataWindow();
    // The data window includes its last column and row, so a width is max - min + 1.
    const int width = window.max.x - window.min.x + 1;
    const int height = window.max.y - window.min.y + 1;
    std::vector<float> rgb(static_cast<std::size_t>(width) * height * 3);
    Imf::FrameBuffer slices;
    const char* names[] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        // One slice per channel into the same interleaved buffer: each starts c floats in, steps 3
        // floats per pixel and width * 3 floats per row. Asking for FLOAT makes the library
        // convert half samples while reading. A slice's base stands for pixel (0, 0), so this
        // layout needs a data window that starts at the origin.
        slices.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(rgb.data() + c),
                                           3 * sizeof(float), width * 3 * sizeof(float)));
    }
    file.setFrameBuffer(slices);
    file.readPixels(window.min.y, window.max.y);
    return rgb;
}

// The spacing of half floats at value: what one rounding to half may move
// it by, twice over.
float halfStep(float value)
{
    // Below the smallest normal half the spacing stops shrinking, so smaller values, zero
    // included, are raised to it; this also keeps ilogb away from zero.
    const float magnitude = std::max(std::abs(value), 6.103515625e-05f); // the smallest normal
    // A half has 10 fraction bits, so the spacing is the value's power of two shifted down by 10.
    // For 1.0 that is 2^-10, about 0.00098; for 0.18, which lies between 2^-3 and 2^-2, it is
    // 2^-13, about 0.00012.
    return std::ldexp(1.0f, std::ilogb(magnitude) - 10);
}

// ACEScg plates against OpenColorIO's own processor on the frame's samples,
// built in and through a config, values above 1 included.
TEST_F(Dailies, ScenePlatesAgreeWithOpenColorIosOwnProcessor)
{
    ASSERT_EQ(::access(kSystemPython, X_OK), 0) << "the system python3 is missing";
    const std::string out = freshDirectory("scene-plates");
    const struct
    {
        const char* label;
        std::vector<std::string> colour;
        // The target colour space comes first here and the config's path, if any, second; the
        // display script takes its config first.
        std::vector<std::string> reference;
    } cases[] = {
        {"built in", {"--to-colorspace", "ACEScg"}, {"ACEScg"}},
        {"config",
         {"--ocio-config", configPath(), "--to-colorspace", "ACEScg"},
         {"ACEScg", configPath()}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string stem = out + "/" + std::to_string(index++);
        const Json frame = rawAndImage(stem, stem + ".exr", c.colour);
        ASSERT_FALSE(frame.is_null());
        // No --set is passed in these cases, so this confirms the pixel type zanread chose, the
        // one the script's reading of the raw samples depends on.
        EXPECT_EQ(frame["attributes"]["RED/Decode/VideoPixelType"],
                  "PixelType_HalfFloat_RGB_ACES_Int");
        const int width = frame["width"], height = frame["height"];
        const std::size_t rowBytes = frame["rowBytes"];
        std::vector<std::string> reference = {
            ZANREAD_OCIO_SCENE_REFERENCE, stem + ".bin",          stem + ".reference",
            std::to_string(width),        std::to_string(height), std::to_string(rowBytes)};
        reference.insert(reference.end(), c.reference.begin(), c.reference.end());
        const ProgramResult python = runProgram(kSystemPython, reference);
        ASSERT_EQ(python.exitCode, 0) << python.err;
        const std::vector<unsigned char> bytes = readBytes(stem + ".reference");
        // This script writes 32-bit floats, four bytes a sample, so values above 1 and below 0
        // survive.
        std::vector<float> expected(bytes.size() / 4);
        std::memcpy(expected.data(), bytes.data(), expected.size() * 4);

        const ProgramResult info = runProgram(findProgram("iinfo"), {"-v", stem + ".exr"});
        EXPECT_NE(info.out.find("colorspace: \"ACEScg\""), std::string::npos) << info.out;
        // The primaries and white point of ACEScg, which must be in the header along with the name
        // for programs that read only chromaticities.
        EXPECT_NE(info.out.find("chromaticities: 0.713, 0.293, 0.165, 0.83, 0.128, 0.044, "
                                "0.32168, 0.33767"),
                  std::string::npos)
            << info.out;
        const std::vector<float> plate = exrFloats(stem + ".exr");
        ASSERT_EQ(plate.size(), expected.size());
        int aboveOne = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // The tolerance grows with the value, as the precision of a half does: about 0.001
            // just above 1, about 0.004 from 4 on. The assertion stops at the first bad sample,
            // since a wrong matrix would otherwise report nearly all of them.
            ASSERT_LE(std::abs(plate[i] - expected[i]), halfStep(expected[i]))
                << "sample " << i << ": " << plate[i] << " against " << expected[i];
            aboveOne += expected[i] > 1.0f;
        }
        // Makes sure the comparison really covered values above 1; with a chart that stayed below,
        // a plate clipped at 1 would pass unnoticed.
        EXPECT_GT(aboveOne, 0) << "the chart's highlight";
    }
}

// A squeezed plate as OpenImageIO reads it, in every format that labels
// it; and movies, which have square pixels, desqueezed and fitted.
TEST_F(Dailies, SqueezedPlatesAndFittedMoviesReadBackAsTheyAreMeant)
{
    const std::string iinfo = findProgram("iinfo");
    ASSERT_FALSE(iinfo.empty() || findProgram("ffprobe").empty())
        << "OpenImageIO's and FFmpeg's tools are not installed";
    r3dclip::ClipSpec spec;
    spec.width = 256;
    spec.height = 136;
    spec.frames = 2;
    // Each stored pixel is shown twice as wide as high, so the 256x136 samples stand for a 512x136
    // picture.
    spec.pixelAspect = 2.0f;
    const std::string squeezed = directory() + "/squeezed-2x.r3d";
    r3dclip::writeClip(squeezed, spec);
    const std::string out = freshDirectory("squeezed-plates");
    for (const char* extension : {"exr", "dpx", "png", "tif"}) {
        SCOPED_TRACE(extension);
        const std::string plate = out + "/plate." + extension;
        ASSERT_EQ(zanread({"frame", squeezed, "1", "--image", plate}).exitCode, 0);
        const ProgramResult info = runProgram(iinfo, {"-v", plate});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        // The plate keeps the stored 256x136 samples, and the squeeze is only recorded. The spaces
        // in the text are iinfo's column padding.
        EXPECT_NE(info.out.find(":  256 x  136,"), std::string::npos) << info.out;
        // The line break in the searched text makes sure the ratio is exactly 2 and not the start
        // of a longer number.
        EXPECT_NE(info.out.find("PixelAspectRatio: 2\n"), std::string::npos) << info.out;
    }

    const std::string movie = out + "/squeezed.mov";
    ASSERT_EQ(zanread({"export", squeezed, movie}).exitCode, 0);
    std::map<std::string, std::string> stream = probe(movie);
    EXPECT_EQ(stream["width"], "256");
    // Desqueezing keeps the width and halves the height, 136 / 2 = 68, which gives the 512x136
    // shape in square pixels without inventing columns.
    EXPECT_EQ(stream["height"], "68");

    // 512x272 (1.88:1) fitted into 256x100: 188 wide between bars of 34.
    const std::string fitted = out + "/fitted.mov";
    ASSERT_EQ(zanread({"export", dailiesClip(), fitted, "--frames", "1", "--fit", "256x100",
                       "--codec", "prores", "--profile", "4444"})
                  .exitCode,
              0);
    stream = probe(fitted);
    EXPECT_EQ(stream["width"], "256");
    EXPECT_EQ(stream["height"], "100");
    const std::vector<std::uint16_t> rgb = ffmpegRgb(fitted, fitted + ".rgb");
    // The lambda below indexes a picture of exactly 256x100 with three samples per pixel, so the
    // size is settled first.
    ASSERT_EQ(rgb.size(), 256u * 100 * 3);
    // The highest sample of any channel over all rows, in the columns from x0 up to but not
    // including x1. One stray bright pixel is enough to raise it, which suits a check that a bar
    // is black throughout.
    const auto brightest = [&](int x0, int x1) {
        int most = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = x0; x < x1; ++x) {
                for (int c = 0; c < 3; ++c) {
                    most = std::max(most, int(rgb[(y * 256 + x) * 3 + c]));
                }
            }
        }
        return most;
    };
    // The left bar covers columns 0 to 33; stopping at 32 leaves out the last two, where the codec
    // may blur the picture's edge. The limit of 256 out of 65535 is about one 8-bit step.
    EXPECT_LE(brightest(0, 32), 256); // black, give or take the codec's rounding
    // The right bar starts at 34 + 188 = 222, and the check again begins two columns inside it.
    EXPECT_LE(brightest(224, 256), 256);
    // Shows that there is a picture between the bars; an entirely black movie would pass the two
    // checks above.
    EXPECT_GT(brightest(36, 220), 20000); // the chart's white patches
}

} // namespace
