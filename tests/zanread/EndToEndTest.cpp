// zanread as a user runs it: the built program, the plug-in it loads with
// the host's module loader, the stand-in SDK's decoder, and real clips made
// by the clip writer.

#include "ImageReadBack.h"
#include "RunProgram.h"
#include "ZanreadProgram.h"

#include <R3DSDK.h>
#include <r3dclip/ClipSpec.h>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace zanread_test;

const std::string& kProgram = ZanreadProgram::program();
const std::string& kPluginDir = ZanreadProgram::pluginDirectory();

// A sheet of one tile, 128 pixels across, of the shared clip's chart at
// half resolution: its grey patches must come out neutral, in the order of
// their scene values, diffuse white where the display transform puts it.
// rowsPerTileRow: full picture rows a tile row covers (2, or 4 for a 2x
// anamorphic clip, which the sheet desqueezes).
void expectGreyPatchesAt(const ReadImage& sheet, int rowsPerTileRow)
{
    std::map<float, int> greys; // scene value -> code shown
    for (const r3dclip::Patch& patch : r3dclip::chartPatches(kClipWidth, kClipHeight)) {
        if (patch.linear.r != patch.linear.g || patch.linear.g != patch.linear.b) {
            continue;
        }
        const int x = 8 + (patch.x0 + patch.x1) / 4;
        const int y = 8 + 13 + (patch.y0 + patch.y1) / (2 * rowsPerTileRow); // under the title
        const std::uint16_t* rgb = &sheet.samples[(y * sheet.width + x) * 3];
        EXPECT_NEAR(rgb[0], rgb[1], 2) << patch.name;
        EXPECT_NEAR(rgb[2], rgb[1], 2) << patch.name;
        greys[patch.linear.g] = rgb[1];
        if (patch.linear.g == 1.0f) { // diffuse white through the ACES SDR video output
            EXPECT_NEAR(rgb[1], 207, 3) << patch.name;
        }
    }
    EXPECT_GE(greys.size(), 3u);
    for (auto it = greys.begin(); std::next(it) != greys.end(); ++it) {
        EXPECT_LT(it->second, std::next(it)->second) << "scene value " << it->first;
    }
}

TEST_F(ZanreadProgram, FormatsDescribesTheDescriptor)
{
    const Json formats = jsonOf(zanread({"formats", "--json"}));
    EXPECT_EQ(formats["name"], "DozudI3Z");
    EXPECT_EQ(formats["version"], "v1");
    EXPECT_EQ(formats["about"], "RED SDK " ROZ_R3DSDK_VERSION);
    Json types =
        Json::parse(R"([{"extension":"r3d","description":"RED Movie","capabilities":149}])");
    if (std::stoi(ROZ_R3DSDK_VERSION) >= 9) { // RED's SDK reads Nikon's files from 9.0 on
        types.push_back(
            Json::parse(R"({"extension":"nev","description":"Nikon N-RAW","capabilities":149})"));
    }
    EXPECT_EQ(formats["types"], types);
    EXPECT_EQ(formats["readers"], true);
    EXPECT_EQ(formats["startup"], Json::array());

    // What the plug-in printed as it started is part of the report.
    const ProgramResult rejected = zanread({"formats", "--json"}, {{"DOZUDI3Z_ARGS", "--bogus"}});
    EXPECT_EQ(rejected.exitCode, 0);
    EXPECT_EQ(Json::parse(rejected.out)["startup"],
              Json::array({"ERROR: DOZUDI3Z_ARGS: unrecognised option '--bogus'",
                           "ERROR: DOZUDI3Z_ARGS = \"--bogus\""}));
}

TEST_F(ZanreadProgram, InfoDescribesTheClipBySettings)
{
    // Unconfigured, the picture is the clip's full size.
    const Json info = jsonOf(zanread({"info", clip(), "--json"}));
    EXPECT_EQ(info["width"], kClipWidth);
    EXPECT_EQ(info["height"], kClipHeight);
    EXPECT_EQ(info["clipWidth"], kClipWidth);
    EXPECT_EQ(info["clipHeight"], kClipHeight);
    EXPECT_EQ(info["start"], 1);
    EXPECT_EQ(info["end"], kClipFrames);
    EXPECT_EQ(info["fps"], 23.976);
    EXPECT_EQ(info["video"], true);
    EXPECT_EQ(info["audio"], false);
    EXPECT_EQ(info["numChannels"], 3);
    EXPECT_EQ(info["dataType"], "half-float");
    EXPECT_EQ(info["orientation"], "top-left");
    EXPECT_EQ(info["attributes"]["File"], clip());
    EXPECT_EQ(info["attributes"]["RED/Decode/VideoDecodeMode"], "DECODE_FULL_RES_PREMIUM");
    EXPECT_EQ(info["attributes"]["RED/Decode/VideoPixelType"], "PixelType_HalfFloat_RGB_ACES_Int");
    EXPECT_EQ(info["attributes"]["R3DSDK/Version"], ROZ_R3DSDK_VERSION);
    EXPECT_EQ(info["primaries"], Json::parse("[0.32168,0.33767,0.7347,0.2653,0,1,0.0001,-0.077]"));
    EXPECT_FALSE(info["primaryColorSpace"].get<std::string>().empty());
    // The first attribute is the file, as the reader wrote them in order.
    EXPECT_EQ(info["attributes"].begin().key(), "File");

    // --set and DOZUDI3Z_ARGS choose the picture; the clip's size stays.
    const Json quarter = jsonOf(
        zanread({"info", clip(), "--json", "--set", "VideoDecodeMode=DECODE_QUARTER_RES_GOOD"}));
    EXPECT_EQ(quarter["width"], kClipWidth / 4);
    EXPECT_EQ(quarter["height"], kClipHeight / 4);
    EXPECT_EQ(quarter["clipWidth"], kClipWidth);
    EXPECT_EQ(quarter["clipHeight"], kClipHeight);
    const Json half = jsonOf(zanread(
        {"info", clip(), "--json"}, {{"DOZUDI3Z_ARGS", "--videoDecodeMode DECODE_HALF_RES_GOOD"}}));
    EXPECT_EQ(half["width"], kClipWidth / 2);
    EXPECT_EQ(half["attributes"]["RED/Decode/VideoDecodeMode"], "DECODE_HALF_RES_GOOD");
}

TEST_F(ZanreadProgram, TextOutputKeepsNumbersClassicInAnyLocale)
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine (scripts/deps makes one)";
    }
    std::setlocale(LC_ALL, "C");
    const ProgramResult result = zanread({"info", clip()}, {{"LC_ALL", "de_DE.UTF-8"}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("fps: 23.976\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("width: 256\n"), std::string::npos) << result.out;
    // The editorial table's rate (23.976, not 23,976).
    const ProgramResult report = zanread({"report", clip()}, {{"LC_ALL", "de_DE.UTF-8"}});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    EXPECT_NE(report.out.find(",23.976,"), std::string::npos) << report.out;
}

TEST_F(ZanreadProgram, FrameAppliesSettingsInOrderAndDescribesTheFrame)
{
    const Json frame = jsonOf(zanread({"frame", clip(), "6", "--json", "--set",
                                       "VideoPixelType=PixelType_8Bit_BGRA_Interleaved", "--set",
                                       "VideoPixelType=PixelType_16Bit_RGB_Planar", "--set",
                                       "VideoDecodeMode=DECODE_HALF_RES_GOOD"}));
    EXPECT_EQ(frame["frame"], 6);
    EXPECT_EQ(frame["identifier"].get<std::string>().rfind("6:", 0), 0u);
    EXPECT_EQ(frame["width"], kClipWidth / 2);
    EXPECT_EQ(frame["height"], kClipHeight / 2);
    EXPECT_EQ(frame["channels"], Json::parse(R"(["R","G","B"])"));
    EXPECT_EQ(frame["dataType"], 2);
    EXPECT_EQ(frame["planar"], true);
    EXPECT_EQ(frame["rowBytes"].get<int>(), kClipWidth / 2 * 2); // packed, as the SDK writes
    EXPECT_EQ(frame["attributes"]["RED/Decode/VideoPixelType"], "PixelType_16Bit_RGB_Planar");
    EXPECT_EQ(frame["attributes"]["RED/Decode/VideoDecodeMode"], "DECODE_HALF_RES_GOOD");
}

TEST_F(ZanreadProgram, DevelopmentSettingsLabelTheFramesTheyApplyTo)
{
    // A setting given labels the frame with what the plug-in reads back,
    // unless the clip's colour version ignores it; one not given leaves the
    // clip's own value and no label.
    const std::string legacy = directory() + "/legacy.r3d";
    r3dclip::ClipSpec spec;
    spec.width = 64;
    spec.height = 34;
    spec.frames = 2;
    spec.colorVersion = 2;
    r3dclip::writeClip(legacy, spec);
    const std::string ipp2 = clip();
    const std::vector<std::string> displayCurve = {"VideoPixelType=PixelType_16Bit_RGB_Interleaved",
                                                   "ImageGammaCurve=ImageGammaBT1886",
                                                   "ImageColorSpace=ImageColorRec709"};
    const auto with = [](std::vector<std::string> settings, std::vector<std::string> more) {
        settings.insert(settings.end(), more.begin(), more.end());
        return settings;
    };
    const std::vector<std::string> developed = {
        "ISO", "Kelvin", "Tint", "ExposureAdjust", "OutputToneMap", "HighlightRollOff"};
    const struct
    {
        const char* label;
        const std::string& clip;
        const char* command; // info or frame (frame 2)
        std::vector<std::string> settings;
        std::map<std::string, std::string> labels; // "RED/Decode/KEY" = value; others absent
    } cases[] = {
        {"nothing given", ipp2, "info", {}, {}},
        {"ISO, Kelvin and tint",
         ipp2,
         "info",
         {"ISO=1600", "Kelvin=3200", "Tint=+5.50"},
         {{"ISO", "1600"}, {"Kelvin", "3200"}, {"Tint", "5.5"}}},
        {"one stop brighter at 3200 K",
         ipp2,
         "frame",
         {"Kelvin=3200", "ExposureAdjust=1"},
         {{"Kelvin", "3200"}, {"ExposureAdjust", "1"}}},
        {"the last value counts, written as the plug-in holds it",
         ipp2,
         "frame",
         {"Kelvin=4000", "Kelvin=5600.50", "ExposureAdjust=-0.25", "Tint=-12"},
         {{"Kelvin", "5600.5"}, {"ExposureAdjust", "-0.25"}, {"Tint", "-12"}}},
        {"tone map and roll-off on a display curve",
         ipp2,
         "frame",
         with(displayCurve, {"OutputToneMap=ToneMap_High", "HighlightRollOff=RollOff_Very_Soft"}),
         {{"OutputToneMap", "ToneMap_High"}, {"HighlightRollOff", "RollOff_Very_Soft"}}},
        {"every tone map and roll-off name",
         ipp2,
         "frame",
         with(displayCurve, {"OutputToneMap=ToneMap_Low", "OutputToneMap=ToneMap_None",
                             "HighlightRollOff=RollOff_Hard", "HighlightRollOff=RollOff_None"}),
         {{"OutputToneMap", "ToneMap_None"}, {"HighlightRollOff", "RollOff_None"}}},
        {"tone map and roll-off do not apply to half floats",
         ipp2,
         "frame",
         {"OutputToneMap=ToneMap_Medium", "HighlightRollOff=RollOff_Medium"},
         {}},
        {"Legacy has no exposure adjust, tone map or roll-off",
         legacy,
         "frame",
         with(displayCurve, {"ISO=400", "ExposureAdjust=2", "OutputToneMap=ToneMap_Low",
                             "HighlightRollOff=RollOff_Soft"}),
         {{"ISO", "400"}}},
        {"HLG on P3-D65",
         ipp2,
         "frame",
         {"VideoPixelType=PixelType_16Bit_RGB_Interleaved",
          "ImageGammaCurve=ImageGammaHybridLogGamma", "ImageColorSpace=ImageColorDCIP3D65",
          "OutputToneMap=ToneMap_Low"},
         {{"OutputToneMap", "ToneMap_Low"}}},
        // frame without an image decodes a curve asked for on integer
        // samples, where the tone map applies too.
        {"HLG alone",
         ipp2,
         "frame",
         {"ImageGammaCurve=ImageGammaHybridLogGamma", "OutputToneMap=ToneMap_Low"},
         {{"OutputToneMap", "ToneMap_Low"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> command = {c.command, c.clip};
        if (std::string(c.command) == "frame") {
            command.push_back("2");
        }
        command.push_back("--json");
        for (const std::string& setting : c.settings) {
            command.insert(command.end(), {"--set", setting});
        }
        const ProgramResult result = zanread(command);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        if (result.exitCode != 0) {
            continue;
        }
        const Json attributes = jsonOf(result)["attributes"];
        for (const std::string& key : developed) {
            const std::string name = "RED/Decode/" + key;
            const auto expected = c.labels.find(key);
            if (expected == c.labels.end()) {
                EXPECT_FALSE(attributes.contains(name)) << name << " = " << attributes[name];
            } else {
                EXPECT_EQ(attributes.value(name, "<absent>"), expected->second) << name;
            }
        }
    }

    // The colour spaces and curves RED added are named by the decode: the
    // host has no names for them. DCI-P3 carries its own white.
    const Json p3 = jsonOf(zanread(
        {"frame", ipp2, "2", "--json", "--set", "VideoPixelType=PixelType_16Bit_RGB_Interleaved",
         "--set", "ImageGammaCurve=ImageGammaBT1886", "--set", "ImageColorSpace=ImageColorDCIP3"}));
    EXPECT_EQ(p3["attributes"].value("RED/Decode/ImageColorSpace", ""), "ImageColorDCIP3");
    const double dciP3[] = {0.314, 0.351, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
    ASSERT_EQ(p3["primaries"].size(), 8u) << p3["primaries"];
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(p3["primaries"][i].get<double>(), dciP3[i], 1e-6) << i;
    }

    // What the plug-in says of a setting ignored, it says for each reader,
    // and an export opens one for each job: the line still comes once, on
    // standard error.
    const std::string out = directory() + "/ignored";
    for (const std::string& output : {out + "/f.#.png", out + "/f.mov"}) {
        const ProgramResult exported =
            zanread({"export", legacy, output, "-j", "4", "--set", "ExposureAdjust=1"});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        const std::string line =
            "DozudI3Z: " + legacy + " decodes in Legacy: ExposureAdjust is ignored\n";
        const std::size_t first = exported.err.find(line);
        EXPECT_NE(first, std::string::npos) << output << "\n" << exported.err;
        EXPECT_EQ(exported.err.find(line, first + 1), std::string::npos) << exported.err;
        EXPECT_EQ(exported.out.find("DozudI3Z"), std::string::npos) << exported.out;
    }
}

TEST_F(ZanreadProgram, FailuresSayWhyAndExitWithTheirStatus)
{
    const std::string missing = directory() + "/missing.r3d";
    const std::string text = directory() + "/notes.r3d";
    std::ofstream(text) << "not a clip\n";
    const std::string truncated = directory() + "/truncated.r3d";
    {
        const std::vector<unsigned char> bytes = readBytes(clip());
        std::ofstream(truncated, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), 200);
    }
    const std::string aFile = directory() + "/a-file";
    std::ofstream(aFile) << "x";
    const std::string out = freshDirectory("failures");
    const std::string noSuchFile = "cannot read " + missing + ": there is no such file\n";
    const auto notAClip = [](const std::string& path) {
        return "RED: error loading " + path + "\nzanread: " + path +
               " is not a clip RED's SDK could read\n";
    };
    const std::string inClip = " " + clip() + ", whose frames are 1-6";
    const struct
    {
        std::vector<std::string> command;
        int exitCode;
        std::string message; // all of standard error; for usage errors, its first line
    } cases[] = {
        {{"info", missing}, 1, noSuchFile},
        {{"frame", missing, "1"}, 1, noSuchFile},
        {{"export", missing, out + "/x.#.exr"}, 1, noSuchFile},
        {{"meta", missing}, 1, noSuchFile},
        {{"info", out}, 1, "no clips in " + out + " (0 files passed over)\n"},
        {{"info", text}, 1, notAClip(text)},
        {{"sheet", truncated, out + "/s.png"}, 1, notAClip(truncated)},
        {{"frame", damagedClip(), "3", "--json"},
         1,
         "RED: decode failed at frame 3, error code: 6\n"
         "zanread: error code: 6 (DSDecodeFailed: the frame is damaged)\n"},
        {{"frame", clip(), "1", "--raw", aFile + "/sub/f.bin"},
         1,
         "cannot write " + aFile + "/sub/f.bin: cannot make the folder " + aFile +
             "/sub (Not a directory)\n"},
        // Usage errors, also those found only once the command runs.
        {{"frame", clip()}, 2, "zanread: frame takes CLIP FRAME"},
        {{"frame", clip(), "twelve"}, 2, "zanread: FRAME must be a whole number, not 'twelve'"},
        {{"frame", clip(), "1000"}, 2, "zanread: frame 1000 is not in" + inClip},
        {{"frame", clip(), "-5"}, 2, "zanread: frame -5 is not in" + inClip},
        {{"export", clip(), out + "/x.#.exr", "--frames", "5-9"},
         2,
         "zanread: frames 5-9 are not all in" + inClip},
        {{"meta", clip(), "--frames", "7"}, 2, "zanread: frame 7 is not in" + inClip},
        {{"export", clip(), out + "/shot.exr"},
         2,
         "zanread: output pattern '" + out +
             "/shot.exr' has no frame number (write one frame number as %04d, %d or ####)"},
        {{"export", clip(), out + "/shot.#.gif"},
         2,
         "zanread: cannot write " + out +
             "/shot.#.gif: unknown image file extension (use .exr, .dpx, .png, .tif, .tiff or "
             ".jpg)"},
        {{"export", clip(), out + "/shot.#.png", "--exr-compression", "piz"},
         2,
         "zanread: --exr-compression applies to .exr files, not to " + out + "/shot.#.png"},
        {{"export", clip(), out + "/shot.#.exr", "--shard", "3/3"},
         2,
         "zanread: bad shard '3/3' (expected I/N: slice I of N, with I counted from 0 and below "
         "N)"},
        // Files count on from --start-number at the first frame asked for:
        // a frame listed after a higher one would get a number below it.
        {{"export", clip(), out + "/o.####.png", "--frames", "5,1", "--start-number", "0"},
         2,
         "zanread: --start-number needs the frames in ascending order, not '5,1': the files are "
         "numbered on from N at the first frame"},
        {{"export", clip(), out + "/o.####.png", "--frames", "1-3", "--start-number", "2147483646"},
         2,
         "zanread: --start-number 2147483646 would number frame 3 as 2147483648, past the largest "
         "file number, 2147483647"},
        {{"export", clip(), out + "/shot.#.png", "--jpeg-quality", "80"},
         2,
         "zanread: --jpeg-quality applies to .jpg files, not to " + out + "/shot.#.png"},
        {{"frame", clip(), "1", "--image", out + "/f.jpg", "--set",
          "VideoPixelType=PixelType_16Bit_RGB_Interleaved"},
         2,
         "zanread: cannot write " + out +
             "/f.jpg: JPEG cannot hold 16-bit samples (PixelType_16Bit_RGB_Interleaved); it takes "
             "PixelType_8Bit_BGRA_Interleaved, PixelType_8Bit_BGR_Interleaved"},
        {{"sheet", clip(), out + "/sheet.jpg"},
         2,
         "zanread: cannot write " + out + "/sheet.jpg: a contact sheet is a .png file"},
        // Settings the plug-in did not take stop the run before anything is written.
        {{"export", clip(), out + "/x.#.exr", "--set", "VideoDecodeMode=DECODE_FULL_RES"},
         2,
         "zanread: VideoDecodeMode=DECODE_FULL_RES was not taken (the plug-in reads back "
         "DECODE_QUARTER_RES_GOOD)"},
        {{"export", clip(), out + "/x.#.dpx", "--set", "VideoPixelType=PixelType_16bit_RGB_Planar"},
         2,
         "zanread: VideoPixelType=PixelType_16bit_RGB_Planar was not taken (the plug-in reads back "
         "PixelType_HalfFloat_RGB_ACES_Int)"},
        {{"info", clip(), "--set", "VideoMode=DECODE_HALF_RES_GOOD"},
         2,
         "DozudI3Z: unknown string attribute VideoMode\n" // the plug-in's own line
         "zanread: VideoMode=DECODE_HALF_RES_GOOD was not taken (the plug-in reads back nothing)"},
        {{"frame", clip(), "1", "--set", "HdrBias=two"},
         2,
         "zanread: HdrBias=two was not taken (the plug-in reads back 0)"},
        // A sheet, like a movie, decodes to half floats unless a pixel type
        // is set: the curve and colour space read back otherwise, and say why.
        {{"sheet", clip(), out + "/s.png", "--set", "ImageGammaCurve=ImageGammaLog3G10"},
         2,
         "zanread: ImageGammaCurve=ImageGammaLog3G10 was not taken (the plug-in reads back "
         "ImageGammaLinear: a half-float decode is linear; set VideoPixelType to an integer "
         "type for a curve)"},
        {{"frame", clip(), "1", "--image", out + "/f.png", "--display", "sRGB", "--set",
          "ImageColorSpace=ImageColorRec2020"},
         2,
         "zanread: ImageColorSpace=ImageColorRec2020 was not taken (the plug-in reads back ACES: "
         "PixelType_HalfFloat_RGB_ACES_Int is always ACES; set VideoPixelType to "
         "PixelType_HalfFloat_RGB_Interleaved or an integer type for a colour space)"},
        // ISO is a whole number: the plug-in rounds a fraction.
        {{"info", clip(), "--set", "ISO=1600.5"},
         2,
         "zanread: ISO=1600.5 was not taken (the plug-in reads back 1601)"},
        // A pixel type the format cannot hold, named with those that fit.
        {{"frame", clip(), "1", "--image", out + "/f.png", "--set",
          "VideoPixelType=PixelType_HalfFloat_RGB_Interleaved"},
         2,
         "zanread: cannot write " + out +
             "/f.png: PNG cannot hold half-float samples (PixelType_HalfFloat_RGB_Interleaved); it "
             "takes PixelType_16Bit_RGB_Planar, PixelType_16Bit_RGB_Interleaved, "
             "PixelType_12Bit_BGR_Interleaved, PixelType_10Bit_DPX_MethodB, "
             "PixelType_8Bit_BGRA_Interleaved, PixelType_8Bit_BGR_Interleaved"},
        {{"export", clip(), out + "/f.#.exr", "--set", "VideoPixelType=PixelType_16Bit_RGB_Planar"},
         2,
         "zanread: cannot write " + out +
             "/f.#.exr: OpenEXR cannot hold 16-bit samples (PixelType_16Bit_RGB_Planar); it takes "
             "PixelType_HalfFloat_RGB_ACES_Int, PixelType_HalfFloat_RGB_Interleaved"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = zanread(c.command);
        SCOPED_TRACE(c.command[0] + " " + c.command[1]);
        EXPECT_EQ(result.exitCode, c.exitCode);
        if (c.exitCode == 2) {
            // One line, and where to look: the usage is not repeated.
            EXPECT_EQ(result.err, c.message + "\nsee: zanread " + c.command[0] + " --help\n");
        } else {
            EXPECT_EQ(result.err, c.message);
        }
        EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(listDirectory(out).empty());
    EXPECT_EQ(zanread({"frame", damagedClip(), "2", "--json"}).exitCode, 0);
    // Numbers compare as the plug-in holds them: the same number written
    // otherwise, or with more digits than it reads back, was taken.
    EXPECT_EQ(zanread({"frame", clip(), "1", "--set", "HdrBias=+0.50"}).exitCode, 0);
    EXPECT_EQ(zanread({"frame", clip(), "1", "--set", "HdrBias=0.1234567"}).exitCode, 0);
    for (const char* iso : {"ISO=+800", "ISO=800.0"}) {
        EXPECT_EQ(zanread({"info", clip(), "--set", iso}).exitCode, 0) << iso;
    }

    const ProgramResult noPlugin =
        runProgram(kProgram, {"--plugin-dir", "/nonexistent", "formats"});
    EXPECT_EQ(noPlugin.exitCode, 1);
    EXPECT_NE(noPlugin.err.find("/nonexistent/roz_e3r.so"), std::string::npos) << noPlugin.err;
}

TEST_F(ZanreadProgram, HelpAndVersionSayWhatTheyAreAskedFor)
{
    const ProgramResult all = zanread({"--help"});
    EXPECT_EQ(all.exitCode, 0);
    for (const char* command : {"formats", "info", "frame", "export", "sheet", "meta"}) {
        EXPECT_NE(all.out.find(std::string("zanread ") + command + " "), std::string::npos)
            << command;
        const ProgramResult one = zanread({command, "--help"});
        EXPECT_EQ(one.exitCode, 0);
        EXPECT_EQ(one.out.rfind(std::string("usage: zanread ") + command + " ", 0), 0u) << one.out;
    }
    EXPECT_EQ(zanread({"export", "--help"}).out.find("zanread meta"), std::string::npos);

    const ProgramResult version = zanread({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out,
              "zanread " ROZ_PROJECT_VERSION "\nplug-in: " + kPluginDir +
                  "/roz_e3r.so\ndescriptor: DozudI3Z v1\nabout: RED SDK " ROZ_R3DSDK_VERSION
                  "\nR3D SDK: " ROZ_R3DSDK_VERSION "\n");
}

#ifdef R3DCLIP_PROGRAM
// A 2x anamorphic clip as r3dclip makes it: the description's pixel aspect
// is 2, and the contact sheet shows the picture desqueezed, half as high
// for its width as the stored frame.
TEST_F(ZanreadProgram, AnAnamorphicClipIsDescribedAndShownDesqueezed)
{
    const std::string anamorphic = directory() + "/anamorphic.r3d";
    const ProgramResult made = runProgram(
        R3DCLIP_PROGRAM, {"make", anamorphic, "--width", std::to_string(kClipWidth), "--height",
                          std::to_string(kClipHeight), "--frames", "1", "--pixel-aspect", "2"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const Json info = jsonOf(zanread({"info", anamorphic, "--json"}));
    EXPECT_EQ(info["pixelAspect"], 2.0);
    EXPECT_EQ(info["attributes"]["RED/pixel_aspect_ratio"], "2");
    EXPECT_EQ(info["attributes"]["RED/anamorphic_mode"], "1"); // RED's code for 2x
    EXPECT_EQ(jsonOf(zanread({"info", clip(), "--json"}))["pixelAspect"], 1.0);

    // Half resolution, 128x68, shown 128 wide: 34 high, under a label of 13.
    const std::string out = freshDirectory("anamorphic");
    const ProgramResult sheet = zanread({"sheet", anamorphic, out + "/sheet.png", "--tile-width",
                                         "128", "--set", "VideoDecodeMode=DECODE_HALF_RES_GOOD"});
    ASSERT_EQ(sheet.exitCode, 0) << sheet.err;
    const ReadImage image = readPng(out + "/sheet.png");
    EXPECT_EQ(image.width, 128 + 2 * 8);
    EXPECT_EQ(image.height, 13 + 34 + 13 + 2 * 8); // under a title strip
    // The chart's grey patches where the desqueezed picture has them.
    expectGreyPatchesAt(image, 4);
}

TEST_F(ZanreadProgram, DecodesAtTheSmallestSizeThatCoversTheOutput)
{
    const std::string anamorphic = directory() + "/anamorphic-small.r3d";
    const ProgramResult made = runProgram(
        R3DCLIP_PROGRAM, {"make", anamorphic, "--width", std::to_string(kClipWidth), "--height",
                          std::to_string(kClipHeight), "--frames", "1", "--pixel-aspect", "2"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string out = freshDirectory("decode-size");
    // The clip is 256x136; the anamorphic one is shown 512x136, and images
    // keep its squeezed pixels unless --desqueeze.
    const struct
    {
        std::string clip;
        std::vector<std::string> options;
        const char* mode;
        int width, height; // of the image written
    } cases[] = {
        {clip(), {}, "DECODE_FULL_RES_PREMIUM", 256, 136},
        {clip(), {"--width", "256"}, "DECODE_FULL_RES_PREMIUM", 256, 136},
        {clip(), {"--width", "64"}, "DECODE_QUARTER_RES_GOOD", 64, 34},
        {clip(), {"--width", "65"}, "DECODE_HALF_RES_GOOD", 65, 34}, // the height even
        {clip(), {"--resize", "64x68"}, "DECODE_HALF_RES_GOOD", 64, 68},
        {clip(), {"--width", "16"}, "DECODE_SIXTEENTH_RES_GOOD", 16, 8},
        {clip(), {"--resize", "16x9"}, "DECODE_EIGHT_RES_GOOD", 16, 9}, // 136 / 16 is below 9
        // The user's mode holds.
        {clip(),
         {"--width", "64", "--set", "VideoDecodeMode=DECODE_HALF_RES_GOOD"},
         "DECODE_HALF_RES_GOOD",
         64,
         34},
        // Kept squeezed, 128 wide needs 128 stored pixels across;
        // desqueezed, 64.
        {anamorphic, {"--width", "128"}, "DECODE_HALF_RES_GOOD", 128, 68},
        {anamorphic, {"--width", "128", "--desqueeze"}, "DECODE_QUARTER_RES_GOOD", 128, 34},
        {anamorphic, {"--width", "256", "--desqueeze"}, "DECODE_HALF_RES_GOOD", 256, 68},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command = {"frame",   c.clip,         "1",
                                            "--image", out + "/f.png", "--json"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const ProgramResult result = zanread(command);
        SCOPED_TRACE(c.clip + " " + (c.options.empty() ? "" : c.options[0] + " " + c.options[1]));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(jsonOf(result)["attributes"]["RED/Decode/VideoDecodeMode"], c.mode);
        const ReadImage image = readPng(out + "/f.png");
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
    }
    // The raw memory stays the decode's as set: full resolution here.
    const ProgramResult raw = zanread({"frame", clip(), "1", "--raw", out + "/f.bin", "--image",
                                       out + "/f.png", "--width", "64", "--json"});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    EXPECT_EQ(jsonOf(raw)["attributes"]["RED/Decode/VideoDecodeMode"], "DECODE_FULL_RES_PREMIUM");
}

// A frame the camera dropped, made by r3dclip, refused by the SDK with
// DSIsDroppedFrame, reported by the plug-in as any refused decode, and
// named for what it is by zanread on a line of its own; the frames around
// it decode.
TEST_F(ZanreadProgram, NamesAFrameTheCameraDropped)
{
    const std::string dropped = directory() + "/dropped.r3d";
    const ProgramResult made =
        runProgram(R3DCLIP_PROGRAM, {"make", dropped, "--width", "64", "--height", "34", "--frames",
                                     "4", "--dropped-frame", "1", "--dropped-frame=3"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    for (const char* frame : {"2", "4"}) {
        const ProgramResult result = zanread({"frame", dropped, frame, "--json"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, std::string("RED: decode failed at frame ") + frame +
                                  ", error code: 5\nzanread: error code: 5 (DSIsDroppedFrame: "
                                  "the camera dropped this frame)\n");
    }
    for (const char* frame : {"1", "3"}) {
        EXPECT_EQ(zanread({"frame", dropped, frame, "--json"}).exitCode, 0) << frame;
    }
    // In the metadata table a dropped frame keeps the items its file holds
    // for it, in the columns of the frames that decode: its own timecodes
    // and timestamp, and the items every frame of the clip shares.
    const ProgramResult meta = zanread({"meta", dropped, "--json"});
    EXPECT_EQ(meta.exitCode, 1);
    const Json rows = Json::parse(lastLine(meta.out))["frames"];
    ASSERT_EQ(rows.size(), 4u);
    for (int index : {1, 3}) {
        const Json& row = rows[index];
        SCOPED_TRACE(index);
        EXPECT_EQ(row["status"], "dropped");
        EXPECT_EQ(row["RED/frame/frame_edge_timecode"], row["timecode"]);
        EXPECT_EQ(row["RED/frame/frame_absolute_timecode"], row["timecode"]);
        EXPECT_NE(row["RED/frame/frame_timestamp"], rows[index - 1]["RED/frame/frame_timestamp"]);
        for (const auto& [name, value] : rows[0].items()) {
            if (name.rfind("RED/frame/", 0) == 0 && name.find("timecode") == std::string::npos &&
                name != "RED/frame/frame_timestamp") {
                EXPECT_EQ(row[name], value) << name;
            }
        }
    }
    // A damaged frame is named for what it is.
    EXPECT_EQ(zanread({"frame", damagedClip(), "3", "--json"}).err,
              "RED: decode failed at frame 3, error code: 6\nzanread: error code: 6 "
              "(DSDecodeFailed: the frame is damaged)\n");
}
#endif

TEST_F(ZanreadProgram, FindsThePluginFromTheEnvironmentOrBesideTheProgram)
{
    const std::map<std::string, std::optional<std::string>> clean = {
        {"ZAN_PLUGIN_PATH", std::nullopt}, {"DOZUDI3Z_ARGS", std::nullopt}};
    EXPECT_EQ(runProgram(kProgram, {"formats"}, clean).exitCode, 0); // ../plugins
    const ProgramResult listed =
        runProgram(kProgram, {"formats"}, {{"ZAN_PLUGIN_PATH", "/nowhere:" + kPluginDir}});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const ProgramResult wrong =
        runProgram(kProgram, {"formats"}, {{"ZAN_PLUGIN_PATH", "/nowhere"}});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("/nowhere/roz_e3r.so"), std::string::npos) << wrong.err;
}

// FFmpeg's libraries take longer to load than info takes to run: only a
// command that writes a movie loads them, through the encoder module.
TEST_F(ZanreadProgram, OnlyAMovieLoadsFfmpeg)
{
    // The dynamic loader names every library it loads.
    const Environment namingLibraries = {{"LD_DEBUG", "files"}};
    const ProgramResult info = zanread({"info", clip()}, namingLibraries);
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.err.find("libavcodec"), std::string::npos);
    EXPECT_EQ(info.err.find("zanread_encoder.so"), std::string::npos);

    const std::string movie = directory() + "/loads.mov";
    const ProgramResult exported =
        zanread({"export", clip(), movie, "--frames", "1"}, namingLibraries);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_NE(exported.err.find("zanread_encoder.so"), std::string::npos);
    EXPECT_NE(exported.err.find("libavcodec"), std::string::npos);
}

// What a user who has just put the plug-in beside RED's libraries runs
// first: the descriptor is described whether or not the SDK started, with
// what the plug-in printed as it started, and the status says which.
TEST_F(ZanreadProgram, FormatsDescribesAPluginWhoseSdkDidNotStart)
{
    struct Case
    {
        const char* name;
        const char* decoder; // what REDR3D-x64.so beside the plug-in holds; null: none
        int status;
        const char* meaning;
        const char* copyOf = nullptr; // a file it is a copy of instead
    };
    const Case cases[] = {
        {"no-decoder", nullptr, R3DSDK::ISR3DSDKLibraryNotFound,
         "ISR3DSDKLibraryNotFound: no loadable REDR3D-x64.so beside the plug-in"},
        // A file the loader refuses is no decoder found, as RED's SDK answers.
        {"not-a-decoder", "not a shared object\n", R3DSDK::ISR3DSDKLibraryNotFound,
         "ISR3DSDKLibraryNotFound: no loadable REDR3D-x64.so beside the plug-in"},
        // A library every machine has, which loads and is not the decoder.
        {"foreign-library", nullptr, R3DSDK::ISInvalidR3DSDKLibrary,
         "ISInvalidR3DSDKLibrary: REDR3D-x64.so beside the plug-in is not RED's decoder",
         "/lib/x86_64-linux-gnu/libz.so.1"},
    };
    for (const Case& c : cases) {
        if (c.copyOf && !fs::exists(c.copyOf)) {
            continue; // not on this kind of machine
        }
        // The plug-in alone, away from the stand-in's decoder; lib/ beside
        // it still gives it the host library.
        const std::string root = freshDirectory(c.name);
        const std::string plugins = root + "/plugins";
        fs::create_directories(plugins);
        fs::copy_file(fs::path(kPluginDir) / "roz_e3r.so", plugins + "/roz_e3r.so");
        fs::create_directory_symlink(fs::canonical(fs::path(kPluginDir) / ".." / "lib"),
                                     root + "/lib");
        if (c.decoder) {
            std::ofstream(plugins + "/REDR3D-x64.so") << c.decoder;
        }
        if (c.copyOf) {
            fs::copy_file(c.copyOf, plugins + "/REDR3D-x64.so");
        }
        const std::map<std::string, std::optional<std::string>> clean = {
            {"R3DSDKPATH", std::nullopt}, {"DOZUDI3Z_ARGS", std::nullopt}};
        const std::string failed =
            "R3DSDK: Fail to initialize sdk: error code=" + std::to_string(c.status);
        const std::string noReader =
            plugins + "/roz_e3r.so: the plug-in handed out no reader (the R3D SDK did not start)\n";

        // The plug-in's line goes to standard error, with what its number means.
        const std::string startup =
            failed + "\nzanread: error code=" + std::to_string(c.status) + " (" + c.meaning + ")\n";
        const ProgramResult json =
            runProgram(kProgram, {"--plugin-dir", plugins, "formats", "--json"}, clean);
        EXPECT_EQ(json.exitCode, 1) << c.name;
        EXPECT_EQ(json.err, startup + noReader);
        const Json formats = Json::parse(json.out); // one line: the plug-in's own is in it
        EXPECT_EQ(formats["name"], "DozudI3Z");
        EXPECT_EQ(formats["version"], "v1");
        EXPECT_EQ(formats["about"], "RED SDK " ROZ_R3DSDK_VERSION);
        EXPECT_EQ(formats["types"].size(), std::stoi(ROZ_R3DSDK_VERSION) >= 9 ? 2u : 1u);
        EXPECT_EQ(formats["readers"], false);
        EXPECT_EQ(formats["startup"], Json::array({failed}));

        const ProgramResult text =
            runProgram(kProgram, {"--plugin-dir", plugins, "formats"}, clean);
        EXPECT_EQ(text.exitCode, 1);
        EXPECT_NE(text.out.find("about: RED SDK " ROZ_R3DSDK_VERSION "\n"), std::string::npos);
        EXPECT_NE(text.out.find("readers: no\nstartup:\n  " + failed + "\n"), std::string::npos)
            << text.out;

        // Every other command needs a reader, and says so.
        const ProgramResult info =
            runProgram(kProgram, {"--plugin-dir", plugins, "info", clip()}, clean);
        EXPECT_EQ(info.exitCode, 1);
        EXPECT_EQ(info.err, startup + noReader);
        EXPECT_EQ(info.out, "");
    }
}

TEST_F(ZanreadProgram, ExportWritesExactlyTheFramesAskedForWithTheirHeaders)
{
    const std::string out = freshDirectory("export");
    // Farm readers run as other users: files get what open(2) would give.
    const mode_t umask = ::umask(027);
    const ProgramResult result = zanread(
        {"export", clip(), out + "/new/folder/shot.####.exr", "--frames", "2-4", "-j", "3"});
    ::umask(umask);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(listDirectory(out + "/new/folder"),
              (std::vector<std::string>{"shot.0002.exr", "shot.0003.exr", "shot.0004.exr"}));
    EXPECT_NE(result.err.find("3 frames written to"), std::string::npos) << result.err;
    EXPECT_EQ(fs::status(out + "/new/folder/shot.0002.exr").permissions(), fs::perms(0666 & ~027));

    // Full size unless set, as the clip holds it.
    Imf::InputFile file((out + "/new/folder/shot.0003.exr").c_str());
    const Imf::Header& header = file.header();
    EXPECT_EQ(header.dataWindow().max.x + 1, kClipWidth);
    EXPECT_EQ(header.dataWindow().max.y + 1, kClipHeight);
    ASSERT_TRUE(Imf::hasChromaticities(header));
    EXPECT_EQ(Imf::chromaticities(header).white, Imath::V2f(0.32168f, 0.33767f));
    EXPECT_EQ(Imf::chromaticities(header).blue, Imath::V2f(0.0001f, -0.077f));
    const auto text = [&](const char* name) {
        const auto* attribute = header.findTypedAttribute<Imf::StringAttribute>(name);
        return attribute ? attribute->value() : std::string("(missing)");
    };
    EXPECT_EQ(text("File"), clip());
    EXPECT_EQ(text("RED/Decode/VideoDecodeMode"), "DECODE_FULL_RES_PREMIUM");
    EXPECT_EQ(text("R3DSDK/Version"), ROZ_R3DSDK_VERSION);
}

TEST_F(ZanreadProgram, MoreJobsThanCoresFinishAndExitOnOneCore)
{
    // Eight readers and the decoders' threads held to one core: every frame
    // is written and then the program exits. The parallel loops' threads,
    // idle once the frames are done, must not keep it from ending.
    const std::string out = freshDirectory("one-core");
    ProgramLimits oneCore;
    oneCore.oneCpu = true;
    oneCore.killAfterSeconds = 120;
    for (const std::string& output : {out + "/f.####.exr", out + "/f.mov"}) {
        const ProgramResult result = zanread({"export", clip(), output, "-j", "8"}, {}, oneCore);
        ASSERT_FALSE(result.outlived) << output << ": still running after 120 s\n" << result.err;
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find(std::to_string(kClipFrames) + " frames written to " + output),
                  std::string::npos)
            << result.err;
    }
}

TEST_F(ZanreadProgram, ParallelExportWritesTheSameBytesAsOneReader)
{
    const std::string serial = freshDirectory("serial");
    const std::string parallel = freshDirectory("parallel");
    const std::vector<std::string> settings = {"--set", "VideoPixelType=PixelType_16Bit_RGB_Planar",
                                               "--set", "ImageGammaCurve=ImageGammaREDlogFilm"};
    auto one = std::vector<std::string>{"export", clip(), serial + "/f.%02d.png", "-j", "1"};
    auto many = std::vector<std::string>{"export", clip(), parallel + "/f.%02d.png", "-j", "4"};
    one.insert(one.end(), settings.begin(), settings.end());
    many.insert(many.end(), settings.begin(), settings.end());
    ASSERT_EQ(zanread(one).exitCode, 0);
    ASSERT_EQ(zanread(many).exitCode, 0);
    const std::vector<std::string> names = listDirectory(serial);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kClipFrames));
    ASSERT_EQ(listDirectory(parallel), names);
    for (const std::string& name : names) {
        EXPECT_EQ(readBytes(serial + "/" + name), readBytes(parallel + "/" + name)) << name;
    }
    const ReadImage image = readPng(serial + "/f.01.png");
    EXPECT_EQ(image.bitDepth, 16);
    EXPECT_EQ(image.width, kClipWidth);
}

TEST_F(ZanreadProgram, ResizedFramesKeepTheirSamplesTypeAndPicture)
{
    const std::string out = freshDirectory("resized");
    ASSERT_EQ(zanread({"export", clip(), out + "/full.#.png", "--frames", "2"}).exitCode, 0);
    for (const char* format : {"png", "dpx", "tif"}) {
        const ProgramResult result = zanread(
            {"export", clip(), out + "/half.#." + format, "--frames", "2", "--width", "128"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    ASSERT_EQ(
        zanread({"frame", clip(), "2", "--image", out + "/box.exr", "--resize", "100x40"}).exitCode,
        0);

    const ReadImage full = readPng(out + "/full.2.png");
    const ReadImage png = readPng(out + "/half.2.png");
    const DpxImage dpx = readDpx(out + "/half.2.dpx");
    const ReadImage tif = readTiff(out + "/half.2.tif");
    for (const ReadImage* image : {&png, static_cast<const ReadImage*>(&dpx), &tif}) {
        EXPECT_EQ(image->width, kClipWidth / 2);
        EXPECT_EQ(image->height, kClipHeight / 2); // in proportion
        EXPECT_EQ(image->channels, 3);
    }
    EXPECT_EQ(png.bitDepth, 16);
    EXPECT_EQ(dpx.bitDepth, 10);
    EXPECT_EQ(png.samples, tif.samples);
    // A filtered resize keeps the picture: each channel's mean, and each
    // 8x8 block of the full frame as the 4x4 block it became.
    const auto mean = [](const ReadImage& image, int c, int x0, int y0, int side) {
        double sum = 0;
        for (int y = y0; y < y0 + side; ++y) {
            for (int x = x0; x < x0 + side; ++x) {
                sum += image.samples[(y * image.width + x) * image.channels + c];
            }
        }
        return sum / (side * side);
    };
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(mean(png, c, 0, 0, 64), mean(full, c, 0, 0, 128), 0.01 * 65535) << c;
        EXPECT_NEAR(mean(dpx, c, 0, 0, 64) * 64, mean(png, c, 0, 0, 64), 0.01 * 65535) << c;
    }
    int far = 0;
    for (int y = 0; y + 4 <= png.height; y += 4) {
        for (int x = 0; x + 4 <= png.width; x += 4) {
            far += std::abs(mean(png, 1, x, y, 4) - mean(full, 1, 2 * x, 2 * y, 8)) > 0.05 * 65535;
        }
    }
    EXPECT_LT(far, png.width * png.height / 16 / 10); // edges may ring, the rest agrees

    Imf::InputFile box((out + "/box.exr").c_str());
    EXPECT_EQ(box.header().dataWindow().max.x + 1, 100);
    EXPECT_EQ(box.header().dataWindow().max.y + 1, 40);
    EXPECT_NE(
        box.header().findTypedAttribute<Imf::StringAttribute>("RED/frame/frame_edge_timecode"),
        nullptr); // the frame's labels stay
}

TEST_F(ZanreadProgram, RawIsTheSdksOwnDecodeOfTheFrame)
{
    const std::string out = freshDirectory("raw");
    const ProgramResult result =
        zanread({"frame", clip(), "4", "--json", "--raw", out + "/frame.bin", "--set",
                 "VideoDecodeMode=DECODE_HALF_RES_GOOD", "--set",
                 "VideoPixelType=PixelType_16Bit_RGB_Interleaved", "--set",
                 "ImageGammaCurve=ImageGammaRec709", "--set", "ImageColorSpace=ImageColorRec709"});
    const Json frame = jsonOf(result);
    const std::vector<unsigned char> raw = readBytes(out + "/frame.bin");
    const std::size_t rowBytes = frame["rowBytes"].get<std::size_t>();
    const int width = frame["width"], height = frame["height"];
    EXPECT_EQ(rowBytes, static_cast<std::size_t>(width) * 3 * 2); // packed rows
    ASSERT_EQ(raw.size(), rowBytes * height);

    ASSERT_EQ(R3DSDK::InitializeSdk(kPluginDir.c_str(), 0), R3DSDK::ISInitializeOK);
    {
        R3DSDK::Clip sdkClip(clip().c_str());
        ASSERT_EQ(sdkClip.Status(), R3DSDK::LSClipLoaded);
        R3DSDK::ImageProcessingSettings settings;
        sdkClip.GetDefaultImageProcessingSettings(settings);
        settings.GammaCurve = R3DSDK::ImageGammaRec709;
        settings.ColorSpace = R3DSDK::ImageColorRec709;
        alignas(64) static unsigned char buffer[1 << 20];
        ASSERT_LE(raw.size(), sizeof buffer);
        std::memset(buffer, 0, sizeof buffer);
        R3DSDK::VideoDecodeJob job;
        job.Mode = R3DSDK::DECODE_HALF_RES_GOOD;
        job.PixelType = R3DSDK::PixelType_16Bit_RGB_Interleaved;
        job.OutputBuffer = buffer;
        job.OutputBufferSize = raw.size();
        job.ImageProcessing = &settings;
        ASSERT_EQ(sdkClip.DecodeVideoFrame(3, job), R3DSDK::DSDecodeOK);
        for (int y = 0; y < height; ++y) {
            ASSERT_EQ(std::memcmp(raw.data() + y * rowBytes, buffer + y * rowBytes, rowBytes), 0)
                << "row " << y;
        }
    }
    R3DSDK::FinalizeSdk();
}

TEST_F(ZanreadProgram, SheetIsAPngOfTheDocumentedSize)
{
    const std::string out = freshDirectory("sheet");
    const ProgramResult result =
        zanread({"sheet", clip(), out + "/sheet.png", "--tile-width", "64"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Six frames of 64x34 (quarter resolution, the smallest as wide as a
    // tile) as tiles 64x34 under labels
    // of 13 pixels, four columns, two rows, 8 pixels apart.
    const ReadImage sheet = readPng(out + "/sheet.png");
    EXPECT_EQ(sheet.width, 4 * 64 + 5 * 8);
    EXPECT_EQ(sheet.height, 13 + 2 * (34 + 13) + 3 * 8); // under a title strip
    EXPECT_EQ(sheet.channels, 3);
    EXPECT_EQ(sheet.bitDepth, 8);
    EXPECT_EQ(listDirectory(out), std::vector<std::string>{"sheet.png"});
    // The chart is not black: the tiles hold a picture.
    std::uint64_t sum = 0;
    for (int y = 21; y < 21 + 34; ++y) {
        for (int x = 8; x < 8 + 64; ++x) {
            sum += sheet.samples[(y * sheet.width + x) * 3 + 1];
        }
    }
    EXPECT_GT(sum / (64 * 34), 20u);

    // At half resolution a 128-pixel tile shows the frame pixel for pixel:
    // the chart's grey patches must come out neutral and in the order of
    // their scene values, through ACES 1.0 SDR video on sRGB (which shows
    // 18 % grey at about code 91 and diffuse white at about 207).
    const ProgramResult exact =
        zanread({"sheet", clip(), out + "/exact.png", "--count", "1", "--tile-width", "128",
                 "--set", "VideoDecodeMode=DECODE_HALF_RES_GOOD"});
    ASSERT_EQ(exact.exitCode, 0) << exact.err;
    EXPECT_EQ(exact.out.rfind("contact sheet of 1 frame (", 0), 0u) << exact.out;
    const ReadImage one = readPng(out + "/exact.png");
    expectGreyPatchesAt(one, 2);

    const ProgramResult three =
        zanread({"sheet", clip(), out + "/three.png", "--frames", "2-4", "--count", "2", "--set",
                 "VideoDecodeMode=DECODE_QUARTER_RES_GOOD"});
    ASSERT_EQ(three.exitCode, 0) << three.err;
    const ReadImage small = readPng(out + "/three.png");
    EXPECT_EQ(small.width, 2 * 320 + 3 * 8); // two tiles, default width
}

TEST_F(ZanreadProgram, SheetShowsTheSamePictureWhateverTheDecodesColourDescription)
{
    // The display conversion follows each frame's own description: the same
    // scene decoded to other curves, gamuts and layouts must look alike.
    const std::string out = freshDirectory("sheet-colour");
    // Integer decodes clamp what lies outside their gamut, so they use the
    // sensor's own wide gamut here.
    const std::vector<std::vector<std::string>> decodes = {
        {}, // the default: scene-linear ACES half floats
        {"VideoPixelType=PixelType_16Bit_RGB_Interleaved", "ImageGammaCurve=ImageGammaLog3G10",
         "ImageColorSpace=ImageColorREDWideGamutRGB"},
        {"VideoPixelType=PixelType_16Bit_RGB_Planar", "ImageGammaCurve=ImageGammaREDlogFilm",
         "ImageColorSpace=ImageColorREDWideGamutRGB"},
        {"VideoPixelType=PixelType_10Bit_DPX_MethodB", "ImageGammaCurve=ImageGammaLog3G12",
         "ImageColorSpace=ImageColorREDWideGamutRGB"},
        {"VideoPixelType=PixelType_HalfFloat_RGB_Interleaved", "ImageColorSpace=ImageColorRec2020"},
    };
    std::vector<ReadImage> sheets;
    for (std::size_t i = 0; i < decodes.size(); ++i) {
        std::vector<std::string> command = {
            "sheet",   clip(),  out + "/" + std::to_string(i) + ".png",
            "--count", "1",     "--tile-width",
            "64",      "--set", "VideoDecodeMode=DECODE_QUARTER_RES_GOOD"};
        for (const std::string& setting : decodes[i]) {
            command.insert(command.end(), {"--set", setting});
        }
        const ProgramResult result = zanread(command);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        sheets.push_back(readPng(out + "/" + std::to_string(i) + ".png"));
    }
    // Integer decodes also clamp the small negative values that coding
    // leaves at sharp edges, so single pixels may differ a little there.
    for (std::size_t i = 1; i < sheets.size(); ++i) {
        ASSERT_EQ(sheets[i].samples.size(), sheets[0].samples.size());
        int worst = 0;
        double total = 0;
        for (std::size_t s = 0; s < sheets[0].samples.size(); ++s) {
            const int difference = std::abs(int(sheets[i].samples[s]) - int(sheets[0].samples[s]));
            worst = std::max(worst, difference);
            total += difference;
        }
        EXPECT_LE(worst, 8) << decodes[i][0];
        EXPECT_LT(total / sheets[0].samples.size(), 0.5) << decodes[i][0];
    }
}

} // namespace
