#include "ImageWriters.h"

#include "FramePixels.h"
#include "PngFile.h"

namespace zanread {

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
    for (const auto& attribute : frame.attributes()) {
        image.text.emplace_back(attribute->name(), attribute->valueAsString());
    }
    // Display encodings get PNG's own colour chunks.
    const ZanFB::FBAttribute* curve = frame.findAttribute("RED/Decode/ImageGammaCurve");
    const std::string gamma = curve != nullptr ? curve->valueAsString() : "";
    if (gamma == "ImageGammaSRGB") {
        image.srgb = true;
    } else if (gamma == "ImageGammaBT1886") {
        image.gamma = 1 / 2.4;
        const std::vector<float>& p = frame.primaries();
        image.chromaticities.assign(p.begin(), p.end());
    }
    writePngFile(target.path, image);
}

} // namespace zanread
