// The vocabulary of the decode settings: the key each is held under, its
// option name in DOZUDI3Z_ARGS, the frame attribute that records it, and the
// value names with the SDK values they select. Outside a reader the settings
// travel as text; these functions turn a name into an SDK value (forward,
// unrecognised names giving the setting's fallback) and an SDK value back
// into the name a reader reports (reverse).
//
// The first six decide the decode; the next six develop the RAW (ISO, white
// balance, exposure and IPP2's output choices) and, unlike the first six,
// have no value of their own: one that is not given leaves the clip's. The
// last, Look, says whether the look the camera recorded is applied.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ZanMovie {

enum class DecodeSetting
{
    VideoDecodeMode,
    VideoPixelType,
    ImageGammaCurve,
    ImageColorSpace,
    HdrBlendAlgorithm,
    HdrBias,
    Iso,
    Kelvin,
    Tint,
    ExposureAdjust,
    OutputToneMap,
    HighlightRollOff,
    Look,
};

struct DecodeSettingNames
{
    DecodeSetting setting;
    const char* key;            // string attribute of the descriptor and the readers
    const char* option;         // long option of DOZUDI3Z_ARGS
    const char* frameAttribute; // attribute of every decoded frame
};

// In the order in which start-up reads the options and frames are labelled.
extern const std::array<DecodeSettingNames, 13> decodeSettings;

// The setting whose key is exactly name, or null.
const DecodeSettingNames* findDecodeSetting(const std::string& name);

// Forward: value name to SDK value; any other text gives the fallback.
std::uint32_t decodeModeFromName(const std::string& name);
std::uint32_t pixelTypeFromName(const std::string& name);
std::int32_t gammaCurveFromName(const std::string& name);
std::int32_t colorSpaceFromName(const std::string& name);
std::uint32_t hdrBlendFromName(const std::string& name);
// The number as strtod reads it in the "C" locale, whatever the process
// locale is; the empty text and text without a number give 0. The
// development's decimal settings (Kelvin, Tint, ExposureAdjust) read alike.
float hdrBiasFromText(const std::string& text);
float decimalFromText(const std::string& text);
// ISO: the number read as above, rounded to a whole one; below 0 and not a
// number give 0, beyond the type's range its largest value. The SDK snaps
// it to its own list.
std::uint32_t isoFromText(const std::string& text);
// Unrecognised names give RED's defaults, ToneMap_Medium and RollOff_Soft.
std::int32_t toneMapFromName(const std::string& name);
std::int32_t rollOffFromName(const std::string& name);
// "AsShot" (lookAsShot) or "None" (lookNone); any other text is "AsShot".
std::int32_t lookFromName(const std::string& name);
inline constexpr std::int32_t lookAsShot = 0;
inline constexpr std::int32_t lookNone = 1;

// Reverse: SDK value to the name reported. The pixel type decides how the
// gamma curve and the colour space read back: the half-float types are
// always scene-linear, and the ACES type is always in ACES.
std::string decodeModeName(std::uint32_t decodeMode);
std::string pixelTypeName(std::uint32_t pixelType);
std::string gammaCurveName(std::int32_t gammaCurve, std::uint32_t pixelType);
std::string colorSpaceName(std::int32_t colorSpace, std::uint32_t pixelType);
std::string hdrBlendName(std::uint32_t hdrBlend);
// General notation, six significant digits, classic locale.
std::string hdrBiasText(float bias);
std::string decimalText(float value);
std::string isoText(std::uint32_t iso);
std::string toneMapName(std::int32_t toneMap);
std::string rollOffName(std::int32_t rollOff);
std::string lookName(std::int32_t look);

// The factor by which a decode mode divides the clip's width and height.
unsigned int decodeModeDivisor(std::uint32_t decodeMode);

// The settings in force when nothing is configured.
struct DecodeSettingFallbacks
{
    static const std::uint32_t decodeMode;
    static const std::uint32_t pixelType;
    static const std::int32_t gammaCurve;
    static const std::int32_t colorSpace;
    static const std::uint32_t hdrBlend;
    static constexpr float hdrBias = 0.0f;
};

} // namespace ZanMovie
