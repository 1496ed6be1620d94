// IPP2's creative stage in the stand-in SDK: the look a clip records (its
// CDL and the creative LUT beside it) in the default settings, applied by
// a decode in REDWideGamutRGB/Log3G10 against the ASC formula and the
// LUT's own values, and ignored where RED ignores it. Through the real
// decoder on chart clips from the clip writer, in both API shapes.
#include "SdkTestSupport.h"

#include <gtest/gtest.h>

#include <r3dclip/ClipSpec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace R3DSDK;
using namespace sdktest;

namespace {

// A warm look: red up, blue down, slightly desaturated.
const std::vector<float> kWarmCdl = {1.0f, 0.97f, 0.9f, 0.03f, 0.0f, -0.02f, 1, 1, 1, 0.9f};

// A LUT of size 2 whose every entry is scale * input + lift: tetrahedral
// interpolation reproduces it everywhere.
std::string affineCube(float scale, float lift)
{
    std::ostringstream text;
    text << "TITLE \"affine\"\nLUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) {
        for (int c = 0; c < 3; ++c) {
            text << lift + scale * float((i >> c) & 1) << (c < 2 ? ' ' : '\n');
        }
    }
    return text.str();
}

struct LookClip
{
    std::string path;
    std::unique_ptr<Clip> clip;
};

// The lossless chart, one frame, with the look given (none when empty).
LookClip lookClip(const std::string& name, std::vector<float> cdl, const std::string& lutText,
                  std::vector<std::pair<std::string, std::string>> meta = {})
{
    startSdk();
    r3dclip::ClipSpec spec = fixtureSpec(Fixture::Chart);
    spec.frames = 1;
    spec.colorVersion = 3; // a look is IPP2's
    spec.cdl = std::move(cdl);
    spec.meta = std::move(meta);
    if (!lutText.empty()) {
        spec.lookLut = scratchFile(name + "-source.cube");
        writeText(spec.lookLut, lutText);
    }
    LookClip made{scratchFile(name + ".r3d"), nullptr};
    r3dclip::writeClip(made.path, spec);
    made.clip = std::make_unique<Clip>(made.path.c_str());
    EXPECT_EQ(made.clip->Status(), LSClipLoaded) << name;
    return made;
}

void onLog3G10(ImageProcessingSettings& s)
{
    s.GammaCurve = ImageGammaLog3G10;
    s.ColorSpace = ImageColorREDWideGamutRGB;
}

void lookOff(ImageProcessingSettings& s)
{
    s.CdlEnabled = false;
    s.Lut3DEnabled = false;
}

double clamp01(double v)
{
    return std::min(1.0, std::max(0.0, v));
}

// The ASC CDL's v1.2 formula on one pixel, from its definition.
void ascCdl(const std::vector<float>& cdl, double rgb[3])
{
    for (int c = 0; c < 3; ++c) {
        rgb[c] = std::pow(clamp01(rgb[c] * cdl[c] + cdl[3 + c]), double(cdl[6 + c]));
    }
    const double luma = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    for (int c = 0; c < 3; ++c) {
        rgb[c] = clamp01(luma + cdl[9] * (rgb[c] - luma));
    }
}

// The largest difference, in 16-bit codes, between a decode and a function
// of another decode of the same size, pixel by pixel.
double worstCodes(const Decoded& ours, const Decoded& from,
                  const std::function<void(double rgb[3])>& reference)
{
    double worst = 0;
    for (std::size_t y = 0; y < ours.height; ++y) {
        for (std::size_t x = 0; x < ours.width; ++x) {
            double rgb[3];
            for (int c = 0; c < 3; ++c) {
                rgb[c] = from.value(x, y, c);
            }
            reference(rgb);
            for (int c = 0; c < 3; ++c) {
                const double expected = std::round(rgb[c] * 65535.0);
                const double code = std::round(ours.value(x, y, c) * 65535.0);
                worst = std::max(worst, std::abs(code - expected));
            }
        }
    }
    return worst;
}

} // namespace

TEST(Look, DefaultSettingsCarryWhatTheClipRecorded)
{
    const ImageProcessingSettings constructed;
    EXPECT_EQ(constructed.ImagePipelineMode, Full_Graded);
    EXPECT_EQ(constructed.CdlRed.Slope, 1.0f);
    EXPECT_EQ(constructed.CdlGreen.Offset, 0.0f);
    EXPECT_EQ(constructed.CdlBlue.Power, 1.0f);
    EXPECT_EQ(constructed.CdlSaturation, 1.0f);
    EXPECT_TRUE(constructed.CdlEnabled);
    EXPECT_EQ(constructed.Lut3D, nullptr);
    EXPECT_FALSE(constructed.Lut3DEnabled);

    const LookClip plain = lookClip("look-plain", {}, "");
    ImageProcessingSettings none;
    plain.clip->GetDefaultImageProcessingSettings(none);
    EXPECT_EQ(none.CdlRed.Slope, 1.0f);
    EXPECT_EQ(none.CdlSaturation, 1.0f);
    EXPECT_TRUE(none.CdlEnabled) << "RED's default for a clip that says nothing";
    EXPECT_EQ(none.Lut3D, nullptr);
    EXPECT_FALSE(none.Lut3DEnabled);
    EXPECT_FALSE(plain.clip->MetadataExists("3d_lut"));

    const LookClip warm = lookClip("look-warm", kWarmCdl, affineCube(0.9f, 0.05f));
    ImageProcessingSettings asShot;
    warm.clip->GetDefaultImageProcessingSettings(asShot);
    EXPECT_EQ(asShot.CdlRed.Offset, 0.03f);
    EXPECT_EQ(asShot.CdlGreen.Slope, 0.97f);
    EXPECT_EQ(asShot.CdlBlue.Slope, 0.9f);
    EXPECT_EQ(asShot.CdlBlue.Power, 1.0f);
    EXPECT_EQ(asShot.CdlSaturation, 0.9f);
    EXPECT_TRUE(asShot.CdlEnabled);
    EXPECT_NE(asShot.Lut3D, nullptr);
    EXPECT_TRUE(asShot.Lut3DEnabled);
    EXPECT_EQ(warm.clip->MetadataItemAsString("3d_lut"), "look-warm-source.cube");
    EXPECT_EQ(warm.clip->MetadataItemAsInt("cdl_default_enabled"), 1u);
    EXPECT_EQ(warm.clip->MetadataItemAsString("cdl_filename"), "look-warm.cdl");

    // The sidecars are the clip's files: the CDL's with its metadata, the LUT.
    std::vector<std::pair<std::string, FileType>> files;
    for (std::size_t i = 0; i < warm.clip->FileListCount(); ++i) {
        std::string path;
        const FileType type = warm.clip->FileList(i, path);
        files.emplace_back(path.substr(path.find_last_of('/') + 1), type);
    }
    EXPECT_EQ(files, (std::vector<std::pair<std::string, FileType>>{
                         {"look-warm.r3d", FileType_Clip},
                         {"look-warm-source.cube", FileType_LUT},
                         {"look-warm.cdl", FileType_Metadata}}));

    // A look recorded but off by default keeps its LUT set.
    const LookClip off = lookClip("look-off", kWarmCdl, affineCube(0.9f, 0.05f),
                                  {{"cdl_default_enabled", "0"}, {"3d_lut_default_enabled", "0"}});
    ImageProcessingSettings offByDefault;
    off.clip->GetDefaultImageProcessingSettings(offByDefault);
    EXPECT_FALSE(offByDefault.CdlEnabled);
    EXPECT_FALSE(offByDefault.Lut3DEnabled);
    EXPECT_NE(offByDefault.Lut3D, nullptr);

    // A sidecar gone, or not a LUT, is no LUT; the clip still loads.
    for (const char* damage : {"remove", "garble"}) {
        const LookClip lost =
            lookClip(std::string("look-lost-") + damage, {}, affineCube(0.9f, 0.05f));
        const std::string sidecar =
            scratchFile(std::string("look-lost-") + damage + "-source.cube");
        if (std::string(damage) == "remove") {
            std::remove(sidecar.c_str());
        } else {
            writeText(sidecar, "LUT_3D_SIZE 2\n0 0 0\n");
        }
        Clip again(lost.path.c_str());
        ASSERT_EQ(again.Status(), LSClipLoaded);
        ImageProcessingSettings s;
        again.GetDefaultImageProcessingSettings(s);
        EXPECT_EQ(s.Lut3D, nullptr) << damage;
        EXPECT_TRUE(s.Lut3DEnabled) << damage;
    }
}

// Each row: the look decode of the clip against a reference computed from
// its decode without the look, in REDWideGamutRGB/Log3G10, within one
// 16-bit code. The CDLs' gains are at most 1, so the rounding of the
// decode the reference starts from cannot grow on the way.
TEST(Look, AppliedInLog3G10OnRedWideGamutTheCdlFirst)
{
    const std::vector<float> liftOnly = {1, 1, 1, 0.1f, 0.1f, 0.1f, 1, 1, 1, 1};
    const struct
    {
        const char* name;
        std::vector<float> cdl;
        std::string lut;
        std::function<void(double rgb[3])> reference;
    } cases[] = {
        {"cdl", kWarmCdl, "", [](double rgb[3]) { ascCdl(kWarmCdl, rgb); }},
        {"lut",
         {},
         affineCube(0.9f, 0.05f),
         [](double rgb[3]) {
             for (int c = 0; c < 3; ++c)
                 rgb[c] = 0.05 + 0.9 * rgb[c];
         }},
        {"cdl-then-lut", liftOnly, affineCube(0.5f, 0.0f),
         [liftOnly](double rgb[3]) {
             ascCdl(liftOnly, rgb);
             for (int c = 0; c < 3; ++c)
                 rgb[c] *= 0.5;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LookClip made = lookClip(std::string("look-apply-") + c.name, c.cdl, c.lut);
        const Decoded asShot = decodeWith(*made.clip, onLog3G10);
        const Decoded none = decodeWith(*made.clip, [](ImageProcessingSettings& s) {
            onLog3G10(s);
            lookOff(s);
        });
        ASSERT_EQ(asShot.status, DSDecodeOK);
        ASSERT_EQ(none.status, DSDecodeOK);
        EXPECT_LE(worstCodes(asShot, none, c.reference), 1.0);
        // The reference could have failed: the look moves the picture far.
        EXPECT_GT(worstCodes(asShot, none, [](double*) {}), 500.0);
    }
}

TEST(Look, OffItEqualsAClipRecordedWithoutOne)
{
    const LookClip warm = lookClip("look-none-warm", kWarmCdl, affineCube(0.9f, 0.05f));
    const LookClip plain = lookClip("look-none-plain", {}, "");
    const Change display = [](ImageProcessingSettings& s) {
        s.GammaCurve = ImageGammaBT1886;
        s.ColorSpace = ImageColorRec709;
    };
    const Decoded asShot = decodeWith(*warm.clip, display);
    const Decoded none = decodeWith(*warm.clip, [&](ImageProcessingSettings& s) {
        display(s);
        lookOff(s);
    });
    const Decoded noLut = decodeWith(*warm.clip, [&](ImageProcessingSettings& s) {
        display(s);
        s.CdlEnabled = false;
        s.Lut3D = nullptr;
    });
    const Decoded without = decodeWith(*plain.clip, display);
    ASSERT_EQ(asShot.status, DSDecodeOK);
    EXPECT_NE(asShot.packed(), without.packed());
    EXPECT_EQ(none.packed(), without.packed());
    EXPECT_EQ(noLut.packed(), without.packed());
    // Warm: red above blue on the chart's neutral, which the clip without a look keeps neutral.
    const std::size_t x = asShot.width / 2, y = asShot.height / 2;
    EXPECT_GT(asShot.mean(x, y, 0) - asShot.mean(x, y, 2),
              without.mean(x, y, 0) - without.mean(x, y, 2) + 0.02);

    // A job without image processing decodes the look as the default settings hold it.
    DecodeRequest own;
    const Decoded defaults = decodeWith(*warm.clip, [](ImageProcessingSettings&) {});
    EXPECT_EQ(decode(*warm.clip, own).packed(), defaults.packed());
}

// Each row: the look clip and the clip without a look decode alike.
TEST(Look, LegacyPrimaryDevelopmentAndHalfFloatsIgnoreIt)
{
    const LookClip warm = lookClip("look-ignored-warm", kWarmCdl, affineCube(0.9f, 0.05f));
    const LookClip plain = lookClip("look-ignored-plain", {}, "");
    const struct
    {
        const char* what;
        Change change;
        VideoPixelType type;
    } cases[] = {
        {"Legacy", [](ImageProcessingSettings& s) { s.Version = ColorVersion2; },
         PixelType_16Bit_RGB_Interleaved},
        {"primary development only",
         [](ImageProcessingSettings& s) { s.ImagePipelineMode = Primary_Development_Only; },
         PixelType_16Bit_RGB_Interleaved},
        {"half float", [](ImageProcessingSettings&) {}, PixelType_HalfFloat_RGB_Interleaved},
        {"ACES", [](ImageProcessingSettings&) {}, PixelType_HalfFloat_RGB_ACES_Int},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded withLook = decodeWith(*warm.clip, c.change, c.type);
        ASSERT_EQ(withLook.status, DSDecodeOK);
        EXPECT_EQ(withLook.packed(), decodeWith(*plain.clip, c.change, c.type).packed());
    }
    // Primary development alone delivers REDWideGamutRGB/Log3G10, whatever was asked.
    const Decoded primary = decodeWith(*plain.clip, [](ImageProcessingSettings& s) {
        s.ImagePipelineMode = Primary_Development_Only;
        s.ExposureCompensation += 1; // not primary development's
    });
    const Decoded log = decodeWith(*plain.clip, [](ImageProcessingSettings& s) {
        onLog3G10(s);
        s.OutputToneMap = ToneMap_High; // no tone map on a log curve
    });
    EXPECT_EQ(primary.packed(), log.packed());
}

TEST(Look, NumbersAreClippedAndNonFiniteOnesRefused)
{
    const LookClip plain = lookClip("look-limits", {}, "");
    const auto cdl = [](float slope, float offset, float power, float saturation) {
        return [=](ImageProcessingSettings& s) {
            for (SlopeOffsetPower* channel : {&s.CdlRed, &s.CdlGreen, &s.CdlBlue}) {
                *channel = {slope, offset, power};
            }
            s.CdlSaturation = saturation;
        };
    };
    EXPECT_EQ(decodeWith(*plain.clip, cdl(9, -3, 7, 12)).packed(),
              decodeWith(*plain.clip, cdl(2, -1, 4, 4)).packed());
    EXPECT_EQ(decodeWith(*plain.clip, cdl(-1, 0, -2, -1)).packed(),
              decodeWith(*plain.clip, cdl(0, 0, 0, 0)).packed());
    EXPECT_EQ(decodeWith(*plain.clip, cdl(1, 0, std::nanf(""), 1)).status, DSInvalidParameter);
    EXPECT_EQ(decodeWith(*plain.clip,
                         [](ImageProcessingSettings& s) { s.ImagePipelineMode = ImagePipeline(2); })
                  .status,
              DSInvalidParameter);

    ImageProcessingSettings s;
    cdl(9, -3, 7, 12)(s);
    s.CheckBounds();
    EXPECT_EQ(s.CdlRed.Slope, 2.0f);
    EXPECT_EQ(s.CdlGreen.Offset, -1.0f);
    EXPECT_EQ(s.CdlBlue.Power, 4.0f);
    EXPECT_EQ(s.CdlSaturation, 4.0f);
}

TEST(Look, LoadCreativeLutByNameOrPath)
{
    const LookClip plain = lookClip("look-load", {}, "");
    const std::string beside = scratchFile("look-load-extra.cube");
    writeText(beside, affineCube(0.9f, 0.05f));
    Lut3D* byName = plain.clip->LoadCreativeLut("look-load-extra.cube");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(plain.clip->LoadCreativeLut(beside.c_str()), byName) << "read once";

    writeText(scratchFile("look-load-bad.cube"), "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
    EXPECT_EQ(plain.clip->LoadCreativeLut("look-load-bad.cube"), nullptr);
    EXPECT_EQ(plain.clip->LoadCreativeLut("look-load-missing.cube"), nullptr);
    EXPECT_EQ(plain.clip->LoadCreativeLut(""), nullptr);
    EXPECT_EQ(plain.clip->LoadCreativeLut(nullptr), nullptr);
    Clip empty;
    EXPECT_EQ(empty.LoadCreativeLut(beside.c_str()), nullptr);

    // Set on a clip that records none, it applies when enabled, and only then.
    const Decoded plainLog = decodeWith(*plain.clip, onLog3G10);
    const Decoded withLut = decodeWith(*plain.clip, [&](ImageProcessingSettings& s) {
        onLog3G10(s);
        s.Lut3D = byName;
        s.Lut3DEnabled = true;
    });
    EXPECT_LE(worstCodes(withLut, plainLog,
                         [](double rgb[3]) {
                             for (int c = 0; c < 3; ++c)
                                 rgb[c] = 0.05 + 0.9 * rgb[c];
                         }),
              1.0);
    EXPECT_EQ(decodeWith(*plain.clip,
                         [&](ImageProcessingSettings& s) {
                             onLog3G10(s);
                             s.Lut3D = byName;
                         })
                  .packed(),
              plainLog.packed());
}
