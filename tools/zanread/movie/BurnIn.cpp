/*
 * Draws up to four texts into the corners of a 16-bit RGB picture, changing its pixels in place.
 * Sizes are worked out in the movie's lines and then converted to the picture's own pixels, as the
 * picture is scaled afterwards. Each corner is handled alone: its text is made printable, shrunk,
 * cut if need be, and drawn over a darkened box.
 */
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
    // Clamped to the picture, so a box partly or wholly outside it touches only pixels that exist.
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
    burnIn(picture, PixelRect{0, 0, picture.width, picture.height}, movieHeight, texts);
}

void burnIn(DisplayPicture& picture, const PixelRect& shown, int shownHeight,
            const BurnInLayout::Texts& texts)
{
    // The movie's scale, in the picture's own pixels.
    const double toPicture = shownHeight > 0 ? static_cast<double>(shown.height) / shownHeight : 1;
    // Showing 2160 picture lines as 1080 movie lines gives toPicture 2, so the movie's scale 5
    // becomes 10 here and is 5 again once the picture is scaled down.
    const int wanted =
        std::max(1, static_cast<int>(std::lround(burnInScale(shownHeight) * toPicture)));
    const int insetX = shown.width / 20;
    const int insetY = shown.height / 20;
    const int room = (shown.width - 2 * insetX) / 2; // for each text of a row
    for (std::size_t corner = 0; corner < texts.size(); ++corner) {
        const std::string text = printable(texts[corner]);
        if (text.empty()) {
            continue;
        }
        int scale = wanted;
        // The 2 * scale is the box's padding on both sides, which must fit as well.
        while (scale > 1 && textWidth(text, scale) + 2 * scale > room) {
            --scale;
        }
        // Cut what still does not fit at the smallest scale.
        std::string cut = text;
        // At least one character is kept, even where it is wider than the room.
        while (cut.size() > 1 && textWidth(cut, scale) + 2 * scale > room) {
            cut.pop_back();
        }
        const int pad = scale;
        const int width = textWidth(cut, scale);
        const int height = kGlyphHeight * scale;
        const bool right = corner == BurnInLayout::TopRight || corner == BurnInLayout::BottomRight;
        const bool bottom =
            corner == BurnInLayout::BottomLeft || corner == BurnInLayout::BottomRight;
        // Offset by pad so that the box, not the text, ends on the title-safe edge.
        const int x = right ? shown.x + shown.width - insetX - pad - width : shown.x + insetX + pad;
        const int y =
            bottom ? shown.y + shown.height - insetY - pad - height : shown.y + insetY + pad;
        // Before the text, which would otherwise be darkened too.
        darken(picture, x - pad, y - pad, x + width + pad, y + height + pad);
        drawText(picture.rgb.data(), picture.width, picture.height, x, y, cut, scale, kInk);
    }
}

} // namespace zanread
