#include "DecodeSettings.h"

#include <R3DSDK.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <locale>
#include <sstream>

namespace ZanMovie {

namespace {

template <class Value> struct NamedValue
{
    const char* name;
    Value value;
};

struct DecodeMode
{
    const char* name;
    std::uint32_t value;
    unsigned int divisor;
};

// One table per setting, read in both directions.

const DecodeMode decodeModes[] = {
    {"DECODE_FULL_RES_PREMIUM", R3DSDK::DECODE_FULL_RES_PREMIUM, 1},
    {"DECODE_HALF_RES_PREMIUM", R3DSDK::DECODE_HALF_RES_PREMIUM, 2},
    {"DECODE_HALF_RES_GOOD", R3DSDK::DECODE_HALF_RES_GOOD, 2},
    {"DECODE_QUARTER_RES_GOOD", R3DSDK::DECODE_QUARTER_RES_GOOD, 4},
    {"DECODE_EIGHT_RES_GOOD", R3DSDK::DECODE_EIGHT_RES_GOOD, 8},
    {"DECODE_SIXTEENTH_RES_GOOD", R3DSDK::DECODE_SIXTEENTH_RES_GOOD, 16},
    {"DECODE_ROCKET_CUSTOM_RES", R3DSDK::DECODE_ROCKET_CUSTOM_RES, 1},
};

const NamedValue<std::uint32_t> pixelTypes[] = {
    {"PixelType_HalfFloat_RGB_ACES_Int", R3DSDK::PixelType_HalfFloat_RGB_ACES_Int},
    {"PixelType_HalfFloat_RGB_Interleaved", R3DSDK::PixelType_HalfFloat_RGB_Interleaved},
    {"PixelType_16Bit_RGB_Planar", R3DSDK::PixelType_16Bit_RGB_Planar},
    {"PixelType_16Bit_RGB_Interleaved", R3DSDK::PixelType_16Bit_RGB_Interleaved},
    {"PixelType_8Bit_BGRA_Interleaved", R3DSDK::PixelType_8Bit_BGRA_Interleaved},
    {"PixelType_10Bit_DPX_MethodB", R3DSDK::PixelType_10Bit_DPX_MethodB},
    {"PixelType_12Bit_BGR_Interleaved", R3DSDK::PixelType_12Bit_BGR_Interleaved},
    {"PixelType_8Bit_BGR_Interleaved", R3DSDK::PixelType_8Bit_BGR_Interleaved},
};

const NamedValue<std::int32_t> gammaCurves[] = {
    {"ImageGammaLinear", R3DSDK::ImageGammaLinear},
    {"ImageGammaRec709", R3DSDK::ImageGammaRec709},
    {"ImageGammaREDspace", R3DSDK::ImageGammaREDspace},
    {"ImageGammaREDlog", R3DSDK::ImageGammaREDlog},
    {"ImageGammaREDgamma", R3DSDK::ImageGammaREDgamma},
    {"ImageGammaSRGB", R3DSDK::ImageGammaSRGB},
    {"ImageGammaREDlogFilm", R3DSDK::ImageGammaREDlogFilm},
    {"ImageGammaREDgamma2", R3DSDK::ImageGammaREDgamma2},
    {"ImageGammaREDgamma3", R3DSDK::ImageGammaREDgamma3},
    {"ImageGammaREDgamma4", R3DSDK::ImageGammaREDgamma4},
    {"ImageGammaHDR2084", R3DSDK::ImageGammaHDR2084},
    {"ImageGammaBT1886", R3DSDK::ImageGammaBT1886},
    {"ImageGammaLog3G12", R3DSDK::ImageGammaLog3G12},
    {"ImageGammaLog3G10", R3DSDK::ImageGammaLog3G10},
};

const NamedValue<std::int32_t> colorSpaces[] = {
    {"ImageColorCameraRGB", R3DSDK::ImageColorCameraRGB},
    {"ImageColorRec709", R3DSDK::ImageColorRec709},
    {"ImageColorREDspace", R3DSDK::ImageColorREDspace},
    {"ImageColorREDcolor", R3DSDK::ImageColorREDcolor},
    {"ImageColorSRGB", R3DSDK::ImageColorSRGB},
    {"ImageColorAdobe1998", R3DSDK::ImageColorAdobe1998},
    {"ImageColorREDcolor2", R3DSDK::ImageColorREDcolor2},
    {"ImageColorREDcolor3", R3DSDK::ImageColorREDcolor3},
    {"ImageColorDRAGONcolor", R3DSDK::ImageColorDRAGONcolor},
    {"ImageColorREDcolor4", R3DSDK::ImageColorREDcolor4},
    {"ImageColorDRAGONcolor2", R3DSDK::ImageColorDRAGONcolor2},
    {"ImageColorRec2020", R3DSDK::ImageColorRec2020},
    {"ImageColorREDWideGamutRGB", R3DSDK::ImageColorREDWideGamutRGB},
};

// Magic Motion is also the fallback, so only the simple blend's name selects
// anything else.
const NamedValue<std::uint32_t> hdrBlends[] = {
    {"HDRx_SIMPLE_BLEND", R3DSDK::HDRx_SIMPLE_BLEND},
    {"HDRx_MAGIC_MOTION", R3DSDK::HDRx_MAGIC_MOTION},
};

const char acesColorSpaceName[] = "ACES";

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

template <class Entry, std::size_t N, class Value>
std::string nameOf(const Entry (&table)[N], Value value, Value fallback)
{
    const Entry* entry = entryOf(table, value);
    return entry ? entry->name : entryOf(table, fallback)->name;
}

bool isHalfFloat(std::uint32_t pixelType)
{
    return pixelType == R3DSDK::PixelType_HalfFloat_RGB_ACES_Int ||
           pixelType == R3DSDK::PixelType_HalfFloat_RGB_Interleaved;
}

// strtod follows the process locale, and hosts adopt the user's: under a
// locale whose decimal separator is a comma it would stop at the ".".
locale_t classicNumericLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

const std::uint32_t DecodeSettingFallbacks::decodeMode = R3DSDK::DECODE_QUARTER_RES_GOOD;
const std::uint32_t DecodeSettingFallbacks::pixelType = R3DSDK::PixelType_HalfFloat_RGB_ACES_Int;
const std::int32_t DecodeSettingFallbacks::gammaCurve = R3DSDK::ImageGammaLinear;
const std::int32_t DecodeSettingFallbacks::colorSpace = R3DSDK::ImageColorREDcolor4;
const std::uint32_t DecodeSettingFallbacks::hdrBlend = R3DSDK::HDRx_MAGIC_MOTION;

const std::array<DecodeSettingNames, 6> decodeSettings = {{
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
}};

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
    if (text.empty()) {
        return 0.0f;
    }
    return static_cast<float>(strtod_l(text.c_str(), nullptr, classicNumericLocale()));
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
    if (isHalfFloat(pixelType)) {
        return nameOf(gammaCurves, std::int32_t{R3DSDK::ImageGammaLinear},
                      DecodeSettingFallbacks::gammaCurve);
    }
    return nameOf(gammaCurves, gammaCurve, DecodeSettingFallbacks::gammaCurve);
}

std::string colorSpaceName(std::int32_t colorSpace, std::uint32_t pixelType)
{
    if (pixelType == R3DSDK::PixelType_HalfFloat_RGB_ACES_Int) {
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
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << static_cast<double>(bias);
    return text.str();
}

unsigned int decodeModeDivisor(std::uint32_t decodeMode)
{
    const DecodeMode* mode = entryOf(decodeModes, decodeMode);
    return mode ? mode->divisor : 1;
}

} // namespace ZanMovie
