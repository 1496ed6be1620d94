// What a decode shows: the chart's documented patch values in the colour
// space and on the curve asked for, the clip's own look by default, and
// the HDRx blends against the single-track decodes.
#include "SdkTestSupport.h"

#include <r3dimaging/ColorSpaces.h>
#include <r3dimaging/Matrix3.h>
#include <r3dimaging/TransferCurves.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace R3DSDK;
using namespace sdktest;

namespace {

double clamp01(double v)
{
    return std::min(1.0, std::max(0.0, v));
}

// Tolerances. Scene-linear: half-float precision plus the sensor's code
// step (1/4000 of diffuse white). Encoded: the curve tables of the pipeline
// and 16-bit rounding.
constexpr float kLinearRelative = 0.004f, kLinearAbsolute = 0.001f;
constexpr float kEncodedAbsolute = 0.002f;

struct ChartCase
{
    const char* what;
    VideoDecodeMode mode;
    VideoPixelType type;
    ImageColorSpace colorSpace;
    ImageGammaCurve gamma;
    const r3dimaging::Chromaticities* target; // null: camera RGB (RWG)
    bool encoded;
};

TEST(DecodePicture, ChartPatchesComeBackThroughALosslessClip)
{
    const Clip& clip = fixtureClip(Fixture::Chart);
    ImageProcessingSettings look;
    clip.GetDefaultImageProcessingSettings(look);
    const auto& rwg = r3dimaging::redWideGamutRgb();

    const ChartCase cases[] = {
        {"half-float RWG, quads", DECODE_HALF_RES_GOOD, PixelType_HalfFloat_RGB_Interleaved,
         ImageColorREDWideGamutRGB, ImageGammaLog3G10, &rwg, false},
        {"half-float camera RGB, demosaic", DECODE_FULL_RES_PREMIUM,
         PixelType_HalfFloat_RGB_Interleaved, ImageColorCameraRGB, ImageGammaLinear, nullptr,
         false},
        {"ACES whatever the colour space says", DECODE_HALF_RES_PREMIUM,
         PixelType_HalfFloat_RGB_ACES_Int, ImageColorRec709, ImageGammaRec709,
         &r3dimaging::acesAp0(), false},
        {"16-bit Rec709 on its curve", DECODE_HALF_RES_GOOD, PixelType_16Bit_RGB_Interleaved,
         ImageColorRec709, ImageGammaRec709, r3dimaging::chromaticitiesOf(ImageColorRec709), true},
        {"16-bit Rec2020 Log3G10, demosaic", DECODE_FULL_RES_PREMIUM, PixelType_16Bit_RGB_Planar,
         ImageColorRec2020, ImageGammaLog3G10, r3dimaging::chromaticitiesOf(ImageColorRec2020),
         true},
        {"16-bit RWG sRGB, quarter", DECODE_QUARTER_RES_GOOD, PixelType_16Bit_RGB_Interleaved,
         ImageColorREDWideGamutRGB, ImageGammaSRGB, &rwg, true},
    };
    const auto patches = r3dclip::chartPatches(int(clip.Width()), int(clip.Height()));
    ASSERT_EQ(patches.size(), 24u);
    for (const ChartCase& c : cases) {
        SCOPED_TRACE(c.what);
        ImageProcessingSettings settings = look;
        settings.ColorSpace = c.colorSpace;
        settings.GammaCurve = c.gamma;
        DecodeRequest request;
        request.mode = c.mode;
        request.pixelType = c.type;
        request.imageProcessing = &settings;
        const Decoded d = decode(clip, request);
        ASSERT_EQ(d.status, DSDecodeOK);

        const r3dimaging::Matrix3 m =
            c.target ? r3dimaging::rgbToRgb(rwg, *c.target) : r3dimaging::identity3();
        const std::size_t divisor = modeDivisor(c.mode);
        for (const r3dclip::Patch& p : patches) {
            SCOPED_TRACE(p.name);
            const r3dimaging::Vector3 expected =
                r3dimaging::multiply(m, r3dimaging::Vector3{p.linear.r, p.linear.g, p.linear.b});
            const std::size_t x = (p.x0 + p.x1) / 2 / divisor, y = (p.y0 + p.y1) / 2 / divisor;
            // At quarter size a patch is a few pixels wide and the codec's
            // low-pass reaches in from its edges: read its centre pixel alone.
            const int radius = divisor > 2 ? 0 : 1;
            for (int ch = 0; ch < 3; ++ch) {
                const float got = d.mean(x, y, ch, radius);
                if (c.encoded) {
                    EXPECT_NEAR(got, clamp01(r3dimaging::encodeCurve(c.gamma, expected[ch])),
                                kEncodedAbsolute);
                } else {
                    EXPECT_NEAR(got, expected[ch],
                                kLinearAbsolute + kLinearRelative * std::abs(expected[ch]));
                }
            }
        }
    }
}

TEST(DecodePicture, DefaultsAreTheClipsRecordedLook)
{
    const Clip& clip = fixtureClip(Fixture::Chart);
    ImageProcessingSettings look;
    clip.GetDefaultImageProcessingSettings(look);
    EXPECT_EQ(look.ISO, std::size_t(clip.MetadataItemAsInt(RMD_ISO)));
    EXPECT_FLOAT_EQ(look.Kelvin, clip.MetadataItemAsFloat(RMD_WHITE_BALANCE_KELVIN));
    EXPECT_FLOAT_EQ(look.Tint, clip.MetadataItemAsFloat(RMD_WHITE_BALANCE_TINT));
    EXPECT_FLOAT_EQ(look.ExposureCompensation, clip.MetadataItemAsFloat(RMD_EXPOSURE_COMPENSATION));
    EXPECT_EQ(look.ColorSpace, ImageColorREDWideGamutRGB);
    EXPECT_EQ(look.GammaCurve, ImageGammaLog3G10);

    // No settings at all decodes exactly as the defaults do.
    DecodeRequest request;
    request.pixelType = PixelType_16Bit_RGB_Interleaved;
    const Decoded implicit = decode(clip, request);
    request.imageProcessing = &look;
    const Decoded explicitLook = decode(clip, request);
    ASSERT_EQ(implicit.status, DSDecodeOK);
    EXPECT_EQ(implicit.packed(), explicitLook.packed());

    // And the settings are used: a stop more exposure is brighter.
    ImageProcessingSettings brighter = look;
    brighter.ExposureCompensation += 1;
    request.imageProcessing = &brighter;
    const Decoded bright = decode(clip, request);
    const auto grey = r3dclip::chartPatches(256, 136)[21]; // "neutral 5"
    const std::size_t x = (grey.x0 + grey.x1) / 4, y = (grey.y0 + grey.y1) / 4;
    EXPECT_GT(bright.mean(x, y, 1), implicit.mean(x, y, 1) + 0.02f);
}

// As RED decodes an HDRx clip: without HDR settings its main (A) track
// alone, blended only when the job asks for a blend.
TEST(DecodePicture, HdrxBiasEndsEqualTheSingleTracksByteForByte)
{
    const Clip& clip = fixtureClip(Fixture::Hdrx);
    ASSERT_EQ(clip.VideoTrackCount(), 2u);
    ASSERT_EQ(clip.MetadataItemAsInt(RMD_HDR_MODE), 2);
    for (VideoDecodeMode mode : {DECODE_FULL_RES_PREMIUM, DECODE_HALF_RES_GOOD}) {
        for (VideoPixelType type :
             {PixelType_16Bit_RGB_Interleaved, PixelType_HalfFloat_RGB_Interleaved}) {
            SCOPED_TRACE(fourCc(mode) + " " + fourCc(type));
            DecodeRequest request;
            request.mode = mode;
            request.pixelType = type;
            request.track = 0;
            const Decoded track0 = decode(clip, request);
            request.track = 1;
            const Decoded track1 = decode(clip, request);
            ASSERT_EQ(track0.status, DSDecodeOK);
            ASSERT_EQ(track1.status, DSDecodeOK);
            EXPECT_NE(track0.packed(), track1.packed());

            HdrProcessingSettings hdr;
            hdr.BlendAlgorithm = HDRx_SIMPLE_BLEND;
            request.track = -1;
            request.hdrProcessing = &hdr;
            hdr.Bias = HdrProcessingLimits::BiasMax;
            EXPECT_EQ(decode(clip, request).packed(), track0.packed());
            hdr.Bias = HdrProcessingLimits::BiasMin;
            EXPECT_EQ(decode(clip, request).packed(), track1.packed());
            hdr.Bias = 0;
            const Decoded even = decode(clip, request);
            EXPECT_NE(even.packed(), track0.packed());
            EXPECT_NE(even.packed(), track1.packed());

            // No HDR settings: track A, neither blend.
            hdr.BlendAlgorithm = HDRx_MAGIC_MOTION;
            const Decoded magic = decode(clip, request);
            request.hdrProcessing = nullptr;
            const Decoded plain = decode(clip, request);
            ASSERT_EQ(plain.status, DSDecodeOK);
            EXPECT_EQ(plain.packed(), track0.packed());
            EXPECT_NE(plain.packed(), magic.packed());
            EXPECT_NE(magic.packed(), even.packed());
        }
    }
}

TEST(DecodePicture, HdrxTracksMatchBelowClipAndDifferInTheHighlight)
{
    const Clip& clip = fixtureClip(Fixture::Hdrx);
    ImageProcessingSettings linear;
    clip.GetDefaultImageProcessingSettings(linear);
    linear.ColorSpace = ImageColorREDWideGamutRGB;
    DecodeRequest request;
    request.mode = DECODE_HALF_RES_GOOD;
    request.pixelType = PixelType_HalfFloat_RGB_Interleaved;
    request.imageProcessing = &linear;
    request.track = 0;
    const Decoded track0 = decode(clip, request);
    request.track = 1;
    const Decoded track1 = decode(clip, request);

    // Track 1 is brought up to track 0's level: a mid grey reads the same
    // (within track 1's coarser code step, 8 times track 0's).
    const auto grey = r3dclip::chartPatches(256, 136)[20]; // "neutral 6.5"
    const std::size_t gx = (grey.x0 + grey.x1) / 4, gy = (grey.y0 + grey.y1) / 4;
    EXPECT_NEAR(track1.mean(gx, gy, 1), track0.mean(gx, gy, 1), 0.01f);

    // The highlight clips track 0 at whiteLinear; track 1 keeps it.
    const r3dclip::Rect h = r3dclip::chartHighlight(256, 136);
    const std::size_t hx = (h.x0 + h.x1) / 4, hy = (h.y0 + h.y1) / 4;
    const float scene =
        r3dclip::chartScene(fixtureSpec(Fixture::Hdrx), int(hx * 2), int(hy * 2), 0).g;
    EXPECT_LT(track0.mean(hx, hy, 1), scene * 0.9f);
    EXPECT_NEAR(track1.mean(hx, hy, 1), scene, scene * 0.02f);
}

// As RED's SDK says of the bias: "must be in range of -1 to +1 (will be
// clipped if it's not)".
TEST(DecodePicture, HdrxBiasOutsideItsRangeIsClipped)
{
    const Clip& clip = fixtureClip(Fixture::Hdrx);
    for (HdrBlendAlgorithm blend : {HDRx_SIMPLE_BLEND, HDRx_MAGIC_MOTION}) {
        const struct
        {
            float bias, clipped;
        } cases[] = {
            {1.5f, 1.0f}, {-1.01f, -1.0f}, {INFINITY, 1.0f}, {-INFINITY, -1.0f}, {100.0f, 1.0f}};
        for (const auto& c : cases) {
            SCOPED_TRACE(fourCc(blend) + " bias " + std::to_string(c.bias));
            HdrProcessingSettings hdr;
            hdr.BlendAlgorithm = blend;
            DecodeRequest request;
            request.hdrProcessing = &hdr;
            hdr.Bias = c.clipped;
            const Decoded atTheLimit = decode(clip, request);
            hdr.Bias = c.bias;
            const Decoded beyond = decode(clip, request);
            ASSERT_EQ(beyond.status, DSDecodeOK);
            EXPECT_EQ(beyond.packed(), atTheLimit.packed());
        }
    }
}

TEST(DecodePicture, HdrxSettingsAreRefusedWhereTheyCannotApply)
{
    const Clip& hdrx = fixtureClip(Fixture::Hdrx);
    const Clip& single = fixtureClip(Fixture::Chart);
    HdrProcessingSettings hdr;
    DecodeRequest request;
    request.hdrProcessing = &hdr;

    // A clip of one track has nothing to blend: RED's SDK fails the decode.
    EXPECT_EQ(decode(single, request).status, DSNotAnHDRxClip);
    request.track = 0;
    EXPECT_EQ(decode(single, request).status, DSNotAnHDRxClip);

    // A bias that is not a number cannot be clipped; a blend nobody knows.
    request.track = -1;
    hdr.Bias = std::nanf("");
    EXPECT_EQ(decode(hdrx, request).status, DSInvalidParameter);
    hdr.Bias = 0;
    hdr.BlendAlgorithm = HdrBlendAlgorithm(0x48445258);
    EXPECT_EQ(decode(hdrx, request).status, DSInvalidParameter);

    // Without HDR settings a track the clip lacks is out of range.
    DecodeRequest track;
    track.track = 1;
    EXPECT_EQ(decode(single, track).status, DSRequestOutOfRange);
    track.track = 2;
    EXPECT_EQ(decode(hdrx, track).status, DSRequestOutOfRange);
}

// With HDR settings a track decode blends, whatever track it names.
TEST(DecodePicture, HdrxSettingsMakeATrackDecodeBlend)
{
    const Clip& clip = fixtureClip(Fixture::Hdrx);
    HdrProcessingSettings hdr;
    hdr.BlendAlgorithm = HDRx_SIMPLE_BLEND;
    hdr.Bias = 0.25f;
    DecodeRequest request;
    request.hdrProcessing = &hdr;
    const Decoded blended = decode(clip, request);
    ASSERT_EQ(blended.status, DSDecodeOK);
    for (int track : {0, 1, 7}) {
        SCOPED_TRACE("track " + std::to_string(track));
        request.track = track;
        const Decoded d = decode(clip, request);
        ASSERT_EQ(d.status, DSDecodeOK);
        EXPECT_EQ(d.packed(), blended.packed());
    }
}

} // namespace
