#include "ImageWriters.h"

#include "FramePixels.h"
#include "PngFile.h"

#include <cmath>
#include <vector>

namespace zanread {
namespace {

// The display encodings PNG's colour chunks describe, by the decode's curve:
// sRGB by its own chunk, pure powers by gAMA (with the frame's primaries in
// cHRM). PNG has no chunk for a log curve, PQ or HLG, so those files carry
// none, which PNG reads as unspecified.
struct PngEncoding
{
    const char* gammaCurve;
    bool srgb;
    double gamma; // gAMA's encoding exponent
};

const PngEncoding kEncodings[] = {
    {"ImageGammaSRGB", true, 0},
    {"ImageGammaBT1886", false, 1 / 2.4},
    {"ImageGamma2_2", false, 1 / 2.2},
    {"ImageGamma2_6", false, 1 / 2.6},
};

// The sRGB chunk also stands for sRGB's primaries, Rec.709's (white, red,
// green, blue xy). The sRGB curve on others is described as that chunk's
// own approximation, a 2.2 gamma, with the primaries.
constexpr float kSrgbPrimaries[] = {0.3127f, 0.329f, 0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f};
constexpr double kSrgbGamma = 1 / 2.2;

bool onSrgbPrimaries(const std::vector<float>& primaries)
{
    for (std::size_t i = 0; i < primaries.size(); ++i) {
        if (std::abs(primaries[i] - kSrgbPrimaries[i]) > 1e-5f) {
            return false;
        }
    }
    return true;
}

} // namespace

void writePngImage(const ZanFB::FrameBuffer& frame, const ImageTarget& target)
{
    const FramePixels pixels(frame);
    PngImage image;
    image.width = pixels.width();
    image.height = pixels.height();
    image.channels = pixels.channels();
    if (pixels.significantBits() == 8) {
        image.bitDepth = 8;
        image.fillRow = [&](int y, void* row) { pixels.row8(y, static_cast<std::uint8_t*>(row)); };
    } else {
        image.bitDepth = 16;
        image.fillRow = [&](int y, void* row) {
            pixels.row16(y, static_cast<std::uint16_t*>(row));
        };
    }
    // A wide pixel is one of fewer per unit across than down.
    const AspectRatio aspect = aspectRatioOf(target.settings.pixelAspect);
    image.pixelsPerUnitX = aspect.vertical;
    image.pixelsPerUnitY = aspect.horizontal;
    for (const auto& attribute : frame.attributes()) {
        image.text.emplace_back(attribute->name(), attribute->valueAsString());
    }
    const ZanFB::FBAttribute* curve = frame.findAttribute("RED/Decode/ImageGammaCurve");
    const std::string gamma = curve != nullptr ? curve->valueAsString() : "";
    const std::vector<float>& primaries = primariesToName(frame, target.settings);
    for (const PngEncoding& encoding : kEncodings) {
        if (gamma == encoding.gammaCurve) {
            image.srgb = encoding.srgb && onSrgbPrimaries(primaries);
            image.gamma = encoding.srgb && !image.srgb ? kSrgbGamma : encoding.gamma;
            if (!image.srgb) {
                image.chromaticities.assign(primaries.begin(), primaries.end());
            }
            break;
        }
    }
    writePngFile(target.path, image);
}

} // namespace zanread
