// A contact sheet: frames shrunk to tiles, laid out in a grid on a dark
// ground with each frame's number under its tile, in display sRGB.
//
// Layout: every tile is tileWidth wide and as high as the tallest tile;
// under it a label strip of 7 * scale + 6 pixels (scale = max(1,
// tileWidth / 160)) holds the frame number; tiles and strips are separated
// from each other and from the edge by 8 pixels. With N tiles and C
// columns the sheet is min(C, N) columns by ceil(N / C) rows; a sheet of
// more than 256 Mpixels is refused.
#pragma once

#include "DisplayTransform.h"

#include <ZanFB/FrameBuffer.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zanread {

// One frame shrunk for display: 8-bit sRGB, interleaved RGB.
struct Tile
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The frame averaged down (or sampled up) to width pixels across, its
// height keeping the frame's aspect, and converted for display by the
// frame's own colour description (DisplayTransform). Averaging is done in
// scene-linear light.
Tile makeTile(const ZanFB::FrameBuffer& frame, int width);
Tile makeTile(const ZanFB::FrameBuffer& frame, int width, const DisplayTransform& display);

struct SheetLayout
{
    static constexpr int kMargin = 8;

    int columns = 0;
    int rows = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    int fontScale = 1;
    int labelHeight = 0;
    int width = 0;
    int height = 0;

    static SheetLayout make(int tiles, int columns, int tileWidth, int tileHeight);
    int tileX(int index) const;
    int tileY(int index) const;
};

struct Sheet
{
    SheetLayout layout;
    std::vector<std::uint8_t> rgb; // layout.width * layout.height pixels
};

// Tiles in order, with the frame number to print under each; tiles.size()
// must equal labels.size() and be at least 1.
Sheet composeSheet(const std::vector<Tile>& tiles, const std::vector<int>& frameNumbers,
                   int columns, int tileWidth);

// Writes the sheet as an 8-bit RGB PNG marked sRGB, through a temporary
// file.
void writeSheetPng(const Sheet& sheet, const std::string& path);

} // namespace zanread
