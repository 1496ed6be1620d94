#include "ReaderSettings.h"

#include "UsageError.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace zanread {
namespace {

using FB = ZanFB::FrameBuffer;

struct PixelTypeEntry
{
    const char* name;
    FB::DataType dataType;
};

// The plug-in's pixel types and the samples it decodes each to.
const PixelTypeEntry kPixelTypes[] = {
    {"PixelType_HalfFloat_RGB_ACES_Int", FB::HALF},
    {"PixelType_HalfFloat_RGB_Interleaved", FB::HALF},
    {"PixelType_16Bit_RGB_Planar", FB::USHORT},
    {"PixelType_16Bit_RGB_Interleaved", FB::USHORT},
    {"PixelType_12Bit_BGR_Interleaved", FB::USHORT},
    {"PixelType_10Bit_DPX_MethodB", FB::PACKED_10BIT},
    {"PixelType_8Bit_BGRA_Interleaved", FB::UCHAR},
    {"PixelType_8Bit_BGR_Interleaved", FB::UCHAR},
};

struct ModeEntry
{
    int divisor;
    const char* name;
};

// Smallest picture first.
const ModeEntry kModes[] = {
    {16, "DECODE_SIXTEENTH_RES_GOOD"}, {8, "DECODE_EIGHT_RES_GOOD"}, {4, "DECODE_QUARTER_RES_GOOD"},
    {2, "DECODE_HALF_RES_GOOD"},       {1, kFullResolution},
};

// The settings whose values are numbers: the plug-in reads each back as it
// holds it, a float written to six significant digits in the classic locale
// ("0.5", "5600.5", "1600"), so "+0.50" and "0.5" name the same value.
const char* const kNumericSettings[] = {"HdrBias", "ISO", "Kelvin", "Tint", "ExposureAdjust"};

// Why a half-float decode reads a curve or a colour space back otherwise,
// said with the value read back: the plug-in reports a half-float decode as
// linear, and the ACES type as ACES, whatever was set.
struct HalfFloatReading
{
    const char* key;
    const char* readBack;
    const char* pixelType; // null: either half-float type
    const char* why;
};

const HalfFloatReading kHalfFloatReadings[] = {
    {"ImageGammaCurve", "ImageGammaLinear", nullptr,
     "a half-float decode is linear; set VideoPixelType to an integer type for a curve"},
    {"ImageColorSpace", "ACES", "PixelType_HalfFloat_RGB_ACES_Int",
     "PixelType_HalfFloat_RGB_ACES_Int is always ACES; set VideoPixelType to "
     "PixelType_HalfFloat_RGB_Interleaved or an integer type for a colour space"},
};

// ": why" for a value the reader's half-float decode reads back otherwise.
std::string halfFloatReason(const ZanMovie::MovieReader& reader, const std::string& key,
                            const std::string& readBack)
{
    const std::string pixelType = reader.getStringAttribute(kPixelTypeKey);
    if (pixelTypeDataType(pixelType) != FB::HALF) {
        return "";
    }
    for (const HalfFloatReading& reading : kHalfFloatReadings) {
        if (key == reading.key && readBack == reading.readBack &&
            (reading.pixelType == nullptr || pixelType == reading.pixelType)) {
            return std::string(": ") + reading.why;
        }
    }
    return "";
}

std::optional<double> numberOf(const std::string& text)
{
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    double value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The number as the plug-in writes the float it holds: six significant
// digits, so a value given with more digits than that is still taken.
std::optional<double> asReadBack(double value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<float>(value),
                                            std::chars_format::general, 6);
    if (error != std::errc()) {
        return std::nullopt;
    }
    return numberOf(std::string(text, end));
}

bool isNumeric(const std::string& key)
{
    return std::find(std::begin(kNumericSettings), std::end(kNumericSettings), key) !=
           std::end(kNumericSettings);
}

bool sameValue(const std::string& key, const std::string& given, const std::string& readBack)
{
    if (!isNumeric(key)) {
        return given == readBack;
    }
    const auto a = numberOf(given);
    const auto b = numberOf(readBack);
    const auto held = a ? asReadBack(*a) : std::nullopt;
    return held && b && static_cast<float>(*held) == static_cast<float>(*b);
}

} // namespace

bool settingNamed(const std::string& key, const Settings& given, const ZanMovie::MovieIO& io)
{
    const bool set = std::any_of(given.begin(), given.end(),
                                 [&](const auto& setting) { return setting.first == key; });
    return set || !io.getStringAttribute(key).empty();
}

Settings withDefaults(const Settings& given, const ZanMovie::MovieIO& io, const Settings& defaults)
{
    Settings settings;
    for (const auto& setting : defaults) {
        if (!settingNamed(setting.first, given, io)) {
            settings.push_back(setting);
        }
    }
    settings.insert(settings.end(), given.begin(), given.end());
    return settings;
}

const char* smallestModeCovering(int clipWidth, int width, int clipHeight, int height)
{
    for (const ModeEntry& mode : kModes) {
        if (clipWidth / mode.divisor >= width && clipHeight / mode.divisor >= height) {
            return mode.name;
        }
    }
    return kFullResolution;
}

std::vector<std::string> pixelTypeNames()
{
    std::vector<std::string> names;
    for (const PixelTypeEntry& entry : kPixelTypes) {
        names.emplace_back(entry.name);
    }
    return names;
}

std::optional<FB::DataType> pixelTypeDataType(const std::string& name)
{
    for (const PixelTypeEntry& entry : kPixelTypes) {
        if (name == entry.name) {
            return entry.dataType;
        }
    }
    return std::nullopt;
}

void checkSettingsTaken(const ZanMovie::MovieReader& reader, const Settings& settings)
{
    // The last value given for a key is the one in force.
    std::map<std::string, std::string> last;
    std::vector<std::string> order;
    for (const auto& [key, value] : settings) {
        if (last.emplace(key, value).second) {
            order.push_back(key);
        } else {
            last[key] = value;
        }
    }
    for (const std::string& key : order) {
        const std::string readBack = reader.getStringAttribute(key);
        if (!sameValue(key, last[key], readBack)) {
            throw UsageError(key + "=" + last[key] + " was not taken (the plug-in reads back " +
                             (readBack.empty() ? std::string("nothing") : readBack) +
                             halfFloatReason(reader, key, readBack) + ")");
        }
    }
}

} // namespace zanread
