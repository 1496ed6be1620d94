// How the SDK develops the raw picture from a job's settings: what each
// colour version applies (ISO, white balance, exposure, IPP2's exposure
// adjust, tone map and roll-off), numbers out of range clipped rather than
// refused, and the gains' sizes and directions. Seen through the real
// decoder on chart clips from the clip writer.
#include "SdkTestSupport.h"

#include <gtest/gtest.h>

#include <r3dclip/ClipSpec.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace R3DSDK;
using namespace sdktest;

namespace {

// Named by number: the 8.4 shape's header lacks the names RED added in 9.0.
constexpr int kHybridLogGamma = 19, kGamma2_2 = 20, kGamma2_6 = 21, kDciP3D65 = 18;

// The lossless chart recorded for a colour version, with items of its own.
std::unique_ptr<Clip> chartClip(const std::string& name, int colorVersion,
                                std::vector<std::pair<std::string, std::string>> meta = {})
{
    startSdk();
    r3dclip::ClipSpec spec = fixtureSpec(Fixture::Chart);
    spec.frames = 1;
    spec.colorVersion = colorVersion;
    spec.minColorVersion = 1;
    spec.meta = std::move(meta);
    const std::string path = scratchFile(name);
    r3dclip::writeClip(path, spec);
    auto clip = std::make_unique<Clip>(path.c_str());
    EXPECT_EQ(clip->Status(), LSClipLoaded) << name;
    return clip;
}

using Change = std::function<void(ImageProcessingSettings&)>;

Decoded decodeWith(const Clip& clip, const Change& change,
                   VideoPixelType type = PixelType_16Bit_RGB_Interleaved)
{
    ImageProcessingSettings settings;
    clip.GetDefaultImageProcessingSettings(settings);
    change(settings);
    DecodeRequest request;
    request.pixelType = type;
    request.imageProcessing = &settings;
    return decode(clip, request);
}

struct Look
{
    int version;
    int gamma;
    int space;
    float exposureAdjust = 0;
    ToneMap toneMap = ToneMap_None;
    RollOff rollOff = RollOff_None;
};

Change lookOf(const Look& l)
{
    return [l](ImageProcessingSettings& s) {
        s.Version = ColorVersion(l.version);
        s.GammaCurve = ImageGammaCurve(l.gamma);
        s.ColorSpace = ImageColorSpace(l.space);
        s.ExposureAdjust = l.exposureAdjust;
        s.OutputToneMap = l.toneMap;
        s.HighlightRollOff = l.rollOff;
    };
}

} // namespace

// Each row: two decodes that must come out byte for byte alike (a setting
// the version does not apply there) or must not (one it does apply). The
// rows that differ show that the rows that match could have failed.
TEST(Develop, EachVersionAppliesWhatItKnows)
{
    auto legacy = chartClip("develop-legacy.r3d", 2);
    auto ipp2 = chartClip("develop-ipp2.r3d", 3);
    auto broadcast = chartClip("develop-broadcast.r3d", 4);
    struct Case
    {
        const char* what;
        const Clip* clip;
        VideoPixelType type;
        Look asked, other;
        bool alike;
    };
    const VideoPixelType u16 = PixelType_16Bit_RGB_Interleaved;
    const Case cases[] = {
        {"Legacy ignores exposure adjust",
         legacy.get(),
         u16,
         {2, ImageGammaBT1886, ImageColorRec709, 1.5f},
         {2, ImageGammaBT1886, ImageColorRec709},
         true},
        {"IPP2 applies exposure adjust",
         ipp2.get(),
         u16,
         {3, ImageGammaLog3G10, ImageColorREDWideGamutRGB, 1.5f},
         {3, ImageGammaLog3G10, ImageColorREDWideGamutRGB},
         false},
        {"Broadcast applies exposure adjust",
         broadcast.get(),
         u16,
         {4, ImageGammaBT1886, ImageColorRec709, -1.0f},
         {4, ImageGammaBT1886, ImageColorRec709},
         false},
        {"IPP2 tone maps a display curve",
         ipp2.get(),
         u16,
         {3, ImageGammaBT1886, ImageColorRec709, 0, ToneMap_High},
         {3, ImageGammaBT1886, ImageColorRec709},
         false},
        {"IPP2 rolls off a display curve's highlights",
         ipp2.get(),
         u16,
         {3, ImageGammaSRGB, ImageColorRec709, 0, ToneMap_None, RollOff_Hard},
         {3, ImageGammaSRGB, ImageColorRec709},
         false},
        {"IPP2 tone maps PQ",
         ipp2.get(),
         u16,
         {3, ImageGammaHDR2084, ImageColorRec2020, 0, ToneMap_Low, RollOff_Very_Soft},
         {3, ImageGammaHDR2084, ImageColorRec2020},
         false},
        {"Legacy has no tone map or roll-off",
         legacy.get(),
         u16,
         {2, ImageGammaBT1886, ImageColorRec709, 0, ToneMap_High, RollOff_Very_Soft},
         {2, ImageGammaBT1886, ImageColorRec709},
         true},
        {"Broadcast has no tone map or roll-off",
         broadcast.get(),
         u16,
         {4, ImageGammaBT1886, ImageColorRec709, 0, ToneMap_High, RollOff_Very_Soft},
         {4, ImageGammaBT1886, ImageColorRec709},
         true},
        {"Log3G10 takes no tone map or roll-off",
         ipp2.get(),
         u16,
         {3, ImageGammaLog3G10, ImageColorREDWideGamutRGB, 0, ToneMap_High, RollOff_Hard},
         {3, ImageGammaLog3G10, ImageColorREDWideGamutRGB},
         true},
        {"REDlogFilm takes none",
         ipp2.get(),
         u16,
         {3, ImageGammaREDlogFilm, ImageColorRec709, 0, ToneMap_Low, RollOff_Very_Soft},
         {3, ImageGammaREDlogFilm, ImageColorRec709},
         true},
        {"linear codes take none",
         ipp2.get(),
         u16,
         {3, ImageGammaLinear, ImageColorRec2020, 0, ToneMap_High, RollOff_Hard},
         {3, ImageGammaLinear, ImageColorRec2020},
         true},
        {"half floats take none",
         ipp2.get(),
         PixelType_HalfFloat_RGB_Interleaved,
         {3, ImageGammaBT1886, ImageColorRec709, 0, ToneMap_High, RollOff_Hard},
         {3, ImageGammaBT1886, ImageColorRec709},
         true},
        {"Legacy knows DCI-P3",
         legacy.get(),
         u16,
         {2, ImageGammaBT1886, ImageColorDCIP3},
         {2, ImageGammaBT1886, ImageColorREDWideGamutRGB},
         false},
        {"IPP2 knows ProPhoto",
         ipp2.get(),
         u16,
         {3, ImageGammaLog3G10, ImageColorProPhotoRGB},
         {3, ImageGammaLog3G10, ImageColorREDWideGamutRGB},
         false},
        {"Broadcast does not know DCI-P3",
         broadcast.get(),
         u16,
         {4, ImageGammaBT1886, ImageColorDCIP3},
         {4, ImageGammaBT1886, ImageColorRec709},
         true},
#if !ROZ_STANDIN_SDK_API_84
        {"Legacy does not know HLG: the clip's own curve",
         legacy.get(),
         u16,
         {2, kHybridLogGamma, ImageColorRec709},
         {2, ImageGammaLog3G10, ImageColorRec709},
         true},
        {"Legacy does not know P3-D65: the clip's own space",
         legacy.get(),
         u16,
         {2, ImageGammaBT1886, kDciP3D65},
         {2, ImageGammaBT1886, ImageColorREDWideGamutRGB},
         true},
        {"version 1 does not know P3-D65: the clip's own space, as version 1 names it",
         legacy.get(),
         u16,
         {1, ImageGammaBT1886, kDciP3D65},
         {1, ImageGammaBT1886, ImageColorCameraRGB},
         true},
        {"IPP2 knows HLG",
         ipp2.get(),
         u16,
         {3, kHybridLogGamma, ImageColorRec2020},
         {3, ImageGammaLog3G10, ImageColorRec2020},
         false},
        {"IPP2 tone maps gamma 2.6 in P3-D65",
         ipp2.get(),
         u16,
         {3, kGamma2_6, kDciP3D65, 0, ToneMap_High, RollOff_None},
         {3, kGamma2_6, kDciP3D65},
         false},
        {"Broadcast knows HLG",
         broadcast.get(),
         u16,
         {4, kHybridLogGamma, ImageColorRec2020},
         {4, ImageGammaBT1886, ImageColorRec2020},
         false},
        {"Broadcast does not know gamma 2.2",
         broadcast.get(),
         u16,
         {4, kGamma2_2, ImageColorRec709},
         {4, ImageGammaBT1886, ImageColorRec709},
         true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded asked = decodeWith(*c.clip, lookOf(c.asked), c.type);
        const Decoded other = decodeWith(*c.clip, lookOf(c.other), c.type);
        ASSERT_EQ(asked.status, DSDecodeOK);
        ASSERT_EQ(other.status, DSDecodeOK);
        EXPECT_EQ(asked.packed() == other.packed(), c.alike);
    }
}

// RED's 8.4 does not know the curves and the colour space of 9.0 in any
// version; the later shape decodes them in every version.
TEST(Develop, TheCurvesAndSpaceOf90AreKnownOnlyInThe9Shape)
{
    auto ipp2 = chartClip("develop-added.r3d", 3);
    const Look added[] = {{0, kHybridLogGamma, ImageColorRec2020},
                          {0, kGamma2_2, ImageColorRec709},
                          {0, kGamma2_6, ImageColorDCIP3},
                          {0, ImageGammaBT1886, kDciP3D65}};
    for (int version = 1; version <= 4; ++version) {
        for (Look look : added) {
            look.version = version;
            SCOPED_TRACE("version " + std::to_string(version) + " gamma " +
                         std::to_string(look.gamma) + " space " + std::to_string(look.space));
            const Decoded d = decodeWith(*ipp2, lookOf(look));
#if ROZ_STANDIN_SDK_API_84
            EXPECT_EQ(d.status, DSInvalidParameter);
#else
            EXPECT_EQ(d.status, DSDecodeOK);
#endif
        }
    }
}

// Out of range is clipped, not refused: each row decodes exactly as the
// value it is clipped to; the rows that differ hold the limits where RED
// puts them.
TEST(Develop, NumbersOutOfRangeDecodeAsTheirLimits)
{
    auto ipp2 = chartClip("develop-clip.r3d", 3);
    struct Case
    {
        const char* what;
        Change asked, same;
        bool alike = true;
    } cases[] = {
        {"ISO 1000000 is 25600", [](auto& s) { s.ISO = 1000000; }, [](auto& s) { s.ISO = 25600; }},
        {"ISO 1700 is 1600", [](auto& s) { s.ISO = 1700; }, [](auto& s) { s.ISO = 1600; }},
        {"ISO 1900 is 2000", [](auto& s) { s.ISO = 1900; }, [](auto& s) { s.ISO = 2000; }},
        {"ISO 0 is 50", [](auto& s) { s.ISO = 0; }, [](auto& s) { s.ISO = 50; }},
        {"Kelvin 100000 is 10000", [](auto& s) { s.Kelvin = 100000; },
         [](auto& s) { s.Kelvin = 10000; }},
        {"Kelvin 100 is 1700", [](auto& s) { s.Kelvin = 100; }, [](auto& s) { s.Kelvin = 1700; }},
        {"Tint 250 is 100", [](auto& s) { s.Tint = 250; }, [](auto& s) { s.Tint = 100; }},
        {"Tint -1e30 is -100", [](auto& s) { s.Tint = -1e30f; }, [](auto& s) { s.Tint = -100; }},
        {"Tint 100 is within", [](auto& s) { s.Tint = 100; }, [](auto& s) { s.Tint = 99; }, false},
        {"exposure compensation 20 is 7", [](auto& s) { s.ExposureCompensation = 20; },
         [](auto& s) { s.ExposureCompensation = 7; }},
        {"exposure adjust -30 is -8", [](auto& s) { s.ExposureAdjust = -30; },
         [](auto& s) { s.ExposureAdjust = -8; }},
        {"exposure adjust 9 is 8", [](auto& s) { s.ExposureAdjust = 9; },
         [](auto& s) { s.ExposureAdjust = 8; }},
        {"exposure adjust 7.5 is within", [](auto& s) { s.ExposureAdjust = 7.5f; },
         [](auto& s) { s.ExposureAdjust = 7; }, false},
        {"saturation and contrast out of range change nothing",
         [](auto& s) {
             s.Saturation = 9;
             s.Contrast = -5;
         },
         [](auto&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded asked = decodeWith(*ipp2, c.asked);
        const Decoded same = decodeWith(*ipp2, c.same);
        ASSERT_EQ(asked.status, DSDecodeOK);
        ASSERT_EQ(same.status, DSDecodeOK);
        EXPECT_EQ(asked.packed() == same.packed(), c.alike);
    }
}

// A clip may record values off RED's lists and limits (an ISO between the
// third stops, a white balance above 10000 K): asked for as recorded, they
// decode as recorded, not clipped.
TEST(Develop, TheClipsOwnValuesDecodeAsRecorded)
{
    auto odd =
        chartClip("develop-recorded.r3d", 3, {{"iso", "900"}, {"white_balance_kelvin", "12000"}});
    ImageProcessingSettings own;
    ASSERT_TRUE(odd->GetDefaultImageProcessingSettings(own));
    EXPECT_EQ(own.ISO, 900u);
    // An ISO item that is not a number records no ISO: the camera's 800.
    ImageProcessingSettings unread;
    ASSERT_TRUE(chartClip("develop-iso-text.r3d", 3, {{"iso", "abc"}})
                    ->GetDefaultImageProcessingSettings(unread));
    EXPECT_EQ(unread.ISO, 800u);
    EXPECT_EQ(own.Kelvin, 12000.0f);
    EXPECT_EQ(own.ExposureAdjust, 0.0f);
    EXPECT_EQ(own.OutputToneMap, ToneMap_Medium);
    EXPECT_EQ(own.HighlightRollOff, RollOff_Soft);
    DecodeRequest request;
    const Decoded implicit = decode(*odd, request);
    const Decoded recorded = decodeWith(*odd, [](auto&) {});
    const Decoded snapped = decodeWith(*odd, [](auto& s) { s.ISO = 1000; });
    ASSERT_EQ(recorded.status, DSDecodeOK);
    EXPECT_EQ(recorded.packed(), implicit.packed());
    EXPECT_NE(snapped.packed(), implicit.packed());
}

// ISO is a gain relative to the clip's own: ISO 1600 on an ISO 800 clip is
// exactly one stop, as is an exposure adjust of +1 under IPP2.
TEST(Develop, DoubleTheIsoIsExactlyOneStop)
{
    auto ipp2 = chartClip("develop-iso.r3d", 3);
    const VideoPixelType linear = PixelType_HalfFloat_RGB_Interleaved;
    const auto space = [](auto& s) { s.ColorSpace = ImageColorREDWideGamutRGB; };
    const Decoded base = decodeWith(*ipp2, space, linear);
    const Decoded iso1600 = decodeWith(
        *ipp2,
        [&](auto& s) {
            space(s);
            s.ISO = 1600;
        },
        linear);
    const Decoded adjusted = decodeWith(
        *ipp2,
        [&](auto& s) {
            space(s);
            s.ExposureAdjust = 1;
        },
        linear);
    ASSERT_EQ(base.status, DSDecodeOK);
    ASSERT_EQ(iso1600.status, DSDecodeOK);
    EXPECT_EQ(iso1600.packed(), adjusted.packed());
    std::size_t doubled = 0;
    for (std::size_t y = 0; y < base.height; ++y) {
        for (std::size_t x = 0; x < base.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const float v = base.value(x, y, c);
                if (std::abs(v) < 6.2e-5f)
                    continue; // below half floats' normal range, doubling rounds
                ASSERT_EQ(iso1600.value(x, y, c), 2.0f * v) << x << "," << y << " channel " << c;
                ++doubled;
            }
        }
    }
    EXPECT_GT(doubled, base.width * base.height * 2);
}

// A clip recorded at 5600 K developed for 3200 K compensates a warmer
// light: grey turns bluer. A positive tint names a greener light: grey
// turns magenta.
TEST(Develop, WhiteBalanceMovesGreyTheWayRedDoes)
{
    auto ipp2 = chartClip("develop-kelvin.r3d", 3);
    const VideoPixelType linear = PixelType_HalfFloat_RGB_Interleaved;
    const auto grey = r3dclip::chartPatches(256, 136)[21]; // "neutral 5"
    ASSERT_EQ(grey.name, "neutral 5");
    const std::size_t x = (grey.x0 + grey.x1) / 4, y = (grey.y0 + grey.y1) / 4; // half size
    struct Rgb
    {
        float r, g, b;
    };
    const auto greyOf = [&](const Change& change) {
        const Decoded d = decodeWith(
            *ipp2,
            [&](auto& s) {
                s.ColorSpace = ImageColorREDWideGamutRGB;
                change(s);
            },
            linear);
        EXPECT_EQ(d.status, DSDecodeOK);
        return Rgb{d.mean(x, y, 0), d.mean(x, y, 1), d.mean(x, y, 2)};
    };
    const Rgb recorded = greyOf([](auto&) {});
    const Rgb tungsten = greyOf([](auto& s) { s.Kelvin = 3200; });
    const Rgb green = greyOf([](auto& s) { s.Tint = 50; });
    EXPECT_GT(tungsten.b / tungsten.r, 1.2f * recorded.b / recorded.r);
    EXPECT_LT(green.g / (green.r + green.b), 0.97f * recorded.g / (recorded.r + recorded.b));
}
