/*
 * Keeps the decode settings for each image format in one table and checks a pixel type from the
 * settings alone, with no frame at hand. The check turns the name into a data type and asks
 * formatHolds, the same test writeImage applies later to the decoded frame.
 */
#include "FormatSettings.h"

#include "ReaderSettings.h"
#include "UsageError.h"

#include <optional>

namespace zanread {
namespace {

struct FormatDefaults
{
    ImageFormat format;
    Settings settings;
};

// Each pixel type has to decode to a data type that formatHolds accepts for its format, or
// writeImage would refuse the frame.
const FormatDefaults kFormatDefaults[] = {
    {ImageFormat::Exr, {{kPixelTypeKey, "PixelType_HalfFloat_RGB_ACES_Int"}}},
    {ImageFormat::Dpx, {{kPixelTypeKey, "PixelType_10Bit_DPX_MethodB"}}},
    {ImageFormat::Png, {{kPixelTypeKey, "PixelType_16Bit_RGB_Interleaved"}}},
    {ImageFormat::Tiff, {{kPixelTypeKey, "PixelType_16Bit_RGB_Interleaved"}}},
    // A JPEG is shown as it is: display sRGB.
    {ImageFormat::Jpeg,
     {{kPixelTypeKey, "PixelType_8Bit_BGR_Interleaved"},
      {"ImageGammaCurve", "ImageGammaSRGB"},
      {"ImageColorSpace", "ImageColorSRGB"}}},
};

} // namespace

Settings formatDefaults(ImageFormat format)
{
    for (const FormatDefaults& entry : kFormatDefaults) {
        if (entry.format == format) {
            return entry.settings;
        }
    }
    return {};
}

Settings displaySourceDefaults()
{
    return {{kPixelTypeKey, "PixelType_HalfFloat_RGB_ACES_Int"}};
}

void checkPixelTypeFits(const Settings& given, ImageFormat format, const std::string& path)
{
    std::optional<std::string> named;
    // The loop does not stop at a match, so the last value given under the key counts.
    for (const auto& [key, value] : given) {
        if (key == kPixelTypeKey) {
            named = value;
        }
    }
    if (!named) {
        return;
    }
    const std::optional<ZanFB::FrameBuffer::DataType> type = pixelTypeDataType(*named);
    if (!type || formatHolds(format, *type)) {
        return; // an unknown name is refused when it is read back
    }
    std::string fitting;
    for (const std::string& name : pixelTypeNames()) {
        // Dereferenced without a test, so pixelTypeDataType must know every name that
        // pixelTypeNames lists.
        if (formatHolds(format, *pixelTypeDataType(name))) {
            fitting += (fitting.empty() ? "" : ", ") + name;
        }
    }
    throw UsageError("cannot write " + path + ": " + imageFormatName(format) + " cannot hold " +
                     dataTypeName(*type) + " samples (" + *named + "); it takes " + fitting);
}

} // namespace zanread
