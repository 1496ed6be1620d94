#include "DecodeSettings.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace ZanMovie {

namespace {

// The lookup templates rely only on the member names name and value, so any row type with both can
// share them.
template <class Value> struct NamedValue
{
    const char* name;
    Value value;
};

// Keeps the name and value members the lookup templates need and adds the divisor, so a mode and
// its scale cannot drift apart.
struct DecodeMode
{
    const char* name;
    std::uint32_t value;
    unsigned int divisor;
};

// One table per setting, read in both directions. Each value is the SDK's
// own number, not the name of an SDK enumerator: so the plug-in builds
// against every release of RED's headers, and names that a release dropped
// ("DECODE_ROCKET_CUSTOM_RES" in 8.6, "PixelType_12Bit_BGR_Interleaved" in
// 8.5) still reach the SDK, which answers them with its own status.

const DecodeMode decodeModes[] = {
    {"DECODE_FULL_RES_PREMIUM", 0x44465250, 1},    // 'DFRP'
    {"DECODE_HALF_RES_PREMIUM", 0x44485250, 2},    // 'DHRP'
    {"DECODE_HALF_RES_GOOD", 0x44485247, 2},       // 'DHRG'
    {"DECODE_QUARTER_RES_GOOD", 0x44515247, 4},    // 'DQRG'
    {"DECODE_EIGHT_RES_GOOD", 0x44455247, 8},      // 'DERG'
    {"DECODE_SIXTEENTH_RES_GOOD", 0x44535247, 16}, // 'DSRG'
    {"DECODE_ROCKET_CUSTOM_RES", 0x44524352, 1},   // 'DRCR'
};

const NamedValue<std::uint32_t> pixelTypes[] = {
    {"PixelType_HalfFloat_RGB_ACES_Int", 0x52424841},    // 'RBHA'
    {"PixelType_HalfFloat_RGB_Interleaved", 0x52424846}, // 'RBHF'
    {"PixelType_16Bit_RGB_Planar", 0x52423650},          // 'RB6P'
    {"PixelType_16Bit_RGB_Interleaved", 0x52423649},     // 'RB6I'
    {"PixelType_8Bit_BGRA_Interleaved", 0x42524138},     // 'BRA8'
    {"PixelType_10Bit_DPX_MethodB", 0x44503042},         // 'DP0B'
    {"PixelType_12Bit_BGR_Interleaved", 0x42523132},     // 'BR12'
    {"PixelType_8Bit_BGR_Interleaved", 0x42475238},      // 'BGR8'
};

// The numbers have gaps (3 is followed by 7), so rows are found by comparing values, never by
// using a value as an index.
const NamedValue<std::int32_t> gammaCurves[] = {
    {"ImageGammaLinear", 0},     {"ImageGammaRec709", 1},     {"ImageGammaREDspace", 2},
    {"ImageGammaREDlog", 3},     {"ImageGammaREDgamma", 7},   {"ImageGammaSRGB", 8},
    {"ImageGammaREDlogFilm", 9}, {"ImageGammaREDgamma2", 10}, {"ImageGammaREDgamma3", 11},
    {"ImageGammaREDgamma4", 12}, {"ImageGammaHDR2084", 14},   {"ImageGammaBT1886", 15},
    {"ImageGammaLog3G12", 16},   {"ImageGammaLog3G10", 18},   {"ImageGammaHybridLogGamma", 19},
    {"ImageGamma2_2", 20},       {"ImageGamma2_6", 21},
};

const NamedValue<std::int32_t> colorSpaces[] = {
    {"ImageColorCameraRGB", 0},
    {"ImageColorRec709", 1},
    {"ImageColorREDspace", 2},
    {"ImageColorREDcolor", 3},
    {"ImageColorSRGB", 4},
    {"ImageColorAdobe1998", 5},
    {"ImageColorREDcolor2", 6},
    {"ImageColorREDcolor3", 8},
    {"ImageColorDRAGONcolor", 9},
    {"ImageColorREDcolor4", 11},
    {"ImageColorDRAGONcolor2", 12},
    {"ImageColorRec2020", 13},
    {"ImageColorREDWideGamutRGB", 15},
    {"ImageColorDCIP3", 16},
    {"ImageColorProPhotoRGB", 17},
    {"ImageColorDCIP3D65", 18},
};

// IPP2's output choices, by RED's numbers; the second of each is RED's default.
const NamedValue<std::int32_t> toneMaps[] = {
    {"ToneMap_Low", 0},
    {"ToneMap_Medium", 1},
    {"ToneMap_High", 2},
    {"ToneMap_None", 3},
};
// Must match a row of toneMaps, because nameOf reads the fallback's row without checking that it
// exists.
const std::int32_t toneMapDefault = 1;

const NamedValue<std::int32_t> rollOffs[] = {
    {"RollOff_None", 0}, {"RollOff_Hard", 1},      {"RollOff_Medium", 2},
    {"RollOff_Soft", 3}, {"RollOff_Very_Soft", 4},
};
const std::int32_t rollOffDefault = 3;

// The look the camera recorded, applied or not; applied when nothing says.
const NamedValue<std::int32_t> looks[] = {
    {"AsShot", lookAsShot},
    {"None", lookNone},
};

// Magic Motion is also the fallback, so only the simple blend's name selects
// anything else.
const NamedValue<std::uint32_t> hdrBlends[] = {
    {"HDRx_SIMPLE_BLEND", 0x48445253}, // 'HDRS'
    {"HDRx_MAGIC_MOTION", 0x4844524d}, // 'HDRM'
};

// ColorVersions.cpp holds its own copies of these two numbers and the pixelTypes table a third, so
// a change has to reach all of them.
const std::uint32_t pixelTypeAces = 0x52424841;      // 'RBHA'
const std::uint32_t pixelTypeHalfFloat = 0x52424846; // 'RBHF'
const std::int32_t gammaLinear = 0;

// Used for reporting only: colorSpaces has no such row, so reading "ACES" back through
// colorSpaceFromName gives the fallback, 11.
const char acesColorSpaceName[] = "ACES";

// The match is exact and case-sensitive, and the first matching row wins. The fallback comes back
// as passed, without being looked up.
template <class Entry, std::size_t N, class Value>
Value valueOf(const Entry (&table)[N], const std::string& name, Value fallback)
{
    for (const Entry& entry : table) {
        if (name == entry.name) {
            return entry.value;
        }
    }
    return fallback;
}

// The pointer refers to a row of a constant table, so it stays valid for the life of the program;
// null means no row has the value.
template <class Entry, std::size_t N, class Value>
const Entry* entryOf(const Entry (&table)[N], Value value)
{
    for (const Entry& entry : table) {
        if (entry.value == value) {
            return &entry;
        }
    }
    return nullptr;
}

// The fallback must have a row in the table: its entry is dereferenced unchecked when the value is
// unknown.
template <class Entry, std::size_t N, class Value>
std::string nameOf(const Entry (&table)[N], Value value, Value fallback)
{
    const Entry* entry = entryOf(table, value);
    return entry ? entry->name : entryOf(table, fallback)->name;
}

bool isHalfFloat(std::uint32_t pixelType)
{
    return pixelType == pixelTypeAces || pixelType == pixelTypeHalfFloat;
}

// strtod follows the process locale, and hosts adopt the user's: under a
// locale whose decimal separator is a comma it would stop at the ".".
locale_t classicNumericLocale()
{
    // Created once, on the first call, and kept for the whole process, so parsing does not build a
    // locale each time.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

double classicNumber(const std::string& text)
{
    if (text.empty()) {
        return 0.0;
    }
    // The end pointer is not asked for, so trailing text is ignored: "5600K" gives 5600 and "abc"
    // gives 0.
    return strtod_l(text.c_str(), nullptr, classicNumericLocale());
}

} // namespace

// The fallbacks are initialised with constant expressions, so they hold their values before any
// dynamic initialisation in other files runs.
const std::uint32_t DecodeSettingFallbacks::decodeMode = 0x44515247; // 'DQRG'
const std::uint32_t DecodeSettingFallbacks::pixelType = pixelTypeAces;
const std::int32_t DecodeSettingFallbacks::gammaCurve = gammaLinear;
const std::int32_t DecodeSettingFallbacks::colorSpace = 11;        // "ImageColorREDcolor4"
const std::uint32_t DecodeSettingFallbacks::hdrBlend = 0x4844524d; // 'HDRM'

const std::array<DecodeSettingNames, 13> decodeSettings = {{
    {DecodeSetting::VideoDecodeMode, "VideoDecodeMode", "videoDecodeMode",
     "RED/Decode/VideoDecodeMode"},
    {DecodeSetting::VideoPixelType, "VideoPixelType", "videoPixelType",
     "RED/Decode/VideoPixelType"},
    {DecodeSetting::ImageGammaCurve, "ImageGammaCurve", "imageGammaCurve",
     "RED/Decode/ImageGammaCurve"},
    {DecodeSetting::ImageColorSpace, "ImageColorSpace", "imageColorSpace",
     "RED/Decode/ImageColorSpace"},
    {DecodeSetting::HdrBlendAlgorithm, "HdrBlendAlgorithm", "hdrBlendAlgorithm",
     "RED/Decode/HdrBlendAlgorithm"},
    {DecodeSetting::HdrBias, "HdrBias", "hdrBias", "RED/Decode/HdrBias"},
    // None of these options begins with a prefix that names one of the six
    // above alone, so every abbreviation of theirs keeps its meaning.
    {DecodeSetting::Iso, "ISO", "iso", "RED/Decode/ISO"},
    {DecodeSetting::Kelvin, "Kelvin", "kelvin", "RED/Decode/Kelvin"},
    {DecodeSetting::Tint, "Tint", "tint", "RED/Decode/Tint"},
    {DecodeSetting::ExposureAdjust, "ExposureAdjust", "exposureAdjust",
     "RED/Decode/ExposureAdjust"},
    {DecodeSetting::OutputToneMap, "OutputToneMap", "outputToneMap", "RED/Decode/OutputToneMap"},
    {DecodeSetting::HighlightRollOff, "HighlightRollOff", "highlightRollOff",
     "RED/Decode/HighlightRollOff"},
    {DecodeSetting::Look, "Look", "look", "RED/Decode/Look"},
}};

// Compares the key, not the option: "ISO" finds its row, while "iso" gives null.
const DecodeSettingNames* findDecodeSetting(const std::string& name)
{
    for (const DecodeSettingNames& setting : decodeSettings) {
        if (name == setting.key) {
            return &setting;
        }
    }
    return nullptr;
}

std::uint32_t decodeModeFromName(const std::string& name)
{
    return valueOf(decodeModes, name, DecodeSettingFallbacks::decodeMode);
}

std::uint32_t pixelTypeFromName(const std::string& name)
{
    return valueOf(pixelTypes, name, DecodeSettingFallbacks::pixelType);
}

std::int32_t gammaCurveFromName(const std::string& name)
{
    return valueOf(gammaCurves, name, DecodeSettingFallbacks::gammaCurve);
}

std::int32_t colorSpaceFromName(const std::string& name)
{
    return valueOf(colorSpaces, name, DecodeSettingFallbacks::colorSpace);
}

std::uint32_t hdrBlendFromName(const std::string& name)
{
    return valueOf(hdrBlends, name, DecodeSettingFallbacks::hdrBlend);
}

float hdrBiasFromText(const std::string& text)
{
    return static_cast<float>(classicNumber(text));
}

float decimalFromText(const std::string& text)
{
    return static_cast<float>(classicNumber(text));
}

std::uint32_t isoFromText(const std::string& text)
{
    // Rounding comes before the range tests, with halves going away from zero: "0.4" becomes 0 and
    // "0.5" becomes 1.
    const double value = std::round(classicNumber(text));
    // Written as a negation so that NaN, which fails every comparison, also ends up here.
    if (!(value > 0.0)) {
        return 0;
    }
    // 4294967295 is exact in a double. The comparison must precede the cast, since converting an
    // out-of-range double to an integer is undefined; infinity is caught here too.
    const double largest = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
    return value >= largest ? std::numeric_limits<std::uint32_t>::max()
                            : static_cast<std::uint32_t>(value);
}

std::int32_t toneMapFromName(const std::string& name)
{
    return valueOf(toneMaps, name, toneMapDefault);
}

std::int32_t rollOffFromName(const std::string& name)
{
    return valueOf(rollOffs, name, rollOffDefault);
}

std::int32_t lookFromName(const std::string& name)
{
    return valueOf(looks, name, lookAsShot);
}

std::string lookName(std::int32_t look)
{
    return nameOf(looks, look, lookAsShot);
}

std::string decodeModeName(std::uint32_t decodeMode)
{
    return nameOf(decodeModes, decodeMode, DecodeSettingFallbacks::decodeMode);
}

std::string pixelTypeName(std::uint32_t pixelType)
{
    return nameOf(pixelTypes, pixelType, DecodeSettingFallbacks::pixelType);
}

std::string gammaCurveName(std::int32_t gammaCurve, std::uint32_t pixelType)
{
    // The curve passed in is disregarded for both half-float types, so even 15 reads back as
    // "ImageGammaLinear".
    if (isHalfFloat(pixelType)) {
        return nameOf(gammaCurves, gammaLinear, DecodeSettingFallbacks::gammaCurve);
    }
    return nameOf(gammaCurves, gammaCurve, DecodeSettingFallbacks::gammaCurve);
}

std::string colorSpaceName(std::int32_t colorSpace, std::uint32_t pixelType)
{
    // Narrower than the test for the curve: a plain half-float type still reports the colour space
    // given, so 13 stays "ImageColorRec2020".
    if (pixelType == pixelTypeAces) {
        return acesColorSpaceName;
    }
    return nameOf(colorSpaces, colorSpace, DecodeSettingFallbacks::colorSpace);
}

std::string hdrBlendName(std::uint32_t hdrBlend)
{
    return nameOf(hdrBlends, hdrBlend, DecodeSettingFallbacks::hdrBlend);
}

std::string hdrBiasText(float bias)
{
    return decimalText(bias);
}

std::string decimalText(float value)
{
    // As a classic-locale stream writes a double (printf's %g), without the
    // stream: HDRx frames carry this text, and making a stream and its
    // locale cost more than the rest of the label.
    char text[32];
    const std::to_chars_result written = std::to_chars(
        text, text + sizeof text, static_cast<double>(value), std::chars_format::general, 6);
    return std::string(text, written.ptr);
}

std::string isoText(std::uint32_t iso)
{
    // Integer formatting keeps every digit, where decimalText would turn 1000000 into "1e+06".
    return std::to_string(iso);
}

std::string toneMapName(std::int32_t toneMap)
{
    return nameOf(toneMaps, toneMap, toneMapDefault);
}

std::string rollOffName(std::int32_t rollOff)
{
    return nameOf(rollOffs, rollOff, rollOffDefault);
}

unsigned int decodeModeDivisor(std::uint32_t decodeMode)
{
    const DecodeMode* mode = entryOf(decodeModes, decodeMode);
    // A mode without a row counts as undivided. A quarter mode gives 4, so a width of 4096 becomes
    // 1024.
    return mode ? mode->divisor : 1;
}

} // namespace ZanMovie
