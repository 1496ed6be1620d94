/*
 * Stamps two pieces of text onto a strip along the bottom edge of a 16-bit RGB picture, changing
 * it in place. burnIn works out the sizes from the picture's width, has darken dim the strip and
 * then has draw set the glyph pixels over it. The order matters, because darkening afterwards
 * would dim the ink as well.
 */
#include "BurnIn.h"

#include "DigitFont.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace zanread {
namespace {

constexpr std::uint16_t kInk = 58982; // 90 % of the display's white

// The font's glyph of c, capitals for small letters, '?' when it has none.
const std::uint8_t* glyphOf(char c)
{
    const std::uint8_t* rows =
        glyphRows(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return rows != nullptr ? rows : glyphRows('?');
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

void draw(DisplayPicture& picture, int x0, int y0, const std::string& text, int scale)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t* rows = glyphOf(text[i]);
        const int left = x0 + static_cast<int>(i) * (kGlyphWidth + kGlyphSpacing) * scale;
        for (int row = 0; row < kGlyphHeight * scale; ++row) {
            for (int column = 0; column < kGlyphWidth * scale; ++column) {
                const int x = left + column, y = y0 + row;
                // Dividing by scale repeats each font pixel over a square of scale by scale.
                // Pixels off the picture are skipped one by one, so the right-hand text may start
                // at a negative x when it is wider than the picture.
                if ((rows[row / scale] >> (kGlyphWidth - 1 - column / scale) & 1) == 0 || x < 0 ||
                    y < 0 || x >= picture.width || y >= picture.height) {
                    continue;
                }
                std::uint16_t* pixel =
                    &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
                pixel[0] = pixel[1] = pixel[2] = kInk;
            }
        }
    }
}

} // namespace

void burnIn(DisplayPicture& picture, const std::string& left, const std::string& right)
{
    // A picture 1920 wide gives scale 4: margin 8, a strip 44 high and text 28 high with 8 pixels
    // above and below it. Widths under 960 give scale 1.
    const int scale = std::max(1, picture.width / 480);
    const int margin = 2 * scale;
    const int stripTop = picture.height - (kGlyphHeight + 4) * scale;
    darken(picture, 0, stripTop, picture.width, picture.height);
    const int textTop = stripTop + 2 * scale;
    draw(picture, margin, textTop, left, scale);
    draw(picture, picture.width - margin - textWidth(right, scale), textTop, right, scale);
}

} // namespace zanread
