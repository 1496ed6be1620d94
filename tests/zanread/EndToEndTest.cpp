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

namespace {

namespace fs = std::filesystem;
using namespace zanread_test;

const std::string& kProgram = ZanreadProgram::program();
const std::string& kPluginDir = ZanreadProgram::pluginDirectory();

TEST_F(ZanreadProgram, FormatsDescribesTheDescriptor)
{
    const Json formats = jsonOf(zanread({"formats", "--json"}));
    EXPECT_EQ(formats["name"], "DozudI3Z");
    EXPECT_EQ(formats["version"], "v1");
    EXPECT_EQ(formats["about"], "RED SDK " ROZ_R3DSDK_VERSION);
    const Json types =
        Json::parse(R"([{"extension":"r3d","description":"RED Movie","capabilities":149}])");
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
    const Json info = jsonOf(zanread({"info", clip(), "--json"}));
    EXPECT_EQ(info["width"], kClipWidth / 4);
    EXPECT_EQ(info["height"], kClipHeight / 4);
    EXPECT_EQ(info["fullWidth"], kClipWidth / 4);
    EXPECT_EQ(info["start"], 1);
    EXPECT_EQ(info["end"], kClipFrames);
    EXPECT_EQ(info["fps"], 23.976);
    EXPECT_EQ(info["video"], true);
    EXPECT_EQ(info["audio"], false);
    EXPECT_EQ(info["numChannels"], 3);
    EXPECT_EQ(info["dataType"], 4);
    EXPECT_EQ(info["attributes"]["File"], clip());
    EXPECT_EQ(info["attributes"]["RED/Decode/VideoPixelType"], "PixelType_HalfFloat_RGB_ACES_Int");
    EXPECT_EQ(info["attributes"]["R3DSDK/Version"], ROZ_R3DSDK_VERSION);
    EXPECT_EQ(info["primaries"], Json::parse("[0.32168,0.33767,0.7347,0.2653,0,1,0.0001,-0.077]"));
    EXPECT_FALSE(info["primaryColorSpace"].get<std::string>().empty());
    // The first attribute is the file, as the reader wrote them in order.
    EXPECT_EQ(info["attributes"].begin().key(), "File");

    const Json full =
        jsonOf(zanread({"info", clip(), "--json"},
                       {{"DOZUDI3Z_ARGS", "--videoDecodeMode DECODE_FULL_RES_PREMIUM"}}));
    EXPECT_EQ(full["width"], kClipWidth);
    EXPECT_EQ(full["height"], kClipHeight);
    EXPECT_EQ(full["attributes"]["RED/Decode/VideoDecodeMode"], "DECODE_FULL_RES_PREMIUM");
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
    EXPECT_NE(result.out.find("width: 64\n"), std::string::npos) << result.out;
}

TEST_F(ZanreadProgram, FrameAppliesSettingsInOrderAndDescribesTheFrame)
{
    const Json frame = jsonOf(zanread({"frame", clip(), "99", "--json", "--set",
                                       "VideoPixelType=PixelType_8Bit_BGRA_Interleaved", "--set",
                                       "VideoPixelType=PixelType_16Bit_RGB_Planar", "--set",
                                       "VideoDecodeMode=DECODE_HALF_RES_GOOD"}));
    EXPECT_EQ(frame["frame"], 99);                                        // as requested
    EXPECT_EQ(frame["identifier"].get<std::string>().rfind("6:", 0), 0u); // clamped to the last
    EXPECT_EQ(frame["width"], kClipWidth / 2);
    EXPECT_EQ(frame["height"], kClipHeight / 2);
    EXPECT_EQ(frame["channels"], Json::parse(R"(["R","G","B"])"));
    EXPECT_EQ(frame["dataType"], 2);
    EXPECT_EQ(frame["planar"], true);
    EXPECT_EQ(frame["rowBytes"].get<int>(), kClipWidth / 2 * 2); // packed, as the SDK writes
    EXPECT_EQ(frame["attributes"]["RED/Decode/VideoPixelType"], "PixelType_16Bit_RGB_Planar");
    EXPECT_EQ(frame["attributes"]["RED/Decode/VideoDecodeMode"], "DECODE_HALF_RES_GOOD");
}

TEST_F(ZanreadProgram, FailuresSayWhyInOneLineAndExitWithTheirStatus)
{
    const std::string missing = directory() + "/missing.r3d";
    const std::string out = freshDirectory("failures");
    const std::string notLoaded = "RED: error loading " + missing + "\n";
    const struct
    {
        std::vector<std::string> command;
        int exitCode;
        std::string message; // all of standard error, or for usage errors its first line
    } cases[] = {
        {{"info", missing}, 1, notLoaded},
        {{"frame", missing, "1"}, 1, notLoaded},
        {{"export", missing, missing + ".#.exr"}, 1, notLoaded},
        {{"meta", missing}, 1, notLoaded},
        {{"frame", damagedClip(), "3", "--json"},
         1,
         "RED: decode failed at frame 3, error code: 6\n"}, // DSDecodeFailed
        {{"frame", clip(), "1", "--image", out + "/f.png"},
         1,
         "cannot write " + out + "/f.png: PNG cannot hold half-float samples (write .exr)\n"},
        {{"frame", clip(), "1", "--image", out + "/f.dpx"},
         1,
         "cannot write " + out + "/f.dpx: DPX cannot hold half-float samples (write .exr)\n"},
        // Usage errors, also those found only once the command runs.
        {{"frame", clip()}, 2, "zanread: frame takes CLIP FRAME"},
        {{"frame", clip(), "twelve"}, 2, "zanread: FRAME must be a whole number, not 'twelve'"},
        {{"export", clip(), out + "/shot.exr"},
         2,
         "zanread: output pattern '" + out +
             "/shot.exr' has no frame number (write one frame number as %04d, %d or ####)"},
        {{"export", clip(), out + "/shot.#.png", "--exr-compression", "piz"},
         2,
         "zanread: --exr-compression applies to .exr files, not to " + out + "/shot.#.png"},
        {{"export", clip(), out + "/shot.#.exr", "--shard", "3/3"},
         2,
         "zanread: bad shard '3/3' (expected I/N, slice I of N counted from 0)"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = zanread(c.command);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.command[0] << " " << c.command[1];
        if (c.exitCode == 2) {
            EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.message);
            EXPECT_NE(result.err.find("\n\nusage:\n"), std::string::npos) << result.err;
        } else {
            EXPECT_EQ(result.err, c.message);
        }
    }
    EXPECT_TRUE(listDirectory(out).empty());
    EXPECT_EQ(zanread({"frame", damagedClip(), "2", "--json"}).exitCode, 0);

    const ProgramResult noPlugin =
        runProgram(kProgram, {"--plugin-dir", "/nonexistent", "formats"});
    EXPECT_EQ(noPlugin.exitCode, 1);
    EXPECT_NE(noPlugin.err.find("/nonexistent/roz_e3r.so"), std::string::npos) << noPlugin.err;
}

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
    };
    const Case cases[] = {
        {"no-decoder", nullptr, R3DSDK::ISR3DSDKLibraryNotFound},
        {"not-a-decoder", "not a shared object\n", R3DSDK::ISInvalidR3DSDKLibrary},
    };
    for (const Case& c : cases) {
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
        const std::map<std::string, std::optional<std::string>> clean = {
            {"R3DSDKPATH", std::nullopt}, {"DOZUDI3Z_ARGS", std::nullopt}};
        const std::string failed =
            "R3DSDK: Fail to initialize sdk: error code=" + std::to_string(c.status);
        const std::string noReader =
            plugins + "/roz_e3r.so: the plug-in handed out no reader (the R3D SDK did not start)\n";

        const ProgramResult json =
            runProgram(kProgram, {"--plugin-dir", plugins, "formats", "--json"}, clean);
        EXPECT_EQ(json.exitCode, 1) << c.name;
        EXPECT_EQ(json.err, noReader);
        const Json formats = Json::parse(json.out); // one line: the plug-in's own is in it
        EXPECT_EQ(formats["name"], "DozudI3Z");
        EXPECT_EQ(formats["version"], "v1");
        EXPECT_EQ(formats["about"], "RED SDK " ROZ_R3DSDK_VERSION);
        EXPECT_EQ(formats["types"].size(), 1u);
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
        EXPECT_EQ(info.err, noReader);
        EXPECT_EQ(info.out, failed + "\n");
    }
}

TEST_F(ZanreadProgram, ExportWritesExactlyTheFramesAskedForWithTheirHeaders)
{
    const std::string out = freshDirectory("export");
    const ProgramResult result =
        zanread({"export", clip(), out + "/shot.####.exr", "--frames", "2-4", "-j", "3"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(listDirectory(out),
              (std::vector<std::string>{"shot.0002.exr", "shot.0003.exr", "shot.0004.exr"}));
    EXPECT_NE(result.err.find("3 frames written to"), std::string::npos) << result.err;

    Imf::InputFile file((out + "/shot.0003.exr").c_str());
    const Imf::Header& header = file.header();
    EXPECT_EQ(header.dataWindow().max.x + 1, kClipWidth / 4);
    EXPECT_EQ(header.dataWindow().max.y + 1, kClipHeight / 4);
    ASSERT_TRUE(Imf::hasChromaticities(header));
    EXPECT_EQ(Imf::chromaticities(header).white, Imath::V2f(0.32168f, 0.33767f));
    EXPECT_EQ(Imf::chromaticities(header).blue, Imath::V2f(0.0001f, -0.077f));
    const auto text = [&](const char* name) {
        const auto* attribute = header.findTypedAttribute<Imf::StringAttribute>(name);
        return attribute ? attribute->value() : std::string("(missing)");
    };
    EXPECT_EQ(text("File"), clip());
    EXPECT_EQ(text("RED/Decode/VideoDecodeMode"), "DECODE_QUARTER_RES_GOOD");
    EXPECT_EQ(text("R3DSDK/Version"), ROZ_R3DSDK_VERSION);

    const ProgramResult outside = zanread({"export", clip(), out + "/x.#.exr", "--frames", "5-9"});
    EXPECT_EQ(outside.exitCode, 1);
    EXPECT_NE(outside.err.find("whose frames are 1-6"), std::string::npos) << outside.err;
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
    EXPECT_EQ(image.width, kClipWidth / 4);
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
    // Six frames of 32x17 (eighth resolution) as tiles 64x34 under labels
    // of 13 pixels, four columns, two rows, 8 pixels apart.
    const ReadImage sheet = readPng(out + "/sheet.png");
    EXPECT_EQ(sheet.width, 4 * 64 + 5 * 8);
    EXPECT_EQ(sheet.height, 2 * (34 + 13) + 3 * 8);
    EXPECT_EQ(sheet.channels, 3);
    EXPECT_EQ(sheet.bitDepth, 8);
    EXPECT_EQ(listDirectory(out), std::vector<std::string>{"sheet.png"});
    // The chart is not black: the tiles hold a picture.
    std::uint64_t sum = 0;
    for (int y = 8; y < 8 + 34; ++y) {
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
    const ReadImage one = readPng(out + "/exact.png");
    std::map<float, int> greys; // scene value -> code shown
    for (const r3dclip::Patch& patch : r3dclip::chartPatches(kClipWidth, kClipHeight)) {
        if (patch.linear.r != patch.linear.g || patch.linear.g != patch.linear.b) {
            continue;
        }
        const int x = 8 + (patch.x0 + patch.x1) / 4;
        const int y = 8 + (patch.y0 + patch.y1) / 4;
        const std::uint16_t* rgb = &one.samples[(y * one.width + x) * 3];
        EXPECT_NEAR(rgb[0], rgb[1], 2) << patch.name;
        EXPECT_NEAR(rgb[2], rgb[1], 2) << patch.name;
        greys[patch.linear.g] = rgb[1];
        if (patch.linear.g == 1.0f) {
            EXPECT_NEAR(rgb[1], 207, 3) << patch.name;
        }
    }
    EXPECT_GE(greys.size(), 3u);
    for (auto it = greys.begin(); std::next(it) != greys.end(); ++it) {
        EXPECT_LT(it->second, std::next(it)->second) << "scene value " << it->first;
    }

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
        // Half floats are scene-linear although the label names REDlog.
        {"VideoPixelType=PixelType_HalfFloat_RGB_Interleaved", "ImageGammaCurve=ImageGammaREDlog",
         "ImageColorSpace=ImageColorRec2020"},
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
