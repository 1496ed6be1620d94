/*
 * Darkens a strip along the bottom edge of a picture, then draws one label from the left and one
 * from the right on top of it. The strip, margins and glyphs are all multiples of one whole-number
 * scale, so they grow together. The darkening has to come first, or it would dim the text as well.
 */
#include "BurnIn.h"

#include "DigitFont.h"

#include <algorithm>
#include <cstdint>

namespace zanread {
namespace {

constexpr std::uint16_t kInk[3] = {58982, 58982, 58982}; // 90 % of the display's white

// text with '?' for each character the font has no glyph for.
std::string printable(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return !hasGlyph(c); }, '?');
    return text;
}

void darken(DisplayPicture& picture, int x0, int y0, int x1, int y1)
{
    // Clipped to the picture, so when the strip is taller than the picture and y0 is negative, the
    // whole picture is darkened.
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

void draw(DisplayPicture& picture, int x, int y, const std::string& text, int scale)
{
    drawText(picture.rgb.data(), picture.width, picture.height, x, y, printable(text), scale, kInk);
}

} // namespace

void burnIn(DisplayPicture& picture, const std::string& left, const std::string& right)
{
    const int scale = std::max(1, picture.width / 480);
    const int margin = 2 * scale;
    // Two font pixels stay free above and below the glyphs. A width of 1920 gives scale 4, so the
    // strip is 4 * kGlyphHeight + 16 pixels high.
    const int stripTop = picture.height - (kGlyphHeight + 4) * scale;
    darken(picture, 0, stripTop, picture.width, picture.height);
    const int textTop = stripTop + 2 * scale;
    draw(picture, margin, textTop, left, scale);
    draw(picture, picture.width - margin - textWidth(right, scale), textTop, right, scale);
}

} // namespace zanread
