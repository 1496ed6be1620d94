// A tiny bitmap font, 5x7 pixels a glyph, for the frame numbers of a
// contact sheet and the burn-in of proxies: digits, capitals, the space and
// a little punctuation (- . , : ; _ + / ( ) # ?).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zanread {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// Pixels between glyphs, before scaling.
constexpr int kGlyphSpacing = 1;

// The rows of c's glyph, kGlyphHeight bytes with the leftmost pixel in
// bit 4, or null when the font has none.
const std::uint8_t* glyphRows(char c);

// Width in pixels of text drawn at scale.
int textWidth(const std::string& text, int scale);

// Draws text into an 8-bit RGB raster with its top-left corner at (x, y),
// each font pixel a scale x scale square of colour; characters without a
// glyph are skipped (their space kept), pixels outside the raster are not
// drawn.
void drawText(std::uint8_t* rgb, int width, int height, int x, int y, const std::string& text,
              int scale, const std::uint8_t colour[3]);

} // namespace zanread
