// How the SDK develops the raw picture from a job's settings: what each
// colour version applies (ISO, white balance, exposure, IPP2's exposure
// adjust, tone map and roll-off, Legacy's saturation, contrast and
// printing-density curves), numbers out of range clipped rather than
// refused, and the gains' sizes and directions. Seen through the real
// decoder on chart clips from the clip writer, in both API shapes.
#include "SdkTestSupport.h"

#include <gtest/gtest.h>

#include <r3dclip/ClipSpec.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace R3DSDK;
using namespace sdktest;

namespace {

// Writes chart clips recorded for versions 2, 3 or 4, decodes each under pairs of settings, and
// compares the packed bytes or, for gains and white balance, the pixel values. A Look holds one
// full set of creative settings, and lookOf turns it into a Change that decodeWith applies to the
// settings of a decode. Tests of a single number skip Look and pass a small lambda as the Change.
// Matching rows are paired with rows that must differ, so that a setting ignored everywhere would
// not pass. These int copies of the enumerators fit Look's int fields.
constexpr int kHybridLogGamma = ImageGammaHybridLogGamma, kGamma2_2 = ImageGamma2_2,
              kGamma2_6 = ImageGamma2_6, kDciP3D65 = ImageColorDCIP3D65;
// The highest ISO of the shape: 9.0 added 25600 and five others.
constexpr std::size_t kTopIso = ROZ_STANDIN_SDK_API_84 ? 12800 : 25600;

// The lossless chart recorded for a colour version, with items of its own.
std::unique_ptr<Clip> chartClip(const std::string& name, int colorVersion,
                                std::vector<std::pair<std::string, std::string>> meta = {})
{
    // Starting the SDK here means that the tests in this file need no call of their own before
    // their first clip.
    startSdk();
    r3dclip::ClipSpec spec = fixtureSpec(Fixture::Chart);
    spec.frames = 1;
    spec.colorVersion = colorVersion;
    // A version below a clip's minimum is raised to it, so a minimum of 1 lets the tests ask for
    // any version from 1 to 4 and get that version's rules.
    spec.minColorVersion = 1;
    // The items replace the fixture's list rather than adding to it, so a caller that passes none
    // writes a clip with an empty list.
    spec.meta = std::move(meta);
    const std::string path = scratchFile(name);
    r3dclip::writeClip(path, spec);
    auto clip = std::make_unique<Clip>(path.c_str());
    EXPECT_EQ(clip->Status(), LSClipLoaded) << name;
    return clip;
}

// The defaults are neutral values, not the clip's: a row that leaves out tone map and roll-off
// asks for None, although a clip's own defaults can be Medium and Soft. The rows fill this struct
// by position, as in {3, gamma, space, 0, ToneMap_High, RollOff_Hard}, so a new field belongs at
// the end, or the values after it shift to the wrong member.
struct Look
{
    int version;
    int gamma;
    int space;
    float exposureAdjust = 0;
    ToneMap toneMap = ToneMap_None;
    RollOff rollOff = RollOff_None;
    float saturation = 1, contrast = 0;
    float moreExposure = 0; // stops of exposure compensation above the clip's
};

Change lookOf(const Look& l)
{
    // The Look is captured by value because callers pass temporaries, and the returned Change is
    // run after lookOf has returned.
    return [l](ImageProcessingSettings& s) {
        s.Version = ColorVersion(l.version);
        s.GammaCurve = ImageGammaCurve(l.gamma);
        s.ColorSpace = ImageColorSpace(l.space);
        s.ExposureAdjust = l.exposureAdjust;
        s.OutputToneMap = l.toneMap;
        s.HighlightRollOff = l.rollOff;
        s.Saturation = l.saturation;
        s.Contrast = l.contrast;
        // This is the one setting that is added to instead of replaced. With a recorded
        // compensation of 0.5 and moreExposure 1 the decode asks for 1.5, and with the default of
        // 0 the clip's own value stays. Applying the same Change twice to one settings object
        // would add the stops twice.
        s.ExposureCompensation += l.moreExposure;
    };
}

// A look that changes one of Legacy's controls, or the exposure compensation.
Look withSaturation(Look l, float saturation)
{
    // The Look is a copy, here and in the two helpers below, so a shared base such as bt1886 stays
    // unchanged and can stand on the other side of the same row. The calls can also be nested to
    // change two controls.
    l.saturation = saturation;
    return l;
}
Look withContrast(Look l, float contrast)
{
    l.contrast = contrast;
    return l;
}
Look withMoreExposure(Look l, float stops)
{
    l.moreExposure = stops;
    return l;
}

} // namespace

// Each row: two decodes that must come out byte for byte alike (a setting
// the version does not apply there) or must not (one it does apply). The
// rows that differ show that the rows that match could have failed.
TEST(Develop, EachVersionAppliesWhatItKnows)
{
    // The clip matters as well as the version asked for: a curve or space that a version does not
    // know can fall back to the clip's own, and version 4 is Broadcast only on a clip recorded for
    // it.
    auto legacy = chartClip("develop-legacy.r3d", 2);
    auto ipp2 = chartClip("develop-ipp2.r3d", 3);
    auto broadcast = chartClip("develop-broadcast.r3d", 4);
    // Both looks are decoded from the same clip in the same pixel type, so a difference between
    // the pictures can come only from the looks.
    struct Case
    {
        const char* what;
        const Clip* clip;
        VideoPixelType type;
        Look asked, other;
        bool alike;
    };
    const VideoPixelType u16 = PixelType_16Bit_RGB_Interleaved;
    // These three looks share curve and space and differ only in version. The rows on exposure
    // compensation, saturation and contrast compare one of them with a copy in which a helper has
    // changed a control.
    const Look bt1886{2, ImageGammaBT1886, ImageColorRec709};
    const Look ipp2Look{3, ImageGammaBT1886, ImageColorRec709};
    const Look broadcastLook{4, ImageGammaBT1886, ImageColorRec709};
    // A row on an unknown curve or space pairs it with what is decoded instead. PDlog985 in
    // version 3 must equal Log3G10, the clip's own curve. DCI-P3 in version 1 must equal camera
    // RGB, the name that version uses for the clip's wide gamut space. Version 4 on the Broadcast
    // clip falls back to BT1886 or Rec709. A row on a setting that is not applied pairs it with
    // the neutral value, such as exposure adjust 1.5 with 0.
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
        {"version 1 does not know DCI-P3: the clip's own space, as version 1 names it",
         legacy.get(),
         u16,
         {1, ImageGammaBT1886, ImageColorDCIP3},
         {1, ImageGammaBT1886, ImageColorCameraRGB},
         true},
        {"version 1 does not know ProPhoto",
         legacy.get(),
         u16,
         {1, ImageGammaBT1886, ImageColorProPhotoRGB},
         {1, ImageGammaBT1886, ImageColorCameraRGB},
         true},
        {"Legacy applies exposure compensation", legacy.get(), u16, withMoreExposure(bt1886, 1),
         bt1886, false},
        {"IPP2 applies exposure compensation", ipp2.get(), u16, withMoreExposure(bt1886, 1), bt1886,
         false},
        {"Broadcast ignores exposure compensation", broadcast.get(), u16,
         withMoreExposure(broadcastLook, 1), broadcastLook, true},
        {"Legacy applies saturation", legacy.get(), u16, withSaturation(bt1886, 0.5f), bt1886,
         false},
        {"Legacy applies contrast", legacy.get(), u16, withContrast(bt1886, 0.5f), bt1886, false},
        {"IPP2 ignores saturation", ipp2.get(), u16, withSaturation(ipp2Look, 0), ipp2Look, true},
        {"IPP2 ignores contrast", ipp2.get(), u16, withContrast(ipp2Look, -1), ipp2Look, true},
        {"Broadcast ignores saturation", broadcast.get(), u16, withSaturation(broadcastLook, 3),
         broadcastLook, true},
        {"Broadcast ignores contrast", broadcast.get(), u16, withContrast(broadcastLook, 1),
         broadcastLook, true},
        {"half floats take no saturation or contrast", legacy.get(),
         PixelType_HalfFloat_RGB_Interleaved, withContrast(withSaturation(bt1886, 2), 0.5f), bt1886,
         true},
        {"Legacy applies PDlog985",
         legacy.get(),
         u16,
         {2, ImageGammaPDlog985, ImageColorRec709},
         {2, ImageGammaPDlog685, ImageColorRec709},
         false},
        {"PDlog685 is the Cineon curve REDlogFilm follows",
         legacy.get(),
         u16,
         {2, ImageGammaPDlog685, ImageColorRec709},
         {2, ImageGammaREDlogFilm, ImageColorRec709},
         true},
        {"IPP2 does not know PDlog985: the clip's own curve",
         ipp2.get(),
         u16,
         {3, ImageGammaPDlog985, ImageColorRec709},
         {3, ImageGammaLog3G10, ImageColorRec709},
         true},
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded asked = decodeWith(*c.clip, lookOf(c.asked), c.type);
        const Decoded other = decodeWith(*c.clip, lookOf(c.other), c.type);
        // Both statuses are checked before the bytes, since two refused decodes could compare
        // alike and let a matching row pass.
        ASSERT_EQ(asked.status, DSDecodeOK);
        ASSERT_EQ(other.status, DSDecodeOK);
        // Comparing the result with `alike` lets one line check both kinds of row, and a failure
        // prints two booleans instead of the bytes of two pictures.
        EXPECT_EQ(asked.packed() == other.packed(), c.alike);
    }
}

// RED added HLG, gamma 2.2 and 2.6 and P3-D65 in 7.0.5: both shapes decode
// them in every version, Legacy by ignoring them (EachVersionAppliesWhatItKnows).
TEST(Develop, Ipp2sDisplayCurvesAndP3D65DecodeInEveryVersion)
{
    auto ipp2 = chartClip("develop-added.r3d", 3);
    // The 0 is a placeholder that the loop overwrites with 1 to 4 before decoding, so no decode
    // here asks for version 0.
    const Look added[] = {{0, kHybridLogGamma, ImageColorRec2020},
                          {0, kGamma2_2, ImageColorRec709},
                          {0, kGamma2_6, ImageColorDCIP3},
                          {0, ImageGammaBT1886, kDciP3D65}};
    for (int version = 1; version <= 4; ++version) {
        // The Look is taken by value because its version is changed, while the table is const and
        // is used again for the next version.
        for (Look look : added) {
            look.version = version;
            SCOPED_TRACE("version " + std::to_string(version) + " gamma " +
                         std::to_string(look.gamma) + " space " + std::to_string(look.space));
            // Only the status matters here: the four looks must be accepted in all four versions,
            // 16 decodes in total. What the pictures look like is left to
            // EachVersionAppliesWhatItKnows.
            EXPECT_EQ(decodeWith(*ipp2, lookOf(look)).status, DSDecodeOK);
        }
    }
}

// The custom PDlog is a curve only with its black point, white point and
// gamma: without them a decode that asks for it is refused, in any version.
// With PDlog685's numbers it is PDlog685.
TEST(Develop, TheCustomPdlogNeedsItsBlackWhiteAndGamma)
{
    auto legacy = chartClip("develop-pdlog.r3d", 2);
    const Decoded pdlog685 = decodeWith(*legacy, lookOf({2, ImageGammaPDlog685, ImageColorRec709}));
    ASSERT_EQ(pdlog685.status, DSDecodeOK);
    // The accepted row {1, 0, 1023, 4} sits on the limits, and the refused rows step outside them:
    // black above or equal to white, white at 1024, and a gamma of 0, 4.5 or not a number. The
    // rows of zeros are a decode that names the curve without setting its numbers, refused in
    // version 3 as in version 2.
    const struct
    {
        int version;
        std::size_t black, white;
        float gamma;
        DecodeStatus status;
    } cases[] = {
        {2, 95, 685, 0.6f, DSDecodeOK},          {1, 0, 1023, 4, DSDecodeOK},
        {2, 0, 0, 0, DSInvalidParameter},        {3, 0, 0, 0, DSInvalidParameter},
        {2, 685, 95, 0.6f, DSInvalidParameter},  {2, 95, 95, 0.6f, DSInvalidParameter},
        {2, 95, 1024, 0.6f, DSInvalidParameter}, {2, 95, 685, 0, DSInvalidParameter},
        {2, 95, 685, 4.5f, DSInvalidParameter},  {2, 95, 685, std::nanf(""), DSInvalidParameter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " black " + std::to_string(c.black) +
                     " white " + std::to_string(c.white) + " gamma " + std::to_string(c.gamma));
        // lookOf sets the version, curve and space first, then the three numbers are added to the
        // same settings object. lookOf does not touch them, so it cannot reset them.
        const Decoded d = decodeWith(*legacy, [&](ImageProcessingSettings& s) {
            lookOf({c.version, ImageGammaCustomPDlog, ImageColorRec709})(s);
            s.PdlogBlackPoint = c.black;
            s.PdlogWhitePoint = c.white;
            s.PdlogGamma = c.gamma;
        });
        EXPECT_EQ(d.status, c.status);
        // This selects the row with 95, 685 and 0.6, whose picture must match the PDlog685 decode
        // made above. The other accepted row uses different points and gamma, so only its status
        // is checked.
        if (c.status == DSDecodeOK && c.white == 685) {
            EXPECT_EQ(d.packed(), pdlog685.packed());
        }
    }
}

// Out of range is clipped, not refused: each row decodes exactly as the
// value it is clipped to; the rows that differ hold the limits where RED
// puts them.
TEST(Develop, NumbersOutOfRangeDecodeAsTheirLimits)
{
    // The clip is recorded for version 3, so the rows that change a single number decode by IPP2's
    // rules. The saturation and contrast rows switch to version 2 themselves.
    auto ipp2 = chartClip("develop-clip.r3d", 3);
    // ISO is moved to a listed value even inside the range. 2251 is 251 above 2000 but 249 below
    // 2500, so it becomes 2500, while 720, halfway between 640 and 800, goes down to 640. The
    // other numbers are only clipped at their ends, so exposure adjust 7.5 must not decode as 7.
    struct Case
    {
        const char* what;
        Change asked, same;
        // Rows match unless they say otherwise. The two that do not, tint 100 against 99 and
        // exposure adjust 7.5 against 7, would come out equal if the limit were set too tight.
        bool alike = true;
    } cases[] = {
        {"ISO 1000000 is the top one", [](auto& s) { s.ISO = 1000000; },
         [](auto& s) { s.ISO = kTopIso; }},
        {"ISO 720 is 640", [](auto& s) { s.ISO = 720; }, [](auto& s) { s.ISO = 640; }},
        {"ISO 1140 is 1000", [](auto& s) { s.ISO = 1140; }, [](auto& s) { s.ISO = 1000; }},
        {"ISO 2251 is 2500", [](auto& s) { s.ISO = 2251; }, [](auto& s) { s.ISO = 2500; }},
        {"ISO 1900 is 2000", [](auto& s) { s.ISO = 1900; }, [](auto& s) { s.ISO = 2000; }},
        {"ISO 0 is 50", [](auto& s) { s.ISO = 0; }, [](auto& s) { s.ISO = 50; }},
        {"Kelvin 250000 is 100000", [](auto& s) { s.Kelvin = 250000; },
         [](auto& s) { s.Kelvin = 100000; }},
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
        {"saturation 9 is 4 in Legacy",
         [](auto& s) {
             // Version 2 is needed because IPP2 ignores saturation, and there 9 and 4 would match
             // whatever the limit was. lookOf also sets the other controls to the same neutral
             // values on both sides, so only the saturation differs.
             lookOf(withSaturation({2, ImageGammaBT1886, ImageColorRec709}, 9))(s);
         },
         [](auto& s) {
             lookOf(withSaturation({2, ImageGammaBT1886, ImageColorRec709}, 4))(s);
         }},
        {"contrast -5 is -1 in Legacy",
         [](auto& s) {
             lookOf(withContrast({2, ImageGammaBT1886, ImageColorRec709}, -5))(s);
         },
         [](auto& s) {
             lookOf(withContrast({2, ImageGammaBT1886, ImageColorRec709}, -1))(s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded asked = decodeWith(*ipp2, c.asked);
        const Decoded same = decodeWith(*ipp2, c.same);
        ASSERT_EQ(asked.status, DSDecodeOK);
        ASSERT_EQ(same.status, DSDecodeOK);
        EXPECT_EQ(asked.packed() == same.packed(), c.alike);
    }
    // RED's white balance reaches 100000 K: a bluer light than 25000 K.
    const Decoded at25000 = decodeWith(*ipp2, [](auto& s) { s.Kelvin = 25000; });
    const Decoded at60000 = decodeWith(*ipp2, [](auto& s) { s.Kelvin = 60000; });
    // If 25000 K were the limit, 60000 K would be clipped to it and the two pictures would be
    // equal.
    EXPECT_NE(at25000.packed(), at60000.packed());
}

// A clip may record values off RED's lists and limits (an ISO between two
// of RED's, a white balance above 100000 K): asked for as recorded, they
// decode as recorded, not clipped.
TEST(Develop, TheClipsOwnValuesDecodeAsRecorded)
{
    // 900 and 120000 are values that would be changed if a caller asked for them on a clip that
    // had not recorded them.
    auto odd =
        chartClip("develop-recorded.r3d", 3, {{"iso", "900"}, {"white_balance_kelvin", "120000"}});
    ImageProcessingSettings own;
    odd->GetDefaultImageProcessingSettings(own);
    EXPECT_EQ(own.ISO, 900u);
    // An ISO item that is not a number records no ISO: the camera's 800.
    ImageProcessingSettings unread;
    // The clip is a temporary that is destroyed at the end of this statement. The settings it
    // filled in belong to the test and are read afterwards.
    chartClip("develop-iso-text.r3d", 3, {{"iso", "abc"}})
        ->GetDefaultImageProcessingSettings(unread);
    EXPECT_EQ(unread.ISO, 800u);
    EXPECT_EQ(own.Kelvin, 120000.0f);
    // The items given to this clip name no exposure adjust, tone map or roll-off, and the defaults
    // are then 0, Medium and Soft.
    EXPECT_EQ(own.ExposureAdjust, 0.0f);
    EXPECT_EQ(own.OutputToneMap, ToneMap_Medium);
    EXPECT_EQ(own.HighlightRollOff, RollOff_Soft);
    DecodeRequest request;
    const Decoded implicit = decode(*odd, request);
    // The empty change passes the clip's own settings explicitly, while `implicit` passes none.
    // Equal pictures show that 900 and 120000 are not altered on their way through a job's
    // settings.
    const Decoded recorded = decodeWith(*odd, [](auto&) {});
    const Decoded snapped = decodeWith(*odd, [](auto& s) { s.ISO = 1000; });
    ASSERT_EQ(recorded.status, DSDecodeOK);
    EXPECT_EQ(recorded.packed(), implicit.packed());
    // Had 900 been moved to 1000 in the other two decodes, they would still match each other, but
    // they would match this one as well.
    EXPECT_NE(snapped.packed(), implicit.packed());
}

// ISO is a gain relative to the clip's own: ISO 1600 on an ISO 800 clip is
// exactly one stop, as is an exposure adjust of +1 under IPP2.
TEST(Develop, DoubleTheIsoIsExactlyOneStop)
{
    auto ipp2 = chartClip("develop-iso.r3d", 3);
    // Half floats are scene-linear, with no curve after the gain, so a stop appears as a plain
    // factor of 2 in the stored values.
    const VideoPixelType linear = PixelType_HalfFloat_RGB_Interleaved;
    // The two changed decodes call this before their own setting, so all three share one colour
    // space and differ from `base` only in the gain.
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
    // ISO 1600 over the clip's 800 is a gain of 2, and an exposure adjust of 1 is 2 to the power
    // 1. The bytes must agree exactly, not just within a tolerance.
    EXPECT_EQ(iso1600.packed(), adjusted.packed());
    // Counts the channel values that were really compared, because the loop skips those close to
    // zero.
    std::size_t doubled = 0;
    for (std::size_t y = 0; y < base.height; ++y) {
        for (std::size_t x = 0; x < base.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const float v = base.value(x, y, c);
                // The smallest normal half float is 2 to the power -14, about 6.104e-5, and this
                // threshold lies just above it. From there up, doubling changes only the exponent,
                // so the comparison below can ask for exact equality.
                if (std::abs(v) < 6.2e-5f)
                    continue; // below half floats' normal range, doubling rounds
                ASSERT_EQ(iso1600.value(x, y, c), 2.0f * v) << x << "," << y << " channel " << c;
                ++doubled;
            }
        }
    }
    // With three channels a pixel, more than two thirds of all values must have been compared. For
    // a picture of 128 by 68 that is over 17408 of 26112, so the test cannot pass by skipping
    // nearly everything.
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
    // The patch is picked by index, so its name is checked first. If the chart's order changed,
    // the test would stop here instead of measuring a coloured patch.
    ASSERT_EQ(grey.name, "neutral 5");
    // Halving the sum of the edges gives the centre in the full-size chart, and halving again
    // gives it in the decode. Edges at 100 and 120 have their centre at 110, which is read at 55,
    // or 220 / 4.
    const std::size_t x = (grey.x0 + grey.x1) / 4, y = (grey.y0 + grey.y1) / 4; // half size
    struct Rgb
    {
        float r, g, b;
    };
    // Sets the colour space, applies the change, and returns the patch's mean in each channel. The
    // status check is an EXPECT because the lambda returns a value, which ASSERT does not allow.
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
    // Ratios between channels cancel any overall change in brightness, so only the shift in colour
    // counts. If the recorded grey has equal red and blue, blue must exceed red by more than a
    // fifth at 3200 K.
    EXPECT_GT(tungsten.b / tungsten.r, 1.2f * recorded.b / recorded.r);
    // Green is measured against red and blue together. For an even grey the recorded ratio is 0.5,
    // so a tint of 50 has to bring it below 0.485.
    EXPECT_LT(green.g / (green.r + green.b), 0.97f * recorded.g / (recorded.r + recorded.b));
}
