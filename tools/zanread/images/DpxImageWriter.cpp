#include "ImageWriters.h"

#include "DpxFile.h"
#include "FramePixels.h"
#include "Timecode.h"

#include <ZanFB/ColorSpace.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace zanread {
namespace {

namespace CS = ZanFB::ColorSpace;

// A frame's curve or primaries, by the decode's own setting name or, for a
// frame without it, by the host's name; the DPX code that says the same.
struct CodeEntry
{
    const char* decodeName;
    const std::string& (*hostName)();
    DpxCode code;
};

const CodeEntry kTransferCodes[] = {
    {"ImageGammaLinear", CS::Linear, DpxCode::Linear},
    {"ImageGammaRec709", CS::Rec709, DpxCode::ItuR709},
    // Display-referred video: DPX's code for it is Rec.709's.
    {"ImageGammaBT1886", CS::Rec709, DpxCode::ItuR709},
    // REDlogFilm is the Cineon encoding: black at code 95 and white at 685
    // of 1023, 0.002 density a code.
    {"ImageGammaREDlogFilm", CS::RedLogFilm, DpxCode::Logarithmic},
};

const CodeEntry kColorimetricCodes[] = {
    {"ImageColorRec709", CS::Rec709, DpxCode::ItuR709},
    {"ImageColorSRGB", CS::sRGB, DpxCode::ItuR709}, // sRGB has the Rec.709 primaries
};

constexpr const char* kGammaAttribute = "RED/Decode/ImageGammaCurve";
constexpr const char* kColorSpaceAttribute = "RED/Decode/ImageColorSpace";
constexpr const char* kPixelTypeAttribute = "RED/Decode/VideoPixelType";
constexpr double kCineonBlack = 95.0 / 1023.0;
constexpr double kCineonWhite = 685.0 / 1023.0;

std::string attributeText(const ZanFB::FrameBuffer& frame, const char* name)
{
    const ZanFB::FBAttribute* attribute = frame.findAttribute(name);
    return attribute ? attribute->valueAsString() : std::string();
}

// The decode's setting name decides when the frame has one; the host's
// name only for a frame without it.
template <std::size_t N>
DpxCode codeFor(const CodeEntry (&table)[N], const std::string& decodeName,
                const std::string& hostName)
{
    for (const CodeEntry& entry : table) {
        const bool named = decodeName.empty() ? !hostName.empty() && hostName == entry.hostName()
                                              : decodeName == entry.decodeName;
        if (named) {
            return entry.code;
        }
    }
    return DpxCode::UserDefined;
}

// The film header's slate: the reel, scene and take the camera recorded,
// those it has ("reel A001 scene 12 take 3").
std::string slateOf(const ZanFB::FrameBuffer& frame)
{
    const std::pair<const char*, const char*> parts[] = {
        {"reel", "RED/reel_id"}, {"scene", "RED/user_scene"}, {"take", "RED/user_take"}};
    std::string slate;
    for (const auto& [word, name] : parts) {
        const std::string value = attributeText(frame, name);
        if (!value.empty()) {
            slate += (slate.empty() ? "" : " ") + std::string(word) + " " + value;
        }
    }
    return slate;
}

std::string fileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

} // namespace

void writeDpxImage(const ZanFB::FrameBuffer& frame, const ImageTarget& target)
{
    const FramePixels pixels(frame);
    DpxImage image;
    image.width = pixels.width();
    image.height = pixels.height();
    image.channels = pixels.channels();
    image.bitDepth = pixels.significantBits();

    image.transfer =
        codeFor(kTransferCodes, attributeText(frame, kGammaAttribute), frame.transferFunction());
    image.colorimetric = codeFor(kColorimetricCodes, attributeText(frame, kColorSpaceAttribute),
                                 frame.primaryColorSpace());
    if (image.transfer == DpxCode::Logarithmic) {
        const double largest = std::ldexp(1.0, image.bitDepth) - 1;
        image.referenceLow = static_cast<std::uint32_t>(std::lround(kCineonBlack * largest));
        image.referenceHigh = static_cast<std::uint32_t>(std::lround(kCineonWhite * largest));
    }

    const double rate = target.settings.framesPerSecond;
    if (rate > 0 && std::isfinite(rate)) {
        image.framesPerSecond = static_cast<float>(rate);
    }
    if (const auto timecode = timecodeOf(frame, rate, clipFrameOf(target.settings))) {
        image.timecode = timecode->packed();
        if (timecode->paired) {
            image.fieldNumber = timecode->secondField ? 2 : 1;
        }
    }

    const AspectRatio aspect = aspectRatioOf(target.settings.pixelAspect);
    image.pixelAspectHorizontal = aspect.horizontal;
    image.pixelAspectVertical = aspect.vertical;
    image.fileName = fileNameOf(target.finalPath);
    image.sourceName = fileNameOf(attributeText(frame, "File"));
    image.creator = "zanread";
    image.project = attributeText(frame, "RED/user_production_name");
    image.inputDevice = attributeText(frame, "RED/camera_model");
    image.inputDeviceSerial = attributeText(frame, "RED/camera_pin");
    image.slate = slateOf(frame);
    image.description = attributeText(frame, kPixelTypeAttribute);

    // Samples as FramePixels widens them to 16 bits, narrowed back to the
    // depth they had: exact, since widening repeats the top bits.
    const int narrow = 16 - image.bitDepth;
    std::vector<std::uint16_t> wide(static_cast<std::size_t>(image.width) * image.channels);
    std::vector<std::uint8_t> bytes(image.bitDepth == 8 ? wide.size() : 0);
    image.fillRow = [&](int y, std::uint32_t* out) {
        if (image.bitDepth == 8) {
            pixels.row8(y, bytes.data());
            std::copy(bytes.begin(), bytes.end(), out);
            return;
        }
        pixels.row16(y, wide.data());
        if (image.bitDepth == 10) {
            for (std::size_t i = 0; i < wide.size(); i += 3) {
                *out++ = static_cast<std::uint32_t>(wide[i] >> 6) << 22 |
                         static_cast<std::uint32_t>(wide[i + 1] >> 6) << 12 |
                         static_cast<std::uint32_t>(wide[i + 2] >> 6) << 2;
            }
            return;
        }
        for (std::uint16_t value : wide) {
            *out++ = value >> narrow;
        }
    };
    writeDpxFile(target.path, image);
}

} // namespace zanread
