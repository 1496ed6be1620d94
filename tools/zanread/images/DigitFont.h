// A tiny bitmap font, 5x7 pixels a glyph, for the labels of a contact
// sheet and the burn-in of proxies: digits, capital letters (lower case is
// drawn in capitals), the space and - : ; . , _ + / ( ) # ? for frame
// numbers, timecodes and clip names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zanread {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// Pixels between glyphs, before scaling.
constexpr int kGlyphSpacing = 1;

// Whether the font has a glyph for c.
bool hasGlyph(char c);

// Width in pixels of text drawn at scale.
int textWidth(const std::string& text, int scale);

// Draws text into an 8- or 16-bit RGB raster (interleaved, width x height
// pixels) with its top-left corner at (x, y), each font pixel a scale x
// scale square of colour; characters without a glyph are skipped (their
// space kept), pixels outside the raster are not drawn.
void drawText(std::uint8_t* rgb, int width, int height, int x, int y, const std::string& text,
              int scale, const std::uint8_t colour[3]);
void drawText(std::uint16_t* rgb, int width, int height, int x, int y, const std::string& text,
              int scale, const std::uint16_t colour[3]);

} // namespace zanread
