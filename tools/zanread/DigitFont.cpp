/*
 * Draws short texts into an 8-bit RGB raster from a small bitmap table. drawText finds each
 * character's glyph with glyphOf, enlarges each set bit to a square and overwrites the pixels
 * there without blending. textWidth uses the same glyph and gap sizes, so a caller can position a
 * text before drawing it.
 */
#include "DigitFont.h"

namespace zanread {
namespace {

// One byte per row, the glyph's leftmost pixel in bit 4.
struct Glyph
{
    char character;
    // For example, 0x0e is 01110 in five bits, which sets the middle three pixels of the row.
    std::uint8_t rows[kGlyphHeight];
};

const Glyph kGlyphs[] = {
    {'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}},
    {'1', {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e}},
    {'2', {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}},
    {'3', {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e}},
    {'4', {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}},
    {'5', {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e}},
    {'6', {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}},
    {'7', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}},
    {'9', {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}},
    {'-', {0x00, 0x00, 0x00, 0x1f, 0x00, 0x00, 0x00}},
};

const Glyph* glyphOf(char c)
{
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.character == c) {
            return &glyph;
        }
    }
    return nullptr;
}

} // namespace

int textWidth(const std::string& text, int scale)
{
    // Without this, n - 1 would be -1 and the width of an empty text negative.
    if (text.empty()) {
        return 0;
    }
    const int n = static_cast<int>(text.size());
    // Four characters at scale 2 take (20 + 3) * 2 = 46 pixels, as no gap follows the last one.
    return (n * kGlyphWidth + (n - 1) * kGlyphSpacing) * scale;
}

void drawText(std::uint8_t* rgb, int width, int height, int x, int y, const std::string& text,
              int scale, const std::uint8_t colour[3])
{
    int left = x;
    for (char c : text) {
        if (const Glyph* glyph = glyphOf(c)) {
            for (int gy = 0; gy < kGlyphHeight; ++gy) {
                for (int gx = 0; gx < kGlyphWidth; ++gx) {
                    if (((glyph->rows[gy] >> (kGlyphWidth - 1 - gx)) & 1) == 0) {
                        continue;
                    }
                    for (int sy = 0; sy < scale; ++sy) {
                        const int py = y + gy * scale + sy;
                        for (int sx = 0; sx < scale; ++sx) {
                            const int px = left + gx * scale + sx;
                            if (px < 0 || py < 0 || px >= width || py >= height) {
                                continue;
                            }
                            // Widening py before the multiplication keeps the offset from
                            // overflowing int in a large raster.
                            std::uint8_t* at =
                                rgb + (static_cast<std::size_t>(py) * width + px) * 3;
                            at[0] = colour[0];
                            at[1] = colour[1];
                            at[2] = colour[2];
                        }
                    }
                }
            }
        }
        // Moves on for a character without a glyph too, which keeps the later ones in their
        // places.
        left += (kGlyphWidth + kGlyphSpacing) * scale;
    }
}

} // namespace zanread
