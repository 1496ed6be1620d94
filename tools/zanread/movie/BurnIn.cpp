#include "BurnIn.h"

#include "DigitFont.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zanread {
namespace {

constexpr std::uint16_t kInk[3] = {58982, 58982, 58982}; // 90 % of the display's white
constexpr int kLinesPerFontPixel = 216;

// text with '?' for each character the font has no glyph for.
std::string printable(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return !hasGlyph(c); }, '?');
    return text;
}

void darken(DisplayPicture& picture, int x0, int y0, int x1, int y1)
{
    for (int y = std::max(0, y0); y < std::min(picture.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(picture.width, x1); ++x) {
            std::uint16_t* pixel =
                &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                pixel[c] = static_cast<std::uint16_t>(pixel[c] / 4);
            }
        }
    }
}

} // namespace

int burnInScale(int movieHeight)
{
    return std::max(1, movieHeight / kLinesPerFontPixel);
}

void burnIn(DisplayPicture& picture, int movieHeight, const BurnInLayout::Texts& texts)
{
    // The movie's scale, in the picture's own pixels.
    const double toPicture =
        movieHeight > 0 ? static_cast<double>(picture.height) / movieHeight : 1;
    const int wanted =
        std::max(1, static_cast<int>(std::lround(burnInScale(movieHeight) * toPicture)));
    const int insetX = picture.width / 20;
    const int insetY = picture.height / 20;
    const int room = (picture.width - 2 * insetX) / 2; // for each text of a row
    for (std::size_t corner = 0; corner < texts.size(); ++corner) {
        const std::string text = printable(texts[corner]);
        if (text.empty()) {
            continue;
        }
        int scale = wanted;
        while (scale > 1 && textWidth(text, scale) + 2 * scale > room) {
            --scale;
        }
        // Cut what still does not fit at the smallest scale.
        std::string shown = text;
        while (shown.size() > 1 && textWidth(shown, scale) + 2 * scale > room) {
            shown.pop_back();
        }
        const int pad = scale;
        const int width = textWidth(shown, scale);
        const int height = kGlyphHeight * scale;
        const bool right = corner == BurnInLayout::TopRight || corner == BurnInLayout::BottomRight;
        const bool bottom =
            corner == BurnInLayout::BottomLeft || corner == BurnInLayout::BottomRight;
        const int x = right ? picture.width - insetX - pad - width : insetX + pad;
        const int y = bottom ? picture.height - insetY - pad - height : insetY + pad;
        darken(picture, x - pad, y - pad, x + width + pad, y + height + pad);
        drawText(picture.rgb.data(), picture.width, picture.height, x, y, shown, scale, kInk);
    }
}

} // namespace zanread
