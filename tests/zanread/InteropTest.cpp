// Every image file zanread writes, read back by a reader we did not write:
// OpenImageIO's command-line tools (Debian's openimageio-tools), which
// `make test-interop` installs and runs this program with. Each format in
// each pixel type it accepts is checked for size, channels, bit depth,
// timecode and frame rate where the format has them, and every sample
// against the frame's own samples (zanread frame --raw) within the format's
// precision.

#include "ImageReadBack.h"
#include "RunProgram.h"
#include "ZanreadProgram.h"

#include <r3dclip/ClipSpec.h>

#include <Imath/half.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace zanread_test;

// An odd picture size at quarter resolution (65x35), so that DPX rows are
// filled out to 32-bit boundaries.
constexpr int kWidth = 260;
constexpr int kHeight = 140;
constexpr int kFrame = 2;
constexpr float kRate = 25;

// The frame's own samples, integer codes or half floats, read from the
// decoder's memory as the pixel type lays it out.
struct PixelType
{
    const char* name;
    int bits; // of the stored codes; 0 for half floats
    int channels;
    // Sample c of pixel x of row y; rowBytes and height as the frame reports.
    std::function<double(const unsigned char* memory, std::size_t rowBytes, int height, int x,
                         int y, int c)>
        sample;
};

// Whether a sample OpenImageIO reads as `read` (a code of `readBits`) holds
// the code `code` of `bits`: the same code, or one widened in any of the
// usual ways (scaled and rounded, shifted, shifted with its top bits
// repeated).
bool holdsCode(double read, int readBits, unsigned code, int bits)
{
    if (readBits == bits) {
        return read == code;
    }
    const unsigned shift = static_cast<unsigned>(readBits - bits);
    const double largest = (1u << bits) - 1, readLargest = (1u << readBits) - 1;
    return read == std::round(code * readLargest / largest) || read == (code << shift) ||
           read == ((code << shift) | (code >> (bits - shift)));
}

template <class T> T load(const unsigned char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

const PixelType kPixelTypes[] = {
    {"PixelType_HalfFloat_RGB_ACES_Int", 0, 3,
     [](const unsigned char* m, std::size_t rb, int, int x, int y, int c) {
         Imath::half h;
         h.setBits(load<std::uint16_t>(m + y * rb + (x * 3 + c) * 2));
         return static_cast<double>(h);
     }},
    {"PixelType_HalfFloat_RGB_Interleaved", 0, 3,
     [](const unsigned char* m, std::size_t rb, int, int x, int y, int c) {
         Imath::half h;
         h.setBits(load<std::uint16_t>(m + y * rb + (x * 3 + c) * 2));
         return static_cast<double>(h);
     }},
    {"PixelType_16Bit_RGB_Interleaved", 16, 3,
     [](const unsigned char* m, std::size_t rb, int, int x, int y, int c) {
         return load<std::uint16_t>(m + y * rb + (x * 3 + c) * 2);
     }},
    {"PixelType_16Bit_RGB_Planar", 16, 3,
     [](const unsigned char* m, std::size_t rb, int h, int x, int y, int c) {
         return load<std::uint16_t>(m + (c * h + y) * rb + x * 2);
     }},
    {"PixelType_12Bit_BGR_Interleaved", 12, 3,
     [](const unsigned char* m, std::size_t rb, int, int x, int y, int c) {
         return load<std::uint16_t>(m + y * rb + (x * 3 + (2 - c)) * 2);
     }},
    {"PixelType_10Bit_DPX_MethodB", 10, 3,
     [](const unsigned char* m, std::size_t rb, int, int x, int y, int c) {
         return load<std::uint32_t>(m + y * rb + x * 4) >> (22 - 10 * c) & 0x3ff;
     }},
    {"PixelType_8Bit_BGRA_Interleaved", 8, 4,
     [](const unsigned char* m, std::size_t rb, int, int x, int y, int c) {
         return m[y * rb + x * 4 + (c == 3 ? 3 : 2 - c)];
     }},
    {"PixelType_8Bit_BGR_Interleaved", 8, 3,
     [](const unsigned char* m, std::size_t rb, int, int x, int y, int c) {
         return m[y * rb + x * 3 + (2 - c)];
     }},
};

// What OpenImageIO says of one file: its first line, its metadata and its
// pixels: the codes it holds them as (uint8 or uint16) or half floats.
struct OiioImage
{
    int width = 0, height = 0, channels = 0;
    std::string type; // "uint10", "half", ...
    std::string format;
    std::map<std::string, std::string> metadata;
    std::vector<double> samples; // top row first, interleaved
};

// A file's first line, "PATH :   W x   H, C channel, TYPE FORMAT", and its path.
std::optional<std::pair<std::string, OiioImage>> headLine(const std::string& line)
{
    const std::size_t channel = line.find(" channel, ");
    if (line.empty() || line[0] == ' ' || channel == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t colon = line.rfind(':', channel);
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    OiioImage image;
    char type[64], format[64];
    if (std::sscanf(line.c_str() + colon + 1, " %d x %d, %d channel, %63s %63s", &image.width,
                    &image.height, &image.channels, type, format) != 5) {
        return std::nullopt;
    }
    image.type = type;
    image.format = format;
    std::string path = line.substr(0, colon);
    path.erase(path.find_last_not_of(' ') + 1);
    return std::make_pair(path, image);
}

// iinfo -v for many files: each file's first line, then "    name: value".
std::map<std::string, OiioImage> parseInfo(const std::string& text)
{
    std::map<std::string, OiioImage> images;
    OiioImage* current = nullptr;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (auto head = headLine(line)) {
            current = &(images[head->first] = head->second);
        } else if (current != nullptr && line.rfind("    ", 0) == 0) {
            const std::size_t colon = line.find(": ");
            if (colon != std::string::npos) {
                current->metadata[line.substr(4, colon - 4)] = line.substr(colon + 2);
            }
        }
    }
    return images;
}

// oiiotool --dumpdata: "    Pixel (x, y): codes (normalised)" for integer
// types, "    Pixel (x, y): values" for floats; the first numbers are kept.
void parsePixels(const std::string& text, std::map<std::string, OiioImage>& images)
{
    OiioImage* current = nullptr;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (auto head = headLine(line)) {
            current = &images[head->first];
            continue;
        }
        const std::size_t pixel = line.find("Pixel (");
        const std::size_t values = line.find("): ", pixel);
        if (current == nullptr || pixel == std::string::npos || values == std::string::npos) {
            continue;
        }
        const std::size_t end = line.find('(', values + 3);
        std::istringstream numbers(line.substr(
            values + 3, end == std::string::npos ? std::string::npos : end - values - 3));
        double value;
        while (numbers >> value) {
            current->samples.push_back(value);
        }
    }
}

struct Written
{
    std::string path;
    const PixelType* pixelType;
    std::string format;      // "exr", "dpx", "tif", "png"
    std::string compression; // EXR only
    std::string expectedType;
    Json frame;                        // zanread frame --json
    std::vector<unsigned char> memory; // --raw
};

class Interop : public ZanreadProgram
{
  protected:
    static void SetUpTestSuite()
    {
        ZanreadProgram::SetUpTestSuite();
        r3dclip::ClipSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.frames = 3;
        spec.fps = kRate;
        spec.lossless = true;
        r3dclip::writeClip(interopClip(), spec);
    }

    static std::string interopClip() { return directory() + "/interop.r3d"; }

    void SetUp() override
    {
        ZanreadProgram::SetUp();
        ASSERT_FALSE(findProgram("iinfo").empty() || findProgram("oiiotool").empty())
            << "OpenImageIO's tools are not installed (make test-interop installs "
               "openimageio-tools)";
    }

    // What OpenImageIO reads of each file: iinfo -v's description and
    // oiiotool --dumpdata's samples.
    static std::map<std::string, OiioImage> readBack(const std::vector<std::string>& paths)
    {
        std::vector<std::string> infoArguments = {"-v"};
        infoArguments.insert(infoArguments.end(), paths.begin(), paths.end());
        const ProgramResult info = runProgram(findProgram("iinfo"), infoArguments);
        EXPECT_EQ(info.exitCode, 0) << info.err;
        std::map<std::string, OiioImage> images = parseInfo(info.out);
        std::vector<std::string> dumpArguments = {"--dumpdata"};
        dumpArguments.insert(dumpArguments.end(), paths.begin(), paths.end());
        const ProgramResult dump = runProgram(findProgram("oiiotool"), dumpArguments);
        EXPECT_EQ(dump.exitCode, 0) << dump.err;
        parsePixels(dump.out, images);
        return images;
    }

    // zanread frame, writing the image and the decoder's memory beside it.
    static Written write(const std::string& out, const PixelType& type, const std::string& format,
                         const std::string& compression = "")
    {
        Written w;
        const std::string stem =
            out + "/" + type.name + (compression.empty() ? "" : "." + compression);
        w.path = stem + "." + format;
        w.pixelType = &type;
        w.format = format;
        w.compression = compression;
        std::vector<std::string> command = {"frame",
                                            interopClip(),
                                            std::to_string(kFrame),
                                            "--json",
                                            "--image",
                                            w.path,
                                            "--raw",
                                            stem + ".bin",
                                            "--set",
                                            "VideoDecodeMode=DECODE_QUARTER_RES_GOOD",
                                            "--set",
                                            std::string("VideoPixelType=") + type.name};
        if (type.bits > 0) {
            command.insert(command.end(), {"--set", "ImageGammaCurve=ImageGammaRec709", "--set",
                                           "ImageColorSpace=ImageColorRec709"});
        }
        if (!compression.empty()) {
            command.insert(command.end(), {"--exr-compression", compression});
        }
        const ProgramResult result = zanread(command);
        EXPECT_EQ(result.exitCode, 0) << w.path << ": " << result.err;
        w.frame = Json::parse(lastLine(result.out));
        w.memory = readBytes(stem + ".bin");
        return w;
    }
};

// RED's SDK dropped the 12-bit pixel type in 8.5.
bool sdkDropped12Bit()
{
    int major = 0, minor = 0;
    std::sscanf(ROZ_R3DSDK_VERSION, "%d.%d", &major, &minor);
    return major > 8 || (major == 8 && minor >= 5);
}

// The bit depth OpenImageIO should find: EXR half floats, DPX the codes'
// own depth, PNG and TIFF 8 bits or else 16.
std::string expectedType(const PixelType& type, const std::string& format)
{
    if (format == "exr") {
        return "half";
    }
    if (format == "dpx") {
        return "uint" + std::to_string(type.bits);
    }
    return type.bits == 8 ? "uint8" : "uint16";
}

TEST_F(Interop, EveryFormatInEveryPixelTypeItTakesReadsBackInOpenImageIo)
{

    const std::string out = freshDirectory("interop");
    std::vector<Written> files;
    for (const PixelType& type : kPixelTypes) {
        if (std::string(type.name) == "PixelType_12Bit_BGR_Interleaved" && sdkDropped12Bit()) {
            continue;
        }
        const std::vector<std::string> formats =
            type.bits == 0 ? std::vector<std::string>{"exr"}
                           : std::vector<std::string>{"dpx", "tif", "png"};
        for (const std::string& format : formats) {
            files.push_back(write(out, type, format));
        }
    }
    // Every compression, on the pixel type that decodes in the chosen space.
    for (const char* compression :
         {"none", "rle", "zips", "zip", "piz", "pxr24", "b44", "b44a", "dwaa", "dwab"}) {
        files.push_back(write(out, kPixelTypes[1], "exr", compression));
    }

    std::vector<std::string> paths;
    for (const Written& w : files) {
        paths.push_back(w.path);
    }
    std::map<std::string, OiioImage> images = readBack(paths);

    for (const Written& w : files) {
        SCOPED_TRACE(w.path);
        ASSERT_EQ(images.count(w.path), 1u) << "OpenImageIO did not read it";
        const OiioImage& image = images[w.path];
        const PixelType& type = *w.pixelType;
        const int width = w.frame["width"], height = w.frame["height"];
        EXPECT_EQ(width, kWidth / 4);
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        EXPECT_EQ(image.channels, type.channels);
        const std::string fileType = expectedType(type, w.format);
        EXPECT_EQ(image.type, fileType);

        const auto metadata = [&](const char* name) {
            const auto found = image.metadata.find(name);
            return found == image.metadata.end() ? std::string("(none)") : found->second;
        };
        const std::string timecode = w.frame["attributes"]["RED/frame/frame_absolute_timecode"];
        EXPECT_EQ(timecode, "01:00:00:01");
        if (w.format == "exr" || w.format == "dpx") {
            EXPECT_EQ(metadata("smpte:TimeCode"), timecode);
        } else {
            EXPECT_EQ(metadata("smpte:TimeCode"), "(none)");
        }
        if (w.format == "exr") {
            EXPECT_EQ(metadata("framesPerSecond"), "25/1 (25)");
            EXPECT_EQ(metadata("compression"),
                      "\"" + (w.compression.empty() ? std::string("zip") : w.compression) + "\"");
        }
        if (w.format == "tif") {
            // The alpha channel is marked as straight alpha (EXTRASAMPLES).
            EXPECT_EQ(metadata("tiff:UnassociatedAlpha"), type.channels == 4 ? "1" : "(none)");
        }
        if (w.format == "dpx") {
            EXPECT_EQ(metadata("dpx:FrameRate"), "25");
            EXPECT_EQ(metadata("dpx:Transfer"), "\"ITU-R 709-4\"");
            EXPECT_EQ(metadata("dpx:Colorimetric"), "\"ITU-R 709-4\"");
            EXPECT_EQ(metadata("dpx:Packing"),
                      type.bits == 10 || type.bits == 12 ? "\"Filled, method A\"" : "\"Packed\"");
            EXPECT_EQ(metadata("dpx:SourceImageFileName"), "\"interop.r3d\"");
        }

        // Every sample, against the decoder's own: integer codes exactly
        // (as any usual widening of them), half floats exactly unless the
        // compression is lossy.
        ASSERT_EQ(image.samples.size(), static_cast<std::size_t>(width) * height * type.channels);
        const std::size_t rowBytes = w.frame["rowBytes"];
        const bool lossy = w.compression == "b44" || w.compression == "b44a" ||
                           w.compression == "dwaa" || w.compression == "dwab";
        // OpenImageIO holds 10- and 12-bit codes as 16-bit ones.
        const int readBits = type.bits == 0 ? 0 : fileType == "uint8" ? 8 : 16;
        double worst = 0, total = 0, sum = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < type.channels; ++c) {
                    const double expected = type.sample(w.memory.data(), rowBytes, height, x, y, c);
                    const double read = image.samples[(y * width + x) * type.channels + c];
                    if (type.bits > 0) {
                        ASSERT_TRUE(
                            holdsCode(read, readBits, static_cast<unsigned>(expected), type.bits))
                            << read << " for " << expected << ", channel " << c << " at " << x
                            << "," << y;
                        continue;
                    }
                    const double error = std::abs(read - expected);
                    worst = std::max(worst, error);
                    total += error;
                    sum += std::abs(expected);
                    if (!lossy) {
                        // Printed to nine digits, which name one half float.
                        const double asHalf = Imath::half(static_cast<float>(read));
                        ASSERT_EQ(asHalf, expected) << "channel " << c << " at " << x << "," << y;
                    }
                }
            }
        }
        if (lossy) {
            // Lossy methods: near on average. Single samples may be far off:
            // B44 codes 4x4 blocks on one scale, and OpenEXR's own read-back
            // of a block that spans the chart's highlight edge is off by 5
            // of 21.
            EXPECT_LT(total / sum, 0.03) << "worst " << worst;
        }
    }
}

// The timecode zanread takes from RED's items, as OpenImageIO reads it back:
// the preferred kind, drop-frame at 29.97 (DPX keeps the ';'), and at 60 fps
// the half-rate count, DPX marking the second frame of each pair as field 2.
TEST_F(Interop, TimecodesFromRedsItemsReadBackInOpenImageIo)
{
    const std::string iinfo = findProgram("iinfo");
    ASSERT_FALSE(iinfo.empty())
        << "OpenImageIO's tools are not installed (make test-interop installs openimageio-tools)";
    const struct
    {
        const char* name;
        float fps;
        const char* preference;
        const char* edge;
        const char* absolute;
        std::vector<const char*> timecodes; // RED's, of frames 1-3
        std::vector<const char*> fields;    // dpx:FieldNumber, "(none)" when unset
    } clips[] = {
        {"edge-2997",
         29.97f,
         "0",
         "00:00:59;28",
         "13:00:00;00",
         {"00:00:59;28", "00:00:59;29", "00:01:00;02"},
         {"(none)", "(none)", "(none)"}},
        {"absolute-24",
         24,
         "1",
         "10:00:00:00",
         "14:32:07:23",
         {"14:32:07:23", "14:32:08:00", "14:32:08:01"},
         {"(none)", "(none)", "(none)"}},
        {"edge-60",
         60,
         "0",
         "01:00:00:29",
         "13:00:00:00",
         {"01:00:00:29", "01.00.00.29", "01:00:01:00"},
         {"1", "2", "1"}},
    };
    const std::string out = freshDirectory("interop-timecode");
    std::vector<std::string> paths;
    for (const auto& c : clips) {
        r3dclip::ClipSpec spec;
        spec.width = 64;
        spec.height = 36;
        spec.frames = 3;
        spec.fps = c.fps;
        spec.edgeTimecode = c.edge;
        spec.absoluteTimecode = c.absolute;
        spec.meta = {{"user_timecode_preference", c.preference}};
        const std::string clip = out + "/" + c.name + ".r3d";
        r3dclip::writeClip(clip, spec);
        for (const char* format : {"exr", "dpx"}) {
            const std::string pattern = out + "/" + c.name + ".#." + format;
            std::vector<std::string> command = {"export", clip, pattern};
            if (std::string(format) == "dpx") {
                command.insert(command.end(),
                               {"--set", "VideoPixelType=PixelType_10Bit_DPX_MethodB"});
            }
            const ProgramResult result = zanread(command);
            ASSERT_EQ(result.exitCode, 0) << result.err;
            for (int n = 1; n <= 3; ++n) {
                paths.push_back(out + "/" + c.name + "." + std::to_string(n) + "." + format);
            }
        }
    }
    std::vector<std::string> arguments = {"-v"};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    const ProgramResult info = runProgram(iinfo, arguments);
    ASSERT_EQ(info.exitCode, 0) << info.err;
    std::map<std::string, OiioImage> images = parseInfo(info.out);

    for (const auto& c : clips) {
        for (int n = 1; n <= 3; ++n) {
            const std::string red = c.timecodes[n - 1];
            std::string digits = red;
            digits[2] = digits[5] = digits[8] = ':';
            for (const char* format : {"exr", "dpx"}) {
                const std::string path =
                    out + "/" + c.name + "." + std::to_string(n) + "." + format;
                SCOPED_TRACE(path);
                ASSERT_EQ(images.count(path), 1u) << "OpenImageIO did not read it";
                const auto& metadata = images[path].metadata;
                const auto value = [&](const char* name) {
                    const auto found = metadata.find(name);
                    return found == metadata.end() ? std::string("(none)") : found->second;
                };
                EXPECT_EQ(value("smpte:TimeCode"), digits);
                if (std::string(format) == "dpx") {
                    std::string dpxText = digits;
                    dpxText[8] = red[8] == ';' ? ';' : ':';
                    EXPECT_EQ(value("dpx:TimeCode"), "\"" + dpxText + "\"");
                    EXPECT_EQ(value("dpx:FieldNumber"), c.fields[n - 1]);
                }
            }
        }
    }
}

// A DPX header's texts are fixed fields that readers take as C strings: a
// camera's item longer than its field is cut so that the field still ends
// within it, and before a character the cut would split. A camera model of
// 32 bytes or more once ran into the serial number, and that into the
// binary fields after it.
TEST_F(Interop, DpxTextsLongerThanTheirFieldsEndWithinThem)
{
    const std::string out = freshDirectory("interop-dpx-texts");
    const std::string model = "RED DSMC2 MONSTRO 8K VV HELIUM 8K S35";
    const std::string serial = "RZ1-004217-0001-0002-0003-0004-0005";
    // A two-byte character across the project field's 199th and 200th bytes.
    const std::string project = std::string(198, 'P') + "\xc3\xbc" + "after";
    r3dclip::ClipSpec spec;
    spec.width = 64;
    spec.height = 36;
    spec.frames = 1;
    spec.meta = {{"camera_model", model},
                 {"camera_pin", serial},
                 {"user_production_name", project},
                 {"reel_id", std::string(120, 'R')}};
    const std::string clip = out + "/long.r3d";
    r3dclip::writeClip(clip, spec);
    const std::string path = out + "/long.dpx";
    const ProgramResult result = zanread({"frame", clip, "1", "--image", path});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const std::map<std::string, OiioImage> images = readBack({path});
    ASSERT_EQ(images.count(path), 1u) << "OpenImageIO did not read it";
    const auto& metadata = images.at(path).metadata;
    EXPECT_EQ(metadata.at("dpx:InputDevice"), "\"" + model.substr(0, 31) + "\"");
    EXPECT_EQ(metadata.at("dpx:InputDeviceSerialNumber"), "\"" + serial.substr(0, 31) + "\"");
    EXPECT_EQ(metadata.at("DocumentName"), "\"" + project.substr(0, 198) + "\"");
    EXPECT_EQ(metadata.at("dpx:SlateInfo"), "\"reel " + std::string(94, 'R') + "\"");
}

// JPEG stills: 8-bit sRGB at the quality asked for, their samples the
// frame's own 8-bit sRGB decode (zanread frame --raw) within what the
// lossy coding takes.
TEST_F(Interop, JpegReadsBackAsTheFramesSrgbPicture)
{
    const std::string out = freshDirectory("interop-jpeg");
    const std::string path = out + "/f.jpg";
    const ProgramResult result = zanread({"frame", interopClip(), "2", "--json", "--image", path,
                                          "--raw", out + "/f.bin", "--jpeg-quality", "95"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json frame = Json::parse(lastLine(result.out));
    EXPECT_EQ(frame["attributes"]["RED/Decode/VideoPixelType"], "PixelType_8Bit_BGR_Interleaved");
    EXPECT_EQ(frame["attributes"]["RED/Decode/ImageGammaCurve"], "ImageGammaSRGB");
    EXPECT_EQ(frame["attributes"]["RED/Decode/ImageColorSpace"], "ImageColorSRGB");
    const std::vector<unsigned char> raw = readBytes(out + "/f.bin");

    std::map<std::string, OiioImage> images = readBack({path});
    const OiioImage& image = images[path];
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
    EXPECT_EQ(image.type, "uint8");
    EXPECT_EQ(image.format, "jpeg");
    EXPECT_EQ(image.metadata.at("oiio:ColorSpace"), "\"sRGB\"");
    ASSERT_EQ(image.samples.size(), raw.size());
    double total = 0;
    for (std::size_t i = 0; i < raw.size(); i += 3) {
        for (int c = 0; c < 3; ++c) { // the decoder's memory is blue first
            total += std::abs(image.samples[i + c] - raw[i + 2 - c]);
        }
    }
    EXPECT_LT(total / raw.size(), 2.0) << "mean difference in codes";
}

// Resized frames read back at the size asked for, in the pixel type's own
// depth, with the picture kept: OpenImageIO's own resize of the full-size
// file (oiiotool --resize) gives the same samples.
TEST_F(Interop, ResizedFramesReadBackInOpenImageIo)
{
    const std::string oiiotool = findProgram("oiiotool");
    const std::string out = freshDirectory("interop-resized");
    struct Case
    {
        const char* format;
        const char* type; // in OpenImageIO's words
    };
    for (const Case& c : {Case{"dpx", "uint10"}, Case{"png", "uint16"}, Case{"exr", "half"},
                          Case{"jpg", "uint8"}}) {
        SCOPED_TRACE(c.format);
        const std::string full = out + "/full." + c.format;
        const std::string small = out + "/small." + c.format;
        const std::string theirs = out + "/theirs." + c.format;
        ASSERT_EQ(zanread({"frame", interopClip(), "2", "--image", full}).exitCode, 0);
        // Decoded at full size as the reference is: on its own, a smaller
        // output decodes at a smaller mode.
        const ProgramResult resized =
            zanread({"frame", interopClip(), "2", "--image", small, "--width", "97", "--set",
                     "VideoDecodeMode=DECODE_FULL_RES_PREMIUM"});
        ASSERT_EQ(resized.exitCode, 0) << resized.err;
        ASSERT_EQ(runProgram(oiiotool, {full, "--resize", "97x52", "-o", theirs}).exitCode, 0);

        std::map<std::string, OiioImage> images = readBack({small, theirs});
        const OiioImage& ours = images[small];
        const OiioImage& reference = images[theirs];
        EXPECT_EQ(ours.width, 97);
        EXPECT_EQ(ours.height, 52); // 260x140 in proportion
        EXPECT_EQ(ours.type, c.type);
        ASSERT_EQ(ours.samples.size(), reference.samples.size());
        ASSERT_FALSE(ours.samples.empty());
        double worst = 0, total = 0;
        for (std::size_t i = 0; i < ours.samples.size(); ++i) {
            const double difference = std::abs(ours.samples[i] - reference.samples[i]);
            worst = std::max(worst, difference);
            total += difference;
        }
        if (c.format == std::string("jpg")) {
            // Each side coded the resized picture anew (oiiotool with 4:2:0
            // chroma): alike on average.
            EXPECT_LT(total / ours.samples.size(), 4.0) << "mean difference in codes";
        } else {
            // Integer codes may round apart by a code or two, written once more.
            EXPECT_LE(worst, std::string(c.type) == "half" ? 0.01 : 3) << "worst difference";
        }
    }
}

} // namespace
