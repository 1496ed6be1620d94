// What a decode writes where: picture size per mode, rows packed one after
// another and nothing written past the picture, each pixel type's byte
// order, and the jobs that are refused before anything is written.
#include "SdkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace R3DSDK;
using namespace sdktest;

namespace {

TEST(DecodeLayout, EveryModeAndPixelTypeFillsExactlyItsPackedRows)
{
    // Odd sizes everywhere: rows of any length, a multiple of 16 bytes or not.
    for (Fixture fixture : {Fixture::OddChart, Fixture::Tiny})
        for (VideoDecodeMode mode : kModes)
            for (VideoPixelType type : kPixelTypes) {
                const Clip& clip = fixtureClip(fixture);
                const std::size_t clipWidth = std::size_t(fixtureSpec(fixture).width);
                const std::size_t clipHeight = std::size_t(fixtureSpec(fixture).height);
                SCOPED_TRACE(std::to_string(clipWidth) + "x" + std::to_string(clipHeight) + " " +
                             fourCc(mode) + " " + fourCc(type));
                // Two decodes into buffers filled differently, with room to
                // spare: every byte of the picture must agree (all were
                // written), every byte past it keep its fill.
                DecodeRequest request;
                request.mode = mode;
                request.pixelType = type;
                request.extraBytes = 40;
                request.fill = 0x00;
                const Decoded zeros = decode(clip, request);
                request.fill = 0xFF;
                const Decoded ones = decode(clip, request);
                ASSERT_EQ(zeros.status, DSDecodeOK);
                ASSERT_EQ(ones.status, DSDecodeOK);
                EXPECT_EQ(zeros.width, clipWidth / modeDivisor(mode));
                EXPECT_EQ(zeros.height, clipHeight / modeDivisor(mode));
                EXPECT_EQ(zeros.packed(), ones.packed());

                const std::size_t picture = zeros.packed().size();
                std::size_t touchedPastThePicture = 0;
                for (std::size_t b = picture; b < zeros.buffer->size(); ++b)
                    touchedPastThePicture += zeros.buffer->data()[b] != 0x00;
                EXPECT_EQ(touchedPastThePicture, 0u);
            }
}

// Decodes the chart's most colourful patch in every pixel type and reads
// its centre pixel through each type's documented byte layout: the values
// must agree with the 16-bit interleaved decode, and fixed bytes (alpha,
// DPX filler bits) hold what they should.
TEST(DecodeLayout, EachPixelTypeStoresItsChannelsInTheNamedOrder)
{
    const Clip& clip = fixtureClip(Fixture::Chart);
    ImageProcessingSettings look;
    clip.GetDefaultImageProcessingSettings(look);
    look.GammaCurve = ImageGammaSRGB;
    look.ColorSpace = ImageColorREDWideGamutRGB;

    // "orange": R, G and B well apart after the curve.
    const auto patches = r3dclip::chartPatches(256, 136);
    const auto orange = std::find_if(patches.begin(), patches.end(),
                                     [](const r3dclip::Patch& p) { return p.name == "orange"; });
    ASSERT_NE(orange, patches.end());
    const std::size_t x = (orange->x0 + orange->x1) / 4, y = (orange->y0 + orange->y1) / 4;

    DecodeRequest request;
    request.imageProcessing = &look;
    const Decoded reference = decode(clip, request);
    ASSERT_EQ(reference.status, DSDecodeOK);
    const float r = reference.value(x, y, 0), g = reference.value(x, y, 1),
                b = reference.value(x, y, 2);
    ASSERT_GT(r, g + 0.1f);
    ASSERT_GT(g, b + 0.1f);

    const struct
    {
        VideoPixelType type;
        float tolerance; // one code of the type, plus the reference's rounding
    } cases[] = {
        {PixelType_16Bit_RGB_Planar, 0.0f},
        {PixelType_8Bit_BGRA_Interleaved, 1.0f / 255},
        {PixelType_8Bit_BGR_Interleaved, 1.0f / 255},
#if ROZ_STANDIN_SDK_API_84
        {PixelType_12Bit_BGR_Interleaved, 1.0f / 4095},
#endif
        {PixelType_10Bit_DPX_MethodB, 1.0f / 1023},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fourCc(c.type));
        request.pixelType = c.type;
        const Decoded d = decode(clip, request);
        ASSERT_EQ(d.status, DSDecodeOK);
        EXPECT_NEAR(d.value(x, y, 0), r, c.tolerance);
        EXPECT_NEAR(d.value(x, y, 1), g, c.tolerance);
        EXPECT_NEAR(d.value(x, y, 2), b, c.tolerance);
        const std::uint8_t* pixel = d.buffer->data() + y * d.bytesPerRow;
        if (c.type == PixelType_8Bit_BGRA_Interleaved) {
            EXPECT_EQ(pixel[4 * x + 3], 255);
        }
        if (c.type == PixelType_10Bit_DPX_MethodB) {
            EXPECT_EQ(pixel[4 * x] & 3, 0);
        }
    }

    // The half-float types are scene-linear: the same order, before any curve.
    request.pixelType = PixelType_HalfFloat_RGB_Interleaved;
    const Decoded half = decode(clip, request);
    ASSERT_EQ(half.status, DSDecodeOK);
    EXPECT_NEAR(half.value(x, y, 0), orange->linear.r, 0.01f);
    EXPECT_NEAR(half.value(x, y, 1), orange->linear.g, 0.01f);
    EXPECT_NEAR(half.value(x, y, 2), orange->linear.b, 0.01f);
}

TEST(DecodeLayout, RefusesOutputBuffersThatCannotHoldThePicture)
{
    const Clip& clip = fixtureClip(Fixture::Chart);
    for (VideoPixelType type : {PixelType_16Bit_RGB_Interleaved, PixelType_16Bit_RGB_Planar,
                                PixelType_8Bit_BGR_Interleaved}) {
        const std::size_t width = 128, height = 68; // half size
        const std::size_t row = width * bytesPerPixel(type);
        const std::size_t size = row * height * planeCount(type);
        Buffer memory(size + 64, 0x5A);
        const struct
        {
            const char* what;
            std::size_t offset, size;
            bool null;
        } cases[] = {
            {"null", 0, size, true},
            {"not 16-byte aligned", 8, size, false},
            {"one byte short", 0, size - 1, false},
            {"one plane's worth", 0, row * height, false},
            {"empty", 0, 0, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(fourCc(type) + ": " + c.what);
            if (std::string(c.what) == "one plane's worth" && planeCount(type) == 1)
                continue;
            VideoDecodeJob job;
            job.Mode = DECODE_HALF_RES_GOOD;
            job.PixelType = type;
            job.OutputBuffer = c.null ? nullptr : memory.data() + c.offset;
            job.OutputBufferSize = c.size;
            EXPECT_EQ(clip.DecodeVideoFrame(0, job), DSOutputBufferInvalid);
            EXPECT_EQ(clip.VideoTrackDecodeFrame(0, 0, job), DSOutputBufferInvalid);
        }
        for (std::size_t i = 0; i < memory.size(); ++i)
            ASSERT_EQ(memory.data()[i], 0x5A) << "byte " << i << " written by a refused job";
    }
}

#if ROZ_STANDIN_SDK_API_84
// 8.4's job names a row length. Rows are packed whatever it says, so
// anything but 0 or the packed length is refused rather than shearing the
// picture of a caller that pads its rows.
TEST(DecodeLayout, ARowLengthOtherThanThePackedOneIsRefused)
{
    const Clip& clip = fixtureClip(Fixture::OddChart);
    const std::size_t width = 127, height = 67; // half size
    for (VideoPixelType type : {PixelType_8Bit_BGR_Interleaved, PixelType_16Bit_RGB_Planar}) {
        const std::size_t row = width * bytesPerPixel(type); // 381: no multiple of 16
        const std::size_t padded = (row + 63) / 64 * 64;
        Buffer memory(padded * height * planeCount(type), 0x5A);
        VideoDecodeJob job;
        job.Mode = DECODE_HALF_RES_GOOD;
        job.PixelType = type;
        job.OutputBuffer = memory.data();
        job.OutputBufferSize = memory.size();
        for (std::size_t rowLength : {padded, row + 1, row - 1, std::size_t(1)}) {
            SCOPED_TRACE(fourCc(type) + " row length " + std::to_string(rowLength));
            job.BytesPerRow = rowLength;
            EXPECT_EQ(clip.DecodeVideoFrame(0, job), DSBytesPerRowInvalid);
            EXPECT_EQ(int(clip.VideoTrackDecodeFrame(0, 0, job)), 2);
        }
        for (std::size_t i = 0; i < memory.size(); ++i)
            ASSERT_EQ(memory.data()[i], 0x5A) << "byte " << i << " written by a refused job";

        DecodeRequest request;
        request.mode = DECODE_HALF_RES_GOOD;
        request.pixelType = type;
        const Decoded reference = decode(clip, request);
        for (std::size_t rowLength : {std::size_t(0), row}) {
            job.BytesPerRow = rowLength;
            ASSERT_EQ(clip.DecodeVideoFrame(0, job), DSDecodeOK);
            EXPECT_EQ(
                std::vector<std::uint8_t>(memory.data(), memory.data() + reference.packed().size()),
                reference.packed());
        }
    }
}
#endif

TEST(DecodeLayout, RefusesSettingsItDoesNotKnow)
{
    const Clip& clip = fixtureClip(Fixture::Chart);
    ImageProcessingSettings defaults;
    clip.GetDefaultImageProcessingSettings(defaults);
    const auto with = [&](auto change) {
        ImageProcessingSettings s = defaults;
        change(s);
        return s;
    };
    const ImageProcessingSettings badSettings[] = {
        with([](auto& s) { s.GammaCurve = ImageGammaCurve(13); }),
        with([](auto& s) { s.GammaCurve = ImageGammaCurve(-1); }),
        with([](auto& s) { s.ColorSpace = ImageColorSpace(7); }),
        with([](auto& s) { s.ColorSpace = ImageColorSpace(99); }),
        with([](auto& s) { s.Kelvin = std::nanf(""); }),
        with([](auto& s) { s.ExposureCompensation = INFINITY; }),
        with([](auto& s) { s.ExposureAdjust = -INFINITY; }),
        with([](auto& s) { s.Saturation = std::nanf(""); }),
        with([](auto& s) { s.OutputToneMap = ToneMap(4); }),
        with([](auto& s) { s.OutputToneMap = ToneMap(-1); }),
        with([](auto& s) { s.HighlightRollOff = RollOff(5); }),
    };
    for (const ImageProcessingSettings& s : badSettings) {
        SCOPED_TRACE("gamma " + std::to_string(s.GammaCurve) + " colour space " +
                     std::to_string(s.ColorSpace) + " kelvin " + std::to_string(s.Kelvin) +
                     " tone map " + std::to_string(s.OutputToneMap) + " roll-off " +
                     std::to_string(s.HighlightRollOff));
        DecodeRequest request;
        request.imageProcessing = &s;
        EXPECT_EQ(decode(clip, request).status, DSInvalidParameter);
    }

    DecodeRequest unknownMode;
    unknownMode.mode = VideoDecodeMode(0x44585858);
    EXPECT_EQ(decode(clip, unknownMode).status, DSInvalidParameter);
    DecodeRequest unknownType;
    unknownType.pixelType = VideoPixelType(0);
    EXPECT_EQ(decode(clip, unknownType).status, DSInvalidPixelType);
}

// The mode and the pixel type that RED's SDK dropped (8.6 and 8.5) reach the
// SDK by number whatever its header says: the 8.4 shape decodes them, the
// later one refuses them with its own statuses.
TEST(DecodeLayout, TheDroppedModeAndPixelTypeDecodeOnlyInThe84Shape)
{
    const Clip& clip = fixtureClip(Fixture::OddChart);
    DecodeRequest rocket;
    rocket.mode = VideoDecodeMode(kRocketMode);
    DecodeRequest twelveBit;
    twelveBit.pixelType = VideoPixelType(kTwelveBitType);
    const Decoded rocketDecode = decode(clip, rocket);
    const Decoded twelveBitDecode = decode(clip, twelveBit);
#if ROZ_STANDIN_SDK_API_84
    EXPECT_EQ(rocketDecode.status, DSDecodeOK);
    EXPECT_EQ(rocketDecode.width, 255u);
    EXPECT_EQ(twelveBitDecode.status, DSDecodeOK);
#else
    EXPECT_EQ(rocketDecode.status, DSInvalidParameter);
    EXPECT_EQ(twelveBitDecode.status, DSInvalidPixelType);
#endif
}

} // namespace
