// Image files written from frame buffers shaped as the reader shapes them,
// read back with the same libraries.

#include "ImageFile.h"
#include "ImageReadBack.h"

#include <ZanFB/ColorSpace.h>
#include <ZanFB/FrameBuffer.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfTimeCode.h>

#include <Imath/half.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using FB = ZanFB::FrameBuffer;
using namespace zanread_test;

// An odd width, so that every layout's rows are padded.
constexpr int kWidth = 5;
// Three rows let a wrong row step show up, since row 0 alone reads the same under any step.
constexpr int kHeight = 3;

// A distinct value for each channel (0 R, 1 G, 2 B, 3 A) of each pixel,
// below 2^bits.
unsigned sampleValue(int channel, int x, int y, int bits)
{
    const unsigned v = static_cast<unsigned>(x * 37 + y * 101 + channel * 53 + 7);
    // Unsigned arithmetic wraps modulo 2^32, and the shift drops the product's low bits before the
    // mask applies. For channel 0 at 0,0, v is 7 and the product wraps to 1401181143; shifted by 7
    // that is 10946727, which leaves 167 at 8 or 10 bits and 2215 at 12 or 16. makeFrame and the
    // checks both call this, so they agree only when they pass the same channel numbering and
    // depth.
    return (v * 2654435761u >> 7) & ((1u << bits) - 1);
}

// Writes the value in the host's byte order through memcpy, so the address needs no alignment. It
// writes as many bytes as T has: callers convert to the exact sample type first, or a wider value
// would run into the next sample.
template <class T> void store(unsigned char* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

// One way a frame can lie in memory. The packed 10-bit layout has a single channel name for its
// whole word, so code that needs the number of colours tests channels.size() == 4 and takes
// anything else as three.
struct Layout
{
    const char* name;
    std::vector<std::string> channels; // memory order
    FB::DataType type;
    bool planar;
    // Can be less than the type holds: 12-bit samples sit in the low bits of a USHORT.
    int bits;              // of the stored values
    const char* pixelType; // the decode's pixel-type attribute
};

// Tests also pick rows by index: 0 for 8-bit with alpha, 3 for 16-bit RGB and 5 for the packed
// words. A new row belongs at the end, or those indexes must change with it.
const Layout kIntegerLayouts[] = {
    {"BGRA 8-bit", {"B", "G", "R", "A"}, FB::UCHAR, false, 8, "PixelType_8Bit_BGRA_Interleaved"},
    {"BGR 8-bit", {"B", "G", "R"}, FB::UCHAR, false, 8, "PixelType_8Bit_BGR_Interleaved"},
    {"BGR 12-bit", {"B", "G", "R"}, FB::USHORT, false, 12, "PixelType_12Bit_BGR_Interleaved"},
    {"RGB 16-bit", {"R", "G", "B"}, FB::USHORT, false, 16, "PixelType_16Bit_RGB_Interleaved"},
    {"RGB 16-bit planar", {"R", "G", "B"}, FB::USHORT, true, 16, "PixelType_16Bit_RGB_Planar"},
    {"DPX 10-bit", {"RGB"}, FB::PACKED_10BIT, false, 10, "PixelType_10Bit_DPX_MethodB"},
};

// Maps a name to sampleValue's channel number, so that frames and files can be compared by colour
// whatever the memory order. Any other name counts as alpha, even "RGB", which makeFrame deals
// with before it would get here.
int channelIndex(const std::string& name)
{
    return name == "R" ? 0 : name == "G" ? 1 : name == "B" ? 2 : 3;
}

// Builds a frame in which a given colour of a given pixel has the same value in all layouts of
// equal depth; only its place in memory differs. No primaries, curve or timecode are set, so tests
// that need them add them afterwards.
std::unique_ptr<FB> makeFrame(const Layout& layout)
{
    auto frame = std::make_unique<FB>();
    if (layout.planar) {
        frame->restructurePlanar(kWidth, kHeight, {1, 1, 1}, {1, 1, 1}, layout.channels,
                                 layout.type, FB::TOPLEFT, 1);
    } else {
        // Padded rows, which a host may ask for: the writers follow rowBytes.
        frame->restructure(kWidth, kHeight, 0, static_cast<int>(layout.channels.size()),
                           layout.type, nullptr, &layout.channels, FB::TOPLEFT, true, 0, 5, nullptr,
                           true);
    }
    std::memset(frame->pixels(), 0xab, frame->pixelBytes()); // padding must not be read
    const std::size_t sampleBytes = FB::bytesPerSample(layout.type);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (layout.type == FB::PACKED_10BIT) {
                // R takes bits 22 to 31, G 12 to 21 and B 2 to 11, which leaves the low two bits
                // zero. readDpx takes the word apart with the same three shifts.
                const std::uint32_t word = sampleValue(0, x, y, 10) << 22 |
                                           sampleValue(1, x, y, 10) << 12 |
                                           sampleValue(2, x, y, 10) << 2;
                store(frame->pixels() + y * frame->rowBytes() + x * 4, word);
                continue;
            }
            for (std::size_t c = 0; c < layout.channels.size(); ++c) {
                const unsigned value =
                    sampleValue(channelIndex(layout.channels[c]), x, y, layout.bits);
                // Rows step by rowBytes in both cases, which skips the padding. A planar sample is
                // found in its own plane by x alone; an interleaved one also needs its place
                // within the pixel: red (c = 2) of pixel 1 in BGRA 8-bit is at byte (1 * 4 + 2) *
                // 1 = 6 of its row.
                unsigned char* at = layout.planar
                                        ? frame->plane(static_cast<int>(c)) +
                                              y * frame->rowBytes() + x * sampleBytes
                                        : frame->pixels() + y * frame->rowBytes() +
                                              (x * layout.channels.size() + c) * sampleBytes;
                if (layout.type == FB::UCHAR) {
                    *at = static_cast<unsigned char>(value);
                } else {
                    store(at, static_cast<std::uint16_t>(value));
                }
            }
        }
    }
    // USHORT frames have the same data type at 12 and 16 bits, so this attribute is what tells the
    // depths apart. The PNG text test expects the two attributes in the order set here.
    frame->attribute<std::string>("RED/Decode/VideoPixelType") = layout.pixelType;
    frame->attribute<std::string>("File") = "clip.r3d";
    return frame;
}

// The sample a file should hold: 8-bit values as they are, others widened
// to 16 bits by repeating their top bits.
unsigned expectedSample(const Layout& layout, int channel, int x, int y)
{
    const unsigned v = sampleValue(channel, x, y, layout.bits);
    switch (layout.bits) {
    case 8:
        return v;
    case 10:
        // The top bits fill the gap at the bottom, so full scale stays full scale: 1023 becomes
        // 65472 | 63 = 65535, and 167 becomes 10688 | 10 = 10698.
        return v << 6 | v >> 4;
    case 12:
        // Here 4095 becomes 65520 | 15 = 65535, and 2215 becomes 35440 | 8 = 35448.
        return v << 4 | v >> 8;
    default:
        return v;
    }
}

// Compares the files sample by sample, with c counting channels in file order: R, G, B and then A.
// A writer that copied BGR memory straight through would fail.
TEST(ImageFile, IntegerLayoutsComeOutAsRgbInPngAndTiff)
{
    const std::string directory = freshDirectory("integer-layouts");
    const struct
    {
        const char* extension;
        ReadImage (*read)(const std::string&);
    } formats[] = {{".png", readPng}, {".tif", readTiff}};

    for (const Layout& layout : kIntegerLayouts) {
        const auto frame = makeFrame(layout);
        const bool alpha = layout.channels.size() == 4;
        for (const auto& format : formats) {
            SCOPED_TRACE(std::string(layout.name) + " as " + format.extension);
            // Later layouts write over the files of earlier ones, so writeImage has to replace an
            // existing file, even one of another depth or channel count.
            const std::string path = directory + "/frame" + format.extension;
            zanread::writeImage(*frame, path);
            const ReadImage image = format.read(path);
            // These four checks end the test on a mismatch, before the values are used to index
            // the samples.
            ASSERT_EQ(image.width, kWidth);
            ASSERT_EQ(image.height, kHeight);
            ASSERT_EQ(image.channels, alpha ? 4 : 3);
            // Anything deeper than 8 bits is stored as 16, hence the widening in expectedSample.
            ASSERT_EQ(image.bitDepth, layout.bits == 8 ? 8 : 16);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    for (int c = 0; c < image.channels; ++c) {
                        // The readers return rows without padding, so the step between rows is
                        // kWidth pixels and not rowBytes.
                        ASSERT_EQ(image.samples[(y * kWidth + x) * image.channels + c],
                                  expectedSample(layout, c, x, y))
                            << "channel " << c << " at " << x << "," << y;
                    }
                }
            }
        }
    }
    // All layouts went to the same two names, so a further entry would be something the writer
    // left behind.
    EXPECT_EQ(listDirectory(directory), (std::vector<std::string>{"frame.png", "frame.tif"}));
}

// Compares the complete list of text chunks in order, so an entry the writer added by itself would
// fail just as a missing one does.
TEST(ImageFile, PngCarriesTheFrameAttributesAsText)
{
    const std::string directory = freshDirectory("png-text");
    const auto frame = makeFrame(kIntegerLayouts[3]);
    zanread::writeImage(*frame, directory + "/frame.png");
    const ReadImage image = readPng(directory + "/frame.png");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"RED/Decode/VideoPixelType", "PixelType_16Bit_RGB_Interleaved"}, {"File", "clip.r3d"}};
    EXPECT_EQ(image.text, expected);
}

// Each case writes a 16-bit RGB frame with one curve name and P3 primaries, then checks which
// colour chunks came out. The second loop covers the sRGB curve, whose result depends on the
// primaries.
TEST(ImageFile, PngTagsTheDisplayEncodingsItsChunksDescribe)
{
    const std::string directory = freshDirectory("png-colour");
    // White comes first, then red, green and blue, each as x and y: the order of setPrimaries
    // below and of the values readPng returns.
    const double dciP3[] = {0.314, 0.351, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
    const struct
    {
        const char* gamma; // "RED/Decode/ImageGammaCurve"
        double gAMA;       // 0: no gAMA and no cHRM
    } cases[] = {
        // sRGB's chunk also says Rec.709's primaries: on others, its curve
        // is the chunk's own 2.2 gamma with the primaries.
        {"ImageGammaSRGB", 1 / 2.2},
        {"ImageGammaBT1886", 1 / 2.4},
        {"ImageGamma2_2", 1 / 2.2},
        {"ImageGamma2_6", 1 / 2.6},
        // No chunk says HLG, PQ or a log: the file leaves its encoding unspecified.
        {"ImageGammaHybridLogGamma", 0},
        {"ImageGammaHDR2084", 0},
        {"ImageGammaLog3G10", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gamma);
        auto frame = makeFrame(kIntegerLayouts[3]);
        frame->attribute<std::string>("RED/Decode/ImageGammaCurve") = c.gamma;
        frame->setPrimaries(0.314f, 0.351f, 0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f);
        zanread::writeImage(*frame, directory + "/frame.png");
        const ReadImage image = readPng(directory + "/frame.png");
        EXPECT_FALSE(image.srgb);
        // readPng reports 0 for a file without gAMA, so one check covers both kinds of case. The
        // tolerance allows for rounding: 1 / 2.2 is stored as 45455 and reads back as 0.45455, off
        // by about 0.0000045.
        EXPECT_NEAR(image.gamma, c.gAMA, 1e-5); // gAMA holds 1/100000ths
        // Has to stop the test on a mismatch, since the loop below indexes dciP3 by the number of
        // values read.
        ASSERT_EQ(image.chromaticities.size(), c.gAMA > 0 ? 8u : 0u);
        for (std::size_t i = 0; i < image.chromaticities.size(); ++i) {
            EXPECT_NEAR(image.chromaticities[i], dciP3[i], 1e-5) << i;
        }
    }

    // On Rec.709's primaries, or none known, the sRGB curve is sRGB.
    for (const bool rec709 : {true, false}) {
        // makeFrame sets no primaries, so the second round tests a frame that has none.
        auto frame = makeFrame(kIntegerLayouts[3]);
        frame->attribute<std::string>("RED/Decode/ImageGammaCurve") = "ImageGammaSRGB";
        if (rec709) {
            frame->setPrimaries(0.3127f, 0.329f, 0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f);
        }
        zanread::writeImage(*frame, directory + "/frame.png");
        EXPECT_TRUE(readPng(directory + "/frame.png").srgb) << rec709;
    }
}

// Writes one half-float frame with default settings and opens it with OpenEXR directly. The exact
// pixel comparison needs a lossless compression; the default is zip, which the compression test
// checks.
TEST(ImageFile, ExrHoldsHalfPixelsChromaticitiesAndAttributes)
{
    const std::string directory = freshDirectory("exr");
    FB frame;
    const std::vector<std::string> names = {"R", "G", "B"};
    frame.restructure(kWidth, kHeight, 0, 3, FB::HALF, nullptr, &names, FB::TOPLEFT, true, 0, 10,
                      nullptr, true);
    // Tight rows would take 5 * 6 = 30 bytes. Without padding, a writer that ignored rowBytes
    // would pass unnoticed.
    ASSERT_GT(frame.rowBytes(), static_cast<std::size_t>(kWidth) * 6) << "rows should be padded";
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                // The values are quarter steps between -1 and 4, which a half holds exactly, so
                // the comparison at the end can ask for equality.
                const Imath::half value(0.25f * x + 1.5f * y - 0.5f * c);
                store(frame.pixels() + y * frame.rowBytes() + (x * 3 + c) * 2, value.bits());
            }
        }
    }
    frame.setPrimaries(0.32168f, 0.33767f, 0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f);
    frame.attribute<std::string>("File") = "shots/a.r3d";
    frame.attribute<std::string>("RED/Decode/VideoDecodeMode") = "DECODE_QUARTER_RES_GOOD";
    frame.attribute<std::string>("channels") = "not the channel list"; // a name EXR reserves

    const std::string path = directory + "/frame.exr";
    zanread::writeImage(frame, path);

    Imf::InputFile file(path.c_str());
    const Imf::Header& header = file.header();
    ASSERT_TRUE(Imf::hasChromaticities(header));
    const Imf::Chromaticities& c = Imf::chromaticities(header);
    // EXR stores chromaticities as floats, so no tolerance is needed here, unlike in the PNG test.
    EXPECT_EQ(c.white, Imath::V2f(0.32168f, 0.33767f));
    EXPECT_EQ(c.red, Imath::V2f(0.7347f, 0.2653f));
    EXPECT_EQ(c.green, Imath::V2f(0.0f, 1.0f));
    EXPECT_EQ(c.blue, Imath::V2f(0.0001f, -0.077f));
    // The lookup gives null when the name is missing or the attribute has another type, hence the
    // check before value() is read.
    const auto* file_ = header.findTypedAttribute<Imf::StringAttribute>("File");
    ASSERT_NE(file_, nullptr);
    EXPECT_EQ(file_->value(), "shots/a.r3d");
    const auto* mode =
        header.findTypedAttribute<Imf::StringAttribute>("RED/Decode/VideoDecodeMode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->value(), "DECODE_QUARTER_RES_GOOD");
    // Holds only if the string attribute named "channels" did not take the place of the real
    // channel list.
    EXPECT_NE(header.channels().findChannel("R"), nullptr);

    std::vector<Imath::half> pixels(kWidth * kHeight * 3);
    Imf::FrameBuffer slices;
    for (int ch = 0; ch < 3; ++ch) {
        // OpenEXR finds a sample at base + x * 6 + y * 30 bytes, and starting each slice one half
        // further on interleaves the channels. G at x = 1, y = 2 lands on element 1 + 3 + 30 = 34,
        // the same as (2 * 5 + 1) * 3 + 1 below.
        slices.insert(names[ch],
                      Imf::Slice(Imf::HALF, reinterpret_cast<char*>(&pixels[ch]), 6, 6 * kWidth));
    }
    // The slices must be set before reading. readPixels takes its first and last row inclusive.
    file.setFrameBuffer(slices);
    file.readPixels(0, kHeight - 1);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_EQ(static_cast<float>(pixels[(y * kWidth + x) * 3 + ch]),
                          0.25f * x + 1.5f * y - 0.5f * ch);
            }
        }
    }
}

// DPX keeps 10- and 12-bit samples at their own depth, so they are compared with sampleValue
// itself and not with the widened values PNG and TIFF hold.
TEST(ImageFile, DpxHoldsEveryIntegerLayoutAtItsOwnDepth)
{
    const std::string directory = freshDirectory("dpx-layouts");
    for (const Layout& layout : kIntegerLayouts) {
        SCOPED_TRACE(layout.name);
        const auto frame = makeFrame(layout);
        const std::string path = directory + "/frame.dpx";
        zanread::writeImage(*frame, path);
        const DpxImage image = readDpx(path);
        const int channels = layout.channels.size() == 4 ? 4 : 3;
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        ASSERT_EQ(image.channels, channels);
        ASSERT_EQ(image.bitDepth, layout.bits);
        EXPECT_EQ(image.fields.descriptor, channels == 4 ? 51 : 50);
        // 10- and 12-bit samples fill 32-bit words (method A), the others
        // are packed; rows start on 32-bit boundaries.
        EXPECT_EQ(image.fields.packing, layout.bits == 10 || layout.bits == 12 ? 1 : 0);
        // Bytes of a row before padding: 20 for the packed words, 5 * 3 * 2 = 30 at 12 and 16
        // bits, and at 8 bits 15 for BGR and 20 for BGRA.
        const std::size_t row =
            layout.bits == 10 ? kWidth * 4 : kWidth * channels * (layout.bits == 8 ? 1 : 2);
        // The outer remainder turns 4 into 0 for rows that already end on a boundary: 30 bytes
        // need 2 more, 15 need 1 and 20 need none.
        EXPECT_EQ(image.fields.endOfLinePadding, (4 - row % 4) % 4);
        EXPECT_EQ(image.fields.fileSize, readBytes(path).size());
        // Works the size out from the layout, so that header and file cannot agree on a wrong one:
        // 2048 + 3 * (30 + 2) = 2144 for 16-bit RGB.
        EXPECT_EQ(image.fields.fileSize, 2048 + kHeight * (row + image.fields.endOfLinePadding));
        EXPECT_EQ(image.fields.highCode, (1u << layout.bits) - 1);
        // The longest of these names has 31 characters and the field has 32 bytes, so each comes
        // back whole.
        EXPECT_EQ(image.fields.description, layout.pixelType);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                for (int c = 0; c < channels; ++c) {
                    ASSERT_EQ(image.samples[(y * kWidth + x) * channels + c],
                              sampleValue(c, x, y, layout.bits))
                        << "channel " << c << " at " << x << "," << y;
                }
            }
        }
    }
    EXPECT_EQ(listDirectory(directory), std::vector<std::string>{"frame.dpx"});
}

// Runs in three parts: the codes for curve and primaries, then the text, timecode and rate fields
// of one well-filled frame, then the field number at a rate where frames pair up.
TEST(ImageFile, DpxHeaderSaysWhatTheFrameIs)
{
    const std::string directory = freshDirectory("dpx-header");
    const struct
    {
        const char* gamma;      // "RED/Decode/ImageGammaCurve", or none
        const char* colorSpace; // "RED/Decode/ImageColorSpace", or none
        // The ZanFB labels are returned by functions, so the table holds function pointers. A row
        // sets both or neither, because the code below tests only hostTransfer before it calls the
        // two.
        const std::string& (*hostTransfer)();
        const std::string& (*hostPrimaries)();
        int transfer, colorimetric;
        // Reference codes on the frame's own 10-bit scale: the full range 0 to 1023, except for
        // REDlogFilm with its 95 and 685.
        std::uint32_t low, high;
    } cases[] = {
        {"ImageGammaRec709", "ImageColorRec709", nullptr, nullptr, 6, 6, 0, 1023},
        {"ImageGammaREDlogFilm", "ImageColorREDWideGamutRGB", nullptr, nullptr, 3, 0, 95, 685},
        {"ImageGammaLinear", "ImageColorSRGB", nullptr, nullptr, 2, 6, 0, 1023},
        {"ImageGammaLog3G10", "ImageColorRec2020", nullptr, nullptr, 0, 0, 0, 1023},
        {"ImageGammaSRGB", "ImageColorREDspace", nullptr, nullptr, 0, 0, 0, 1023},
        // SMPTE 268M has no code for HLG, a pure power or the P3 and ProPhoto spaces.
        {"ImageGammaHybridLogGamma", "ImageColorDCIP3D65", nullptr, nullptr, 0, 0, 0, 1023},
        {"ImageGamma2_6", "ImageColorProPhotoRGB", nullptr, nullptr, 0, 0, 0, 1023},
        // Without the decode's own names, the host's labels.
        {nullptr, nullptr, ZanFB::ColorSpace::Rec709, ZanFB::ColorSpace::sRGB, 6, 6, 0, 1023},
        {nullptr, nullptr, ZanFB::ColorSpace::RedLog, ZanFB::ColorSpace::Rec2020, 0, 0, 0, 1023},
        {nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 1023},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gamma ? c.gamma : "host labels"));
        auto frame = makeFrame(kIntegerLayouts[5]); // the SDK's 10-bit DPX pixels
        // makeFrame sets neither name, so rows without a gamma leave the writer only the host's
        // labels, and in the last row nothing at all.
        if (c.gamma) {
            frame->attribute<std::string>("RED/Decode/ImageGammaCurve") = c.gamma;
            frame->attribute<std::string>("RED/Decode/ImageColorSpace") = c.colorSpace;
        }
        if (c.hostTransfer) {
            frame->setTransferFunction(c.hostTransfer());
            frame->setPrimaryColorSpace(c.hostPrimaries());
        }
        const std::string path = directory + "/codes.dpx";
        zanread::writeImage(*frame, path);
        const DpxFields fields = readDpx(path).fields;
        EXPECT_EQ(fields.transfer, c.transfer);
        EXPECT_EQ(fields.colorimetric, c.colorimetric);
        EXPECT_EQ(fields.lowCode, c.low);
        EXPECT_EQ(fields.highCode, c.high);
        EXPECT_EQ(fields.timecode, 0xffffffffu); // no timecode: none written
        // Field number and rate stay at all ones too, the value DPX uses for an undefined field,
        // because neither the settings nor the frame give a rate.
        EXPECT_EQ(fields.fieldNumber, 0xff);
        EXPECT_EQ(fields.temporalFrameRate, 0xffffffffu);
    }

    auto frame = makeFrame(kIntegerLayouts[3]);
    // Only the last part of this path is expected as the source name, just as fileName is the
    // output path without its folder.
    frame->attribute<std::string>("File") = "shots/A001_C002.r3d";
    frame->attribute<std::string>("RED/camera_model") = "RZ-1";
    frame->attribute<std::string>("RED/camera_pin") = "RZ1-004217";
    frame->attribute<std::string>("RED/user_production_name") = "Caf\xe9"; // bytes as they are
    frame->attribute<std::string>("RED/reel_id") = "A001";
    frame->attribute<std::string>("RED/user_take") = "3";
    frame->attribute<std::string>("RED/frame/frame_edge_timecode") = "01:00:00:12";
    zanread::ImageSettings settings;
    settings.framesPerSecond = 25;
    const std::string path = directory + "/shot.0013.dpx";
    zanread::writeImage(*frame, path, settings);
    const DpxFields fields = readDpx(path).fields;
    EXPECT_EQ(fields.version, "V2.0");
    EXPECT_EQ(fields.imageOffset, 2048u);
    EXPECT_EQ(fields.fileName, "shot.0013.dpx");
    EXPECT_EQ(fields.sourceName, "A001_C002.r3d");
    EXPECT_EQ(fields.creator, "zanread");
    EXPECT_EQ(fields.project, "Caf\xe9");
    EXPECT_EQ(fields.inputDevice, "RZ-1");
    EXPECT_EQ(fields.inputSerial, "RZ1-004217");
    // Put together from two attributes, the reel id and the take.
    EXPECT_EQ(fields.slate, "reel A001 take 3");
    // Each pair of digits becomes one byte in binary-coded decimal, so 12 frames is 0x12 and not
    // 0x0c.
    EXPECT_EQ(fields.timecode, 0x01000012u);
    EXPECT_EQ(fields.fieldNumber, 0xff); // one frame a timecode
    // Rates stay raw bits in DpxFields: all ones, the undefined value, is a NaN as a float and
    // would not compare equal even to itself.
    EXPECT_EQ(floatFromBits(fields.temporalFrameRate), 25.0f);
    EXPECT_EQ(floatFromBits(fields.filmFrameRate), 25.0f);

    // Above 30 fps two frames share a timecode, the second with field 2.
    settings.framesPerSecond = 50;
    // Both texts must give the same timecode. The separators alone tell the frames apart: colons
    // for the first of a pair, dots for the second.
    for (const auto& [text, field] : {std::pair<const char*, int>{"01:00:00:24", 1},
                                      std::pair<const char*, int>{"01.00.00.24", 2}}) {
        frame->attribute<std::string>("RED/frame/frame_edge_timecode") = text;
        zanread::writeImage(*frame, path, settings);
        const DpxFields paired = readDpx(path).fields;
        EXPECT_EQ(paired.timecode, 0x01000024u) << text;
        EXPECT_EQ(paired.fieldNumber, field) << text;
    }
}

// Only headers are checked, so the lossy compressions need no pixel tolerance. One frame serves
// all parts: an attribute set in one part stays for the next unless it is overwritten.
TEST(ImageFile, ExrTakesTheChosenCompressionTimecodeAndRate)
{
    const std::string directory = freshDirectory("exr-compression");
    FB frame;
    frame.restructure(kWidth, kHeight, 0, 3, FB::HALF, nullptr, nullptr, FB::TOPLEFT, true, 0, 0,
                      nullptr, true);
    std::memset(frame.pixels(), 0, frame.pixelBytes());
    // The DPX test supplies an edge timecode; this one covers the absolute timecode.
    frame.attribute<std::string>("RED/frame/frame_absolute_timecode") = "00:10:00:02";
    const struct
    {
        zanread::ExrCompression compression;
        Imf::Compression imf;
    } cases[] = {
        {zanread::ExrCompression::None, Imf::NO_COMPRESSION},
        {zanread::ExrCompression::Rle, Imf::RLE_COMPRESSION},
        {zanread::ExrCompression::Zips, Imf::ZIPS_COMPRESSION},
        {zanread::ExrCompression::Zip, Imf::ZIP_COMPRESSION},
        {zanread::ExrCompression::Piz, Imf::PIZ_COMPRESSION},
        {zanread::ExrCompression::Pxr24, Imf::PXR24_COMPRESSION},
        {zanread::ExrCompression::B44, Imf::B44_COMPRESSION},
        {zanread::ExrCompression::B44a, Imf::B44A_COMPRESSION},
        {zanread::ExrCompression::Dwaa, Imf::DWAA_COMPRESSION},
        {zanread::ExrCompression::Dwab, Imf::DWAB_COMPRESSION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(zanread::exrCompressionName(c.compression));
        EXPECT_EQ(zanread::parseExrCompression(zanread::exrCompressionName(c.compression)),
                  c.compression);
        zanread::ImageSettings settings;
        settings.exrCompression = c.compression;
        // 29.97f is only close to the true rate. The writer has to turn it into exactly 30000/1001
        // and mark the timecode as drop-frame.
        settings.framesPerSecond = 29.97f;
        const std::string path = directory + "/frame.exr";
        zanread::writeImage(frame, path, settings);
        Imf::InputFile file(path.c_str());
        EXPECT_EQ(file.header().compression(), c.imf);
        ASSERT_TRUE(Imf::hasTimeCode(file.header()));
        const Imf::TimeCode& timecode = Imf::timeCode(file.header());
        EXPECT_EQ(timecode.minutes(), 10);
        EXPECT_EQ(timecode.frame(), 2);
        EXPECT_TRUE(timecode.dropFrame()); // 29.97
        EXPECT_FALSE(timecode.fieldPhase());
        ASSERT_TRUE(Imf::hasFramesPerSecond(file.header()));
        EXPECT_EQ(Imf::framesPerSecond(file.header()), Imf::Rational(30000, 1001));
    }
    EXPECT_EQ(zanread::parseExrCompression("zip"), zanread::kDefaultExrCompression);

    // The clip's exact rate, and the field phase of a pair's second frame.
    frame.attribute<std::string>("RED/framerate_numerator") = "60000";
    frame.attribute<std::string>("RED/framerate_denominator") = "1001";
    // Dots mark the second frame of a pair, as in the DPX test; there they give field 2, here the
    // field phase.
    frame.attribute<std::string>("RED/frame/frame_absolute_timecode") = "00.10.00.02";
    zanread::ImageSettings paired;
    paired.framesPerSecond = 59.94f;
    zanread::writeImage(frame, directory + "/paired.exr", paired);
    Imf::InputFile second((directory + "/paired.exr").c_str());
    ASSERT_TRUE(Imf::hasTimeCode(second.header()));
    EXPECT_TRUE(Imf::timeCode(second.header()).fieldPhase());
    EXPECT_TRUE(Imf::timeCode(second.header()).dropFrame());
    EXPECT_EQ(Imf::timeCode(second.header()).frame(), 2);
    EXPECT_EQ(Imf::framesPerSecond(second.header()), Imf::Rational(60000, 1001));

    // Without a rate or a usable timecode neither attribute is written.
    frame.attribute<std::string>("RED/framerate_numerator") = "";
    frame.attribute<std::string>("RED/frame/frame_absolute_timecode") = "not a timecode";
    // The settings are left at their defaults, so they supply no rate either.
    zanread::writeImage(frame, directory + "/bare.exr");
    Imf::InputFile bare((directory + "/bare.exr").c_str());
    EXPECT_FALSE(Imf::hasTimeCode(bare.header()));
    EXPECT_FALSE(Imf::hasFramesPerSecond(bare.header()));
}

// Each case must throw with a message that names both the path and the reason.
TEST(ImageFile, FormatsThatCannotHoldTheSamplesAreRefusedAndLeaveNoFile)
{
    const std::string directory = freshDirectory("refused");
    FB half;
    half.restructure(4, 2, 0, 3, FB::HALF, nullptr, nullptr, FB::TOPLEFT, true, 0, 0, nullptr,
                     true);
    FB floats;
    floats.restructure(4, 2, 0, 3, FB::FLOAT, nullptr, nullptr, FB::TOPLEFT, true, 0, 0, nullptr,
                       true);
    // The table below keeps plain pointers to these frames, which therefore have to outlive it.
    const auto eightBit = makeFrame(kIntegerLayouts[0]);
    const auto sixteenBit = makeFrame(kIntegerLayouts[3]);
    const struct
    {
        const FB* frame;
        // Extensions are matched without regard to case, and .tiff counts as TIFF: a.EXR must be
        // refused for its samples and not as an unknown extension.
        const char* file;
        const char* message;
        // Rows that leave this out get the default, so only the b44 and b44a rows are refused for
        // their compression.
        zanread::ExrCompression compression = zanread::kDefaultExrCompression;
    } cases[] = {
        {&half, "a.png", "PNG cannot hold half-float samples"},
        {&half, "a.tiff", "TIFF cannot hold half-float samples"},
        {eightBit.get(), "a.exr", "OpenEXR cannot hold 8-bit samples"},
        {sixteenBit.get(), "a.EXR", "OpenEXR cannot hold 16-bit samples"},
        {sixteenBit.get(), "a.jpg", "JPEG cannot hold 16-bit samples (write .png or .tif)"},
        {sixteenBit.get(), "a.gif", "unknown image file extension"},
        {&half, "a.dpx", "DPX cannot hold half-float samples (write .exr)"},
        {&floats, "a.exr", "OpenEXR cannot apply b44 compression to float samples",
         zanread::ExrCompression::B44},
        {&floats, "b.exr", "OpenEXR cannot apply b44a compression to float samples",
         zanread::ExrCompression::B44a},
    };
    for (const auto& c : cases) {
        const std::string path = directory + "/" + c.file;
        zanread::ImageSettings settings;
        settings.exrCompression = c.compression;
        // Only std::runtime_error counts as a refusal; an exception of an unrelated type escapes
        // and fails the test.
        try {
            zanread::writeImage(*c.frame, path, settings);
            ADD_FAILURE() << c.file << " was written";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("cannot write " + path), std::string::npos)
                << error.what();
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // Also rules out empty or half-written files, which a refusal after opening the output could
    // leave.
    EXPECT_TRUE(listDirectory(directory).empty());
}

} // namespace
