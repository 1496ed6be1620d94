// The decode settings as a reader holds them: value names in, SDK values
// stored, names reported back.
#include "ColorDescription.h"
#include "DecodeSettings.h"
#include "DozudI3Z.h"
#include "StartedSdk.h"
#include "StdoutCapture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cmath>
#include <locale>
#include <memory>
#include <string>

using ZanMovie::DozudI3Z;
using ZanMovie::DozudI3ZIO;

namespace {

// Readers hold an SDK clip, so they are made only once the SDK has started.
const auto* const sdk = ::testing::AddGlobalTestEnvironment(new StartedSdk(ROZ_PLUGIN_DIR));

// GoogleTest builds a new fixture for each test, so a setting changed in one test is gone in the
// next and every test starts from the fallbacks.
struct ReaderFixture : ::testing::Test
{
    void SetUp() override
    {
        ROZ_REQUIRE_STARTED_SDK();
        reader = std::make_unique<DozudI3Z>(&io);
    }

    // The reader is given the address of io, so io is declared first: members are destroyed in
    // reverse order, and the descriptor then outlives the reader.
    DozudI3ZIO io;
    std::unique_ptr<DozudI3Z> reader;

    std::string get(const std::string& key) { return reader->getStringAttribute(key); }
    void set(const std::string& key, const std::string& value)
    {
        reader->setStringAttribute(key, value);
    }
};

using Settings = ReaderFixture;

TEST_F(Settings, FreshReaderReportsTheFallbacks)
{
    // Nothing has been set yet, so these values come from the reader's construction out of an
    // untouched descriptor.
    EXPECT_EQ(get("VideoDecodeMode"), "DECODE_QUARTER_RES_GOOD");
    EXPECT_EQ(get("VideoPixelType"), "PixelType_HalfFloat_RGB_ACES_Int");
    EXPECT_EQ(get("ImageGammaCurve"), "ImageGammaLinear");
    EXPECT_EQ(get("ImageColorSpace"), "ACES");
    EXPECT_EQ(get("HdrBlendAlgorithm"), "HDRx_MAGIC_MOTION");
    EXPECT_EQ(get("HdrBias"), "0");

    // Underneath the ACES read-back the fields hold gamma 0 and colour space 11.
    set("VideoPixelType", "PixelType_16Bit_RGB_Planar");
    // The integer pixel type lifts the ACES override on read-back without changing the two fields,
    // so these lines see what was stored all along. The colour space now reads ImageColorREDcolor4
    // where it read ACES a moment ago.
    EXPECT_EQ(get("ImageGammaCurve"), "ImageGammaLinear");
    EXPECT_EQ(get("ImageColorSpace"), "ImageColorREDcolor4");
}

struct NamesOfSetting
{
    const char* key;
    std::vector<const char*> names;
    const char* fallback;
    bool development = false; // an empty text takes it back
};

const NamesOfSetting allNames[] = {
    {"VideoDecodeMode",
     {"DECODE_FULL_RES_PREMIUM", "DECODE_HALF_RES_PREMIUM", "DECODE_HALF_RES_GOOD",
      "DECODE_QUARTER_RES_GOOD", "DECODE_EIGHT_RES_GOOD", "DECODE_SIXTEENTH_RES_GOOD",
      "DECODE_ROCKET_CUSTOM_RES"},
     "DECODE_QUARTER_RES_GOOD"},
    {"VideoPixelType",
     {"PixelType_HalfFloat_RGB_ACES_Int", "PixelType_HalfFloat_RGB_Interleaved",
      "PixelType_16Bit_RGB_Planar", "PixelType_16Bit_RGB_Interleaved",
      "PixelType_8Bit_BGRA_Interleaved", "PixelType_10Bit_DPX_MethodB",
      "PixelType_12Bit_BGR_Interleaved", "PixelType_8Bit_BGR_Interleaved"},
     "PixelType_HalfFloat_RGB_ACES_Int"},
    {"ImageGammaCurve",
     {"ImageGammaLinear", "ImageGammaRec709", "ImageGammaREDspace", "ImageGammaREDlog",
      "ImageGammaREDgamma", "ImageGammaSRGB", "ImageGammaREDlogFilm", "ImageGammaREDgamma2",
      "ImageGammaREDgamma3", "ImageGammaREDgamma4", "ImageGammaHDR2084", "ImageGammaBT1886",
      "ImageGammaLog3G12", "ImageGammaLog3G10"},
     "ImageGammaLinear"},
    {"ImageColorSpace",
     {"ImageColorCameraRGB", "ImageColorRec709", "ImageColorREDspace", "ImageColorREDcolor",
      "ImageColorSRGB", "ImageColorAdobe1998", "ImageColorREDcolor2", "ImageColorREDcolor3",
      "ImageColorDRAGONcolor", "ImageColorREDcolor4", "ImageColorDRAGONcolor2", "ImageColorRec2020",
      "ImageColorREDWideGamutRGB"},
     "ImageColorREDcolor4"},
    {"HdrBlendAlgorithm", {"HDRx_SIMPLE_BLEND", "HDRx_MAGIC_MOTION"}, "HDRx_MAGIC_MOTION"},
    // RED's defaults.
    {"OutputToneMap",
     {"ToneMap_Low", "ToneMap_Medium", "ToneMap_High", "ToneMap_None"},
     "ToneMap_Medium",
     true},
    {"HighlightRollOff",
     {"RollOff_None", "RollOff_Hard", "RollOff_Medium", "RollOff_Soft", "RollOff_Very_Soft"},
     "RollOff_Soft",
     true},
};

TEST_F(Settings, EveryValueNameReadsBackAsItself)
{
    // An integer pixel type, so gamma and colour space read back as stored.
    for (const NamesOfSetting& setting : allNames) {
        for (const char* name : setting.names) {
            // The type is set again for every name, so the result does not depend on the order of
            // the rows. With the fresh reader's ACES type, every gamma would read ImageGammaLinear
            // and every colour space ACES. When the pixel type is itself under test, the name set
            // next is the one that counts.
            if (std::string(setting.key) != "VideoPixelType") {
                set("VideoPixelType", "PixelType_16Bit_RGB_Interleaved");
            }
            set(setting.key, name);
            EXPECT_EQ(get(setting.key), name) << setting.key;
        }
    }
}

TEST_F(Settings, UnrecognisedNamesSelectTheFallback)
{
    const std::string integerType = "PixelType_16Bit_RGB_Interleaved";
    for (const NamesOfSetting& setting : allNames) {
        const std::string known = setting.names.front() == std::string(setting.fallback)
                                      ? setting.names.back()
                                      : setting.names.front();
        std::string lower = known;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        for (const std::string& bad : {std::string(), lower, known + " ", " " + known,
                                       known.substr(0, known.size() - 1), std::string("ACES")}) {
            set("VideoPixelType", integerType);
            set(setting.key, known);
            set(setting.key, bad);
            EXPECT_EQ(get(setting.key), bad.empty() && setting.development ? "" : setting.fallback)
                << setting.key << " '" << bad << "'";
        }
    }
}

TEST_F(Settings, SimpleIsNotTheSimpleBlend)
{
    set("HdrBlendAlgorithm", "HDRx_SIMPLE_BLEND");
    set("HdrBlendAlgorithm", "simple");
    // The simple blend was stored first, so reading HDRx_MAGIC_MOTION shows that the short word
    // was treated as unrecognised and replaced it.
    EXPECT_EQ(get("HdrBlendAlgorithm"), "HDRx_MAGIC_MOTION");
}

TEST_F(Settings, HalfFloatTypesReadBackLinearAndAcesReadsBackAces)
{
    set("ImageGammaCurve", "ImageGammaREDlogFilm");
    set("ImageColorSpace", "ImageColorRec2020");

    set("VideoPixelType", "PixelType_HalfFloat_RGB_Interleaved");
    // A half-float type that is not ACES overrides the gamma alone; the colour space still reads
    // as stored.
    EXPECT_EQ(get("ImageGammaCurve"), "ImageGammaLinear");
    EXPECT_EQ(get("ImageColorSpace"), "ImageColorRec2020");

    set("VideoPixelType", "PixelType_HalfFloat_RGB_ACES_Int");
    EXPECT_EQ(get("ImageGammaCurve"), "ImageGammaLinear");
    EXPECT_EQ(get("ImageColorSpace"), "ACES");

    set("VideoPixelType", "PixelType_16Bit_RGB_Planar");
    // Both stored values come back once an integer type is chosen, so the overrides act when
    // reading and do not write to the fields.
    EXPECT_EQ(get("ImageGammaCurve"), "ImageGammaREDlogFilm");
    EXPECT_EQ(get("ImageColorSpace"), "ImageColorRec2020");
}

TEST_F(Settings, AcesAsAColorSpaceNameSelectsREDcolor4)
{
    set("VideoPixelType", "PixelType_8Bit_BGR_Interleaved");
    set("ImageColorSpace", "ImageColorRec709");
    set("ImageColorSpace", "ACES");
    // ImageColorRec709 was stored first, so the result is a real change. ACES is reported only
    // under the ACES pixel type; given as a value, it ends at the same colour space as an unknown
    // name.
    EXPECT_EQ(get("ImageColorSpace"), "ImageColorREDcolor4");
}

struct BiasCase
{
    const char* text;
    float stored;
    // Read-back has at most six significant digits, so it can lose precision: 123456789 comes back
    // as 1.23457e+08, which is a different number if set again.
    const char* readBack;
};

const BiasCase biasCases[] = {
    {"", 0.0f, "0"},
    {"abc", 0.0f, "0"},
    {"0.5abc", 0.5f, "0.5"},
    {"-1", -1.0f, "-1"},
    {"1e-3", 0.001f, "0.001"},
    {"2", 2.0f, "2"}, // no clamping
    {"0.25", 0.25f, "0.25"},
    {"  0.75", 0.75f, "0.75"},
    {"0x1p-1", 0.5f, "0.5"},
    {"0.1", 0.1f, "0.1"},
    {"0.0000001", 1e-7f, "1e-07"},
    {"123456789", 123456789.0f, "1.23457e+08"},
    {"inf", INFINITY, "inf"},
};

TEST_F(Settings, BiasTextsAreReadAsStrtodReadsThem)
{
    for (const BiasCase& c : biasCases) {
        // The parser is checked for the exact float first, since the read-back text is rounded and
        // could hide a small difference.
        EXPECT_EQ(ZanMovie::hdrBiasFromText(c.text), c.stored) << "'" << c.text << "'";
        set("HdrBias", "7");
        set("HdrBias", c.text);
        // The 7 set beforehand shows that text without a number stores 0 and does not leave the
        // old bias in place.
        EXPECT_EQ(get("HdrBias"), c.readBack) << "'" << c.text << "'";
    }
    // NaN is unequal to everything, itself included, so it cannot be a row in the table, where
    // values are compared with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(ZanMovie::hdrBiasFromText("nan")));
}

// Hosts adopt the user's locale; a comma decimal separator must change
// neither how a bias is read nor how it is written.
TEST_F(Settings, BiasDoesNotFollowTheProcessLocale)
{
    const char* german = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
        // A successful setlocale switches the process at once, while a failed one returns null and
        // changes nothing, so the skip below leaves the locale as it was.
        if (std::setlocale(LC_ALL, name)) {
            german = name;
            break;
        }
    }
    if (!german) {
        GTEST_SKIP() << "no locale with a comma decimal separator is installed";
    }
    // This sets the C++ global locale too, which streams created later pick up, so both C and C++
    // number conversions are covered. With a comma separator, a locale-bound strtod would stop at
    // the point and read 0.5 as 0.
    std::locale previous = std::locale::global(std::locale(german));

    set("HdrBias", "0.5");
    const std::string readBack = get("HdrBias");
    const float parsed = ZanMovie::hdrBiasFromText("-0.25");

    // Locales are restored before the checks, so no later test runs under the comma separator.
    // Both results were taken while it was active.
    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(readBack, "0.5");
    EXPECT_EQ(parsed, -0.25f);
}

TEST_F(Settings, OptionNamesAreNotKeys)
{
    StdoutCapture out;
    set("videoDecodeMode", "DECODE_FULL_RES_PREMIUM");
    set("HDRBIAS", "1");
    // Keys are case-sensitive. Each unknown key prints one line, in call order, and the settings
    // with similar names keep their fallbacks.
    EXPECT_EQ(out.lines(),
              (std::vector<std::string>{"DozudI3Z: unknown string attribute videoDecodeMode",
                                        "DozudI3Z: unknown string attribute HDRBIAS"}));
    EXPECT_EQ(get("VideoDecodeMode"), "DECODE_QUARTER_RES_GOOD");
    EXPECT_EQ(get("HdrBias"), "0");
}

TEST_F(Settings, OtherKeysAreTheHostBasesOnTheGetter)
{
    // The host's own store answers for keys that are not settings; the
    // reader's setter never reaches it, so fill it through the base.
    reader->ZanMovie::Movie::setStringAttribute("Host/Note", "kept");
    // Capture begins after the base store is filled, so it covers the getters alone. Unlike the
    // setter, the getter prints nothing for an unknown key and returns an empty string.
    StdoutCapture out;
    EXPECT_EQ(get("Host/Note"), "kept");
    EXPECT_EQ(get("Never/Set"), "");
    EXPECT_EQ(out.text(), "");
}

TEST_F(Settings, OtherAttributeKindsDoNotReachTheSettings)
{
    reader->setDoubleAttribute("HdrBias", 0.5);
    reader->setBoolAttribute("HdrBias", true);
    reader->setIntAttribute("HdrBias", 3);
    EXPECT_EQ(get("HdrBias"), "0");
    // The typed getters answer zero or false even after the typed setters were called with the
    // same key, so nothing written that way can be read back here.
    EXPECT_EQ(reader->getDoubleAttribute("HdrBias"), 0.0);
    EXPECT_FALSE(reader->getBoolAttribute("HdrBias"));
    EXPECT_EQ(reader->getIntAttribute("HdrBias"), 0);
}

// The fixture is not used because its reader is built in SetUp, before a test could fill the
// descriptor; here the texts must be in place first.
TEST(SettingsFromDescriptor, ReaderTakesOverTheDescriptorsTexts)
{
    ROZ_REQUIRE_STARTED_SDK();
    DozudI3ZIO io;
    io.setStringAttribute("VideoPixelType", "PixelType_16Bit_RGB_Planar");
    io.setStringAttribute("ImageGammaCurve", "ImageGammaLog3G10");
    io.setStringAttribute("HdrBias", "-0.5");
    // The descriptor takes any text; the name is resolved when the reader is built, which gives
    // the fallback checked below.
    io.setStringAttribute("VideoDecodeMode", "no such mode");
    DozudI3Z reader(&io);
    EXPECT_EQ(reader.getStringAttribute("VideoPixelType"), "PixelType_16Bit_RGB_Planar");
    EXPECT_EQ(reader.getStringAttribute("ImageGammaCurve"), "ImageGammaLog3G10");
    EXPECT_EQ(reader.getStringAttribute("HdrBias"), "-0.5");
    EXPECT_EQ(reader.getStringAttribute("VideoDecodeMode"), "DECODE_QUARTER_RES_GOOD");

    // A change on one reader stays on it.
    reader.setStringAttribute("HdrBias", "1");
    DozudI3Z other(&io);
    // The second reader still finds -0.5, so setting 1 on the first did not write back to the
    // shared descriptor.
    EXPECT_EQ(other.getStringAttribute("HdrBias"), "-0.5");
}

TEST(DecodeModeDivisors, FollowTheModeTable)
{
    using namespace ZanMovie;
    EXPECT_EQ(decodeModeDivisor(decodeModeFromName("DECODE_FULL_RES_PREMIUM")), 1u);
    EXPECT_EQ(decodeModeDivisor(decodeModeFromName("DECODE_HALF_RES_PREMIUM")), 2u);
    // The divisor follows the resolution alone: the premium and good half modes both give 2.
    EXPECT_EQ(decodeModeDivisor(decodeModeFromName("DECODE_HALF_RES_GOOD")), 2u);
    EXPECT_EQ(decodeModeDivisor(decodeModeFromName("DECODE_QUARTER_RES_GOOD")), 4u);
    EXPECT_EQ(decodeModeDivisor(decodeModeFromName("DECODE_EIGHT_RES_GOOD")), 8u);
    EXPECT_EQ(decodeModeDivisor(decodeModeFromName("DECODE_SIXTEENTH_RES_GOOD")), 16u);
    // The custom-resolution mode divides by 1, as does a mode value outside the table, so the
    // result is never 0 in these cases.
    EXPECT_EQ(decodeModeDivisor(decodeModeFromName("DECODE_ROCKET_CUSTOM_RES")), 1u);
    EXPECT_EQ(decodeModeDivisor(0x12345678u), 1u);
}

} // namespace

// ---------------------------------------------------------------------------
// The colour-version API as each SDK release has it: what a release lacks
// is found from its types, as the SDK's own are found here.

namespace colour_api {

// The enum converts to int implicitly but not back, so code that stores a plain int version in
// such a field needs a cast.
enum FakeVersion : int
{
    Two = 2,
    Three = 3,
};

struct SettingsWithoutVersion
{
    // The two values differ, so a mix-up of gamma and colour space would show in the checks.
    int GammaCurve = 18, ColorSpace = 15;
};
struct SettingsWithVersion : SettingsWithoutVersion
{
    FakeVersion Version = Three;
};

// A clip with the item only, and one with the whole API.
struct ItemOnlyClip
{
    int MetadataItemAsInt(const std::string& key) const
    {
        // Other keys give 0, so a lookup under a wrong key could not yield the expected 3.
        return key == "clip_default_color_version" ? 3 : 0;
    }
};
struct FullClip : ItemOnlyClip
{
    FakeVersion DefaultColorVersion() const { return Three; }
    FakeVersion MinimumColorVersion() const { return Three; }
};

} // namespace colour_api

TEST(ColorVersionApi, WhatAnSdkLacksIsFoundAtCompileTimeAndFilledIn)
{
    using namespace colour_api;
    // These are settled while compiling: a trait that misjudges a type stops the build before any
    // test runs.
    static_assert(ZanMovie::SettingsHaveVersion<SettingsWithVersion>::value);
    static_assert(ZanMovie::ClipHasDefaultColorVersion<FullClip>::value);
    static_assert(!ZanMovie::SettingsHaveVersion<SettingsWithoutVersion>::value);
    static_assert(!ZanMovie::ClipHasMinimumColorVersion<ItemOnlyClip>::value);

    // No Version in the settings: every clip decodes in Legacy.
    const ZanMovie::ClipColor legacy = ZanMovie::clipColorOf(FullClip(), SettingsWithoutVersion());
    // The clip itself answers 3 for both versions, yet 2 and 1 come out: without a Version field
    // to set, the clip's answers are not used.
    EXPECT_EQ(legacy.defaultVersion, 2);
    EXPECT_EQ(legacy.minimumVersion, 1);
    // The clip item stands in for DefaultColorVersion; without
    // MinimumColorVersion every version is accepted.
    const ZanMovie::ClipColor itemOnly =
        ZanMovie::clipColorOf(ItemOnlyClip(), SettingsWithVersion());
    EXPECT_EQ(itemOnly.defaultVersion, 3);
    EXPECT_EQ(itemOnly.minimumVersion, 1);
    EXPECT_EQ(itemOnly.gammaCurve, 18);
    EXPECT_EQ(itemOnly.colorSpace, 15);
    const ZanMovie::ClipColor full = ZanMovie::clipColorOf(FullClip(), SettingsWithVersion());
    EXPECT_EQ(full.minimumVersion, 3);

    // Version starts at Three, so finding Two afterwards proves the write.
    SettingsWithVersion settings;
    ZanMovie::setColorVersion(settings, 2);
    EXPECT_EQ(settings.Version, Two);
    SettingsWithoutVersion none;
    ZanMovie::setColorVersion(none, 2); // compiles, and does nothing
    // Answers outside the known versions: a default of 1 to 4, a minimum up to it.
    EXPECT_EQ(ZanMovie::checkedClipColor({0, 1, 0, 0}).defaultVersion, 2);
    // A minimum of 7 lies above the default of 3 and comes down to it; a default of 0 is below the
    // range and becomes 2.
    EXPECT_EQ(ZanMovie::checkedClipColor({3, 7, 0, 0}).minimumVersion, 3);
}

// A clip recorded for version 1: its renames are labelled as applied, and
// said, also where the clip's own values stand in for a choice version 1
// does not know.
TEST(ColorVersionApi, VersionOneAppliesTheForerunnersOfNewerCurvesAndSpaces)
{
    const ZanMovie::ClipColor versionOne{1, 1, 9, 15};
    const ZanMovie::AppliedColor chosen =
        ZanMovie::appliedColor({0x52423649, 9, 15, true}, versionOne); // 'RB6I'
    EXPECT_EQ(chosen.version, 1);
    EXPECT_EQ(chosen.gammaCurve, 3); // REDlogFilm as REDlog
    EXPECT_EQ(chosen.colorSpace, 0); // REDWideGamutRGB as CameraRGB
    EXPECT_TRUE(chosen.gammaReplaced);
    EXPECT_TRUE(chosen.colorSpaceReplaced);
    EXPECT_STREQ(ZanMovie::colorVersionName(chosen.version), "Legacy");
    const ZanMovie::AppliedColor other =
        ZanMovie::appliedColor({0x52423649, 0, 13, true}, versionOne);
    EXPECT_EQ(other.colorSpace, 2); // Rec2020 as REDspace
    EXPECT_FALSE(other.gammaReplaced);
    const ZanMovie::AppliedColor unknown =
        ZanMovie::appliedColor({0x52423649, 19, 18, true}, versionOne); // HLG on P3-D65
    EXPECT_EQ(unknown.gammaCurve, 3);
    EXPECT_EQ(unknown.colorSpace, 0);
    // DCI-P3 and ProPhoto came with version 2: the clip's own space, as
    // version 1 shows it, as the SDK applies it.
    for (std::int32_t space : {16, 17, 18}) {
        const ZanMovie::AppliedColor newer =
            ZanMovie::appliedColor({0x52423649, 0, space, true}, versionOne);
        EXPECT_EQ(newer.colorSpace, 0) << space;
        EXPECT_TRUE(newer.colorSpaceReplaced) << space;
    }
}

namespace colour_api {

// A host's frame buffer with only the setters every host has, and one whose
// library can also forget the whole description.
struct SettersOnlyFrameBuffer
{
    // The fields start filled, so a call that did nothing would fail the checks for empty names.
    std::string transfer = "Rec709", space = "Rec709";
    // No setter reaches this flag, which lets the test tell the full clear from the setter route.
    bool primaries = true;
    void setTransferFunction(const std::string& name) { transfer = name; }
    void setPrimaryColorSpace(const std::string& name) { space = name; }
};
struct ClearingFrameBuffer : SettersOnlyFrameBuffer
{
    void clearColorDescription()
    {
        transfer.clear();
        space.clear();
        primaries = false;
    }
};

} // namespace colour_api

TEST(ColorVersionApi, AReusedFrameBufferForgetsItsDescriptionAsTheHostAllows)
{
    using namespace colour_api;
    static_assert(ZanMovie::CanClearColorDescription<ClearingFrameBuffer>::value);
    static_assert(!ZanMovie::CanClearColorDescription<SettersOnlyFrameBuffer>::value);

    ClearingFrameBuffer clearing;
    ZanMovie::forgetColorDescription(clearing);
    // Only clearColorDescription turns this off, so it proves that the host's own clear was chosen
    // over the inherited setters.
    EXPECT_FALSE(clearing.primaries);
    EXPECT_EQ(clearing.transfer, "");
    // Without the host's clear, the names are emptied through the setters.
    SettersOnlyFrameBuffer settersOnly;
    ZanMovie::forgetColorDescription(settersOnly);
    EXPECT_EQ(settersOnly.transfer, "");
    EXPECT_EQ(settersOnly.space, "");
    // The setter route empties the names but cannot reach the primaries, so they stay set; this is
    // the expected limit on such a host.
    EXPECT_TRUE(settersOnly.primaries);
}
