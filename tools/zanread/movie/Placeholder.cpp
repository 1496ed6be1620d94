#include "Placeholder.h"

#include "DigitFont.h"

#include <algorithm>
#include <cstdint>

namespace zanread {
namespace {

constexpr std::uint16_t kGrey = 32768;
constexpr std::uint16_t kInk[3] = {58982, 58982, 58982}; // 90 % of the display's white

} // namespace

std::string placeholderText(int frame, const std::string& fault)
{
    return "FRAME " + std::to_string(frame) + " MISSING (" + fault + ")";
}

DisplayPicture placeholderPicture(int width, int height, int frame, const std::string& fault)
{
    DisplayPicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.assign(static_cast<std::size_t>(width) * height * 3, kGrey);
    const std::string text = placeholderText(frame, fault);
    // At most a tenth of the height tall and four fifths of the width wide.
    const int scale =
        std::max(1, std::min(width * 4 / 5 / textWidth(text, 1), height / 10 / kGlyphHeight));
    drawText(picture.rgb.data(), width, height, (width - textWidth(text, scale)) / 2,
             (height - kGlyphHeight * scale) / 2, text, scale, kInk);
    return picture;
}

} // namespace zanread
