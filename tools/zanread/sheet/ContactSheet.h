// A contact sheet: frames shrunk to tiles, laid out in a grid on a dark
// ground under a title (the clip's name), with each frame's label (its
// number and timecode) under its tile, in display sRGB.
//
// Layout: every tile is tileWidth wide and as high as the tallest tile;
// under it a label strip of 7 * scale + 6 pixels (scale = max(1,
// tileWidth / 160)) holds the label, and a title strip as high stands
// above the grid; tiles and strips are separated from each other and from
// the edge by 8 pixels. With N tiles and C columns the sheet is min(C, N)
// columns by ceil(N / C) rows; a sheet of more than 256 Mpixels is refused.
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
// height keeping the frame's aspect as shown (pixelAspect: the width of
// one pixel over its height, 2 for a 2x anamorphic clip, which the tile
// desqueezes), and converted for display by the frame's own colour
// description (DisplayTransform). Averaging is done in scene-linear light.
Tile makeTile(const ZanFB::FrameBuffer& frame, int width, double pixelAspect = 1.0);
Tile makeTile(const ZanFB::FrameBuffer& frame, int width, const DisplayTransform& display,
              double pixelAspect = 1.0);

// The height of a tile width pixels across for pictures of that size and
// pixel aspect.
int tileHeight(int width, int pictureWidth, int pictureHeight, double pixelAspect);

// The tile of a frame that could not be decoded: dark red, crossed.
Tile failedTile(int width, int height);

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
    // The font's scale for tiles tileWidth wide: max(1, tileWidth / 160).
    static int fontScaleFor(int tileWidth);
    int tileX(int index) const;
    int tileY(int index) const;
};

struct Sheet
{
    SheetLayout layout;
    std::vector<std::uint8_t> rgb; // layout.width * layout.height pixels
};

// Tiles in order, with the label to print under each and the title above
// them all; tiles.size() must equal labels.size() and be at least 1.
// Labels and title are cut to the width they have.
Sheet composeSheet(const std::vector<Tile>& tiles, const std::vector<std::string>& labels,
                   const std::string& title, int columns, int tileWidth);

// "12 00:00:00:11", or the frame number alone when the pair is wider than
// width pixels at the layout's scale (or there is no timecode).
std::string tileLabel(int frame, const std::string& timecode, int width, int scale);

// "12 DROPPED" (or "12 DAMAGED"), or the frame number alone when that is
// wider than width pixels at the layout's scale.
std::string failedTileLabel(int frame, const std::string& fault, int width, int scale);

// Writes the sheet as an 8-bit RGB PNG, through a temporary file, tagged
// with the display its tiles were made for as a still for it is (sRGB's
// chunk, BT.1886's gamma and primaries, nothing for a config's display);
// keepExisting leaves a file that is there alone, and throws.
void writeSheetPng(const Sheet& sheet, const std::string& path, const DisplayDescription& display,
                   bool keepExisting = false);

} // namespace zanread
