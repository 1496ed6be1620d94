#include "ContactSheet.h"

#include "AtomicFile.h"
#include "DigitFont.h"
#include "DisplayTransform.h"
#include "FramePixels.h"
#include "PngFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace zanread {
namespace {

constexpr std::uint8_t kGround[3] = {24, 24, 24};
constexpr std::uint8_t kLabel[3] = {220, 220, 220};
// 3 bytes a pixel: a sheet stays below 768 MiB of memory.
constexpr long long kMaximumPixels = 256LL << 20;

// Source pixels [begin, end) that output pixel i of n covers, never empty.
struct Span
{
    int begin;
    int end;
};

// Shrinking 10 pixels to 4 gives [0,2), [2,5), [5,7), [7,10), with no gap or overlap. Enlarging 2
// to 4 gives [0,1), [0,1), [1,2), [1,2): the max widens empty spans to one pixel, so pixels
// repeat. begin stays below source because i is below output. The products are taken in 64 bits so
// that large sizes do not overflow.
std::vector<Span> spans(int source, int output)
{
    std::vector<Span> result(static_cast<std::size_t>(output));
    for (int i = 0; i < output; ++i) {
        const int begin = static_cast<int>(static_cast<long long>(i) * source / output);
        const int end = static_cast<int>(static_cast<long long>(i + 1) * source / output);
        result[static_cast<std::size_t>(i)] = {begin, std::max(end, begin + 1)};
    }
    return result;
}

} // namespace

int tileHeight(int width, int pictureWidth, int pictureHeight, double pixelAspect)
{
    // Written as a negation so that NaN is caught too; an unusable aspect counts as square pixels.
    if (!(pixelAspect > 0) || !std::isfinite(pixelAspect)) {
        pixelAspect = 1.0;
    }
    // A 4096x2160 picture at 320 across gives 168.75, so 169 rows; at a pixel aspect of 2 it gives
    // 84. Very wide pictures still get one row.
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(width) * pictureHeight /
                                                    (pictureWidth * pixelAspect))));
}

Tile makeTile(const ZanFB::FrameBuffer& frame, int width, double pixelAspect)
{
    return makeTile(frame, width, DisplayTransform::forFrame(frame), pixelAspect);
}

// A box average: each output pixel is the mean of the source pixels in its column and row spans.
// Source rows are read one at a time into a buffer used again for each, so the frame is not held a
// second time as floats.
Tile makeTile(const ZanFB::FrameBuffer& frame, int width, const DisplayTransform& display,
              double pixelAspect)
{
    if (width <= 0) {
        throw std::invalid_argument("tile width must be positive");
    }
    const FramePixels pixels(frame);
    const int height = tileHeight(width, pixels.width(), pixels.height(), pixelAspect);

    Tile tile;
    tile.width = width;
    tile.height = height;
    tile.rgb.resize(static_cast<std::size_t>(width) * height * 3);

    const std::vector<Span> columns = spans(pixels.width(), width);
    const std::vector<Span> rows = spans(pixels.height(), height);
    std::vector<float> row(static_cast<std::size_t>(pixels.width()) * 3);
    std::vector<double> sum(static_cast<std::size_t>(width) * 3);
    std::vector<float> average(static_cast<std::size_t>(width) * 3);
    for (int ty = 0; ty < height; ++ty) {
        std::fill(sum.begin(), sum.end(), 0.0);
        const Span rowSpan = rows[static_cast<std::size_t>(ty)];
        for (int y = rowSpan.begin; y < rowSpan.end; ++y) {
            pixels.rowFloat(y, row.data());
            // Converted before summing, because the mean of encoded values is not the mean of the
            // light.
            display.toSceneLinear(row.data(), static_cast<std::size_t>(pixels.width()));
            for (int tx = 0; tx < width; ++tx) {
                const Span span = columns[static_cast<std::size_t>(tx)];
                for (int x = span.begin; x < span.end; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        sum[static_cast<std::size_t>(tx) * 3 + c] +=
                            row[static_cast<std::size_t>(x) * 3 + c];
                    }
                }
            }
        }
        for (int tx = 0; tx < width; ++tx) {
            const Span span = columns[static_cast<std::size_t>(tx)];
            // The spans are never empty, so the count is at least 1. It varies from pixel to pixel
            // when the sizes do not divide evenly.
            const double count =
                static_cast<double>(span.end - span.begin) * (rowSpan.end - rowSpan.begin);
            for (int c = 0; c < 3; ++c) {
                const std::size_t i = static_cast<std::size_t>(tx) * 3 + c;
                average[i] = static_cast<float>(sum[i] / count);
            }
        }
        // Back to display values once the averaging is done, then to codes from 0 to 255.
        display.toDisplay(average.data(), static_cast<std::size_t>(width));
        std::uint8_t* out = tile.rgb.data() + static_cast<std::size_t>(ty) * width * 3;
        for (std::size_t i = 0; i < average.size(); ++i) {
            out[i] = static_cast<std::uint8_t>(displayCode(average[i], 255));
        }
    }
    return tile;
}

// For 10 tiles of 320x169 in 4 columns: 3 rows, font scale 2, label strips of 20 pixels, width 4 *
// 320 + 5 * 8 = 1320 and height 3 * 189 + 4 * 8 + 20 = 619.
SheetLayout SheetLayout::make(int tiles, int columns, int tileWidth, int tileHeight)
{
    if (tiles <= 0 || columns <= 0 || tileWidth <= 0 || tileHeight <= 0) {
        throw std::invalid_argument("a contact sheet needs tiles, columns and a tile size");
    }
    SheetLayout layout;
    // Fewer tiles than columns narrow the sheet instead of leaving empty columns.
    layout.columns = std::min(columns, tiles);
    layout.rows = (tiles + layout.columns - 1) / layout.columns;
    layout.tileWidth = tileWidth;
    layout.tileHeight = tileHeight;
    layout.fontScale = fontScaleFor(tileWidth);
    layout.labelHeight = kGlyphHeight * layout.fontScale + 6;
    layout.width = layout.columns * tileWidth + (layout.columns + 1) * kMargin;
    // Reckoned in 64 bits and narrowed after the size check, so that a tall sheet is refused and
    // does not wrap round. The last labelHeight is the title's strip.
    const long long height =
        static_cast<long long>(layout.rows) * (tileHeight + layout.labelHeight) +
        static_cast<long long>(layout.rows + 1) * kMargin + layout.labelHeight;
    if (static_cast<long long>(layout.width) * height > kMaximumPixels) {
        throw std::runtime_error("a contact sheet of " + std::to_string(layout.width) + "x" +
                                 std::to_string(height) +
                                 " pixels is too large; ask for fewer or smaller tiles");
    }
    layout.height = static_cast<int>(height);
    return layout;
}

// Sizes below 1 become 1, so the division by the height below is sound.
Tile failedTile(int width, int height)
{
    static const std::uint8_t kFailed[3] = {96, 16, 16};
    Tile tile;
    tile.width = std::max(1, width);
    tile.height = std::max(1, height);
    tile.rgb.resize(static_cast<std::size_t>(tile.width) * tile.height * 3);
    for (int y = 0; y < tile.height; ++y) {
        // Both diagonals, a few pixels thick, on the dark red.
        const int along = y * tile.width / tile.height;
        for (int x = 0; x < tile.width; ++x) {
            // The first test follows the diagonal from the top left, the second its mirror image;
            // each marks three pixels in a row. In row 45 of a 160x90 tile along is 80, so pixels
            // 79 to 81 and 78 to 80 are light.
            const bool cross =
                std::abs(x - along) <= 1 || std::abs(tile.width - 1 - x - along) <= 1;
            std::memcpy(&tile.rgb[(static_cast<std::size_t>(y) * tile.width + x) * 3],
                        cross ? kLabel : kFailed, 3);
        }
    }
    return tile;
}

int SheetLayout::fontScaleFor(int tileWidth)
{
    // Whole-number division: 320 gives 2, 319 gives 1, and anything under 160 is raised to 1.
    return std::max(1, tileWidth / 160);
}

// Index 5 in 4 columns of 320 is in column 1, at 8 + 328 = 336.
int SheetLayout::tileX(int index) const
{
    return kMargin + (index % columns) * (tileWidth + kMargin);
}

// The title's strip comes before the first row. Index 5 in 4 columns is in row 1: with tiles 169
// high and strips of 20, at 8 + 20 + 197 = 225.
int SheetLayout::tileY(int index) const
{
    return kMargin + labelHeight + (index / columns) * (tileHeight + labelHeight + kMargin);
}

namespace {

// text, shortened from the end to fit width pixels at scale.
std::string fitted(std::string text, int width, int scale)
{
    // Ends with an empty string when not even one character fits.
    while (!text.empty() && textWidth(text, scale) > width) {
        text.pop_back();
    }
    return text;
}

} // namespace

std::string tileLabel(int frame, const std::string& timecode, int width, int scale)
{
    const std::string both = std::to_string(frame) + " " + timecode;
    // The timecode is dropped whole, not cut, since part of one would mislead. A number too wide
    // by itself is returned all the same; composeSheet shortens it.
    return !timecode.empty() && textWidth(both, scale) <= width ? both : std::to_string(frame);
}

Sheet composeSheet(const std::vector<Tile>& tiles, const std::vector<std::string>& labels,
                   const std::string& title, int columns, int tileWidth)
{
    if (tiles.empty() || tiles.size() != labels.size()) {
        throw std::invalid_argument("composeSheet needs one label per tile");
    }
    int tileHeight = 1;
    for (const Tile& tile : tiles) {
        // Cells take the height of the tallest tile, so the copy below stays inside its cell.
        tileHeight = std::max(tileHeight, tile.height);
    }
    Sheet sheet;
    sheet.layout =
        SheetLayout::make(static_cast<int>(tiles.size()), columns, tileWidth, tileHeight);
    // A reference to the sheet's own layout, which the caller receives with the pixels.
    const SheetLayout& layout = sheet.layout;
    sheet.rgb.resize(static_cast<std::size_t>(layout.width) * layout.height * 3);
    for (std::size_t i = 0; i < sheet.rgb.size(); i += 3) {
        std::memcpy(&sheet.rgb[i], kGround, 3);
    }

    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const Tile& tile = tiles[i];
        const int x0 = layout.tileX(static_cast<int>(i));
        const int y0 = layout.tileY(static_cast<int>(i));
        // A tile wider than its column is cut at the right; a narrower or shorter one sits at the
        // cell's top left with the ground showing around it.
        const int w = std::min(tile.width, layout.tileWidth);
        for (int y = 0; y < tile.height; ++y) {
            std::memcpy(&sheet.rgb[(static_cast<std::size_t>(y0 + y) * layout.width + x0) * 3],
                        &tile.rgb[static_cast<std::size_t>(y) * tile.width * 3],
                        static_cast<std::size_t>(w) * 3);
        }
        const std::string label = fitted(labels[i], layout.tileWidth, layout.fontScale);
        const int labelX = x0 + (layout.tileWidth - textWidth(label, layout.fontScale)) / 2;
        // Measured from the cell's height, not the tile's, so the labels of a row share a line.
        // The 3 pixels are half of the 6 that labelHeight adds to the glyphs.
        const int labelY = y0 + layout.tileHeight + 3;
        drawText(sheet.rgb.data(), layout.width, layout.height, labelX, labelY, label,
                 layout.fontScale, kLabel);
    }
    drawText(sheet.rgb.data(), layout.width, layout.height, SheetLayout::kMargin,
             SheetLayout::kMargin + 3,
             fitted(title, layout.width - 2 * SheetLayout::kMargin, layout.fontScale),
             layout.fontScale, kLabel);
    return sheet;
}

std::string failedTileLabel(int frame, const std::string& fault, int width, int scale)
{
    // The fault takes the timecode's place, under the same rule for what fits.
    return tileLabel(frame, fault, width, scale);
}

namespace {

// The PNG chunks that say how the display's codes encode light.
void tagDisplay(PngImage& image, const DisplayDescription& display)
{
    switch (display.encoding) {
    case DisplayEncoding::Srgb:
        image.srgb = true;
        break;
    case DisplayEncoding::Bt1886:
        // PNG's gamma is the exponent from light to code, so a display of 2.4 is written as its
        // inverse, about 0.4167.
        image.gamma = 1 / 2.4;
        if (const auto& p = display.primaries) {
            // White point first, then red, green and blue, the order of PNG's chromaticity chunk.
            image.chromaticities = {p->whiteX, p->whiteY, p->redX,  p->redY,
                                    p->greenX, p->greenY, p->blueX, p->blueY};
        }
        break;
    case DisplayEncoding::Other:
        break;
    }
}

} // namespace

void writeSheetPng(const Sheet& sheet, const std::string& path, const DisplayDescription& display,
                   bool keepExisting)
{
    PngImage image;
    image.width = sheet.layout.width;
    image.height = sheet.layout.height;
    image.channels = 3;
    image.bitDepth = 8;
    tagDisplay(image, display);
    // Reads the sheet and the image by reference, row by row during writePngFile; both must stay
    // in place until it returns.
    image.fillRow = [&](int y, void* row) {
        std::memcpy(row, &sheet.rgb[static_cast<std::size_t>(y) * image.width * 3],
                    static_cast<std::size_t>(image.width) * 3);
    };
    image.text.emplace_back("Software", "zanread");
    AtomicFile file(path);
    // The error is given the path that was asked for. The commit stands outside, so its own errors
    // pass through unchanged.
    try {
        writePngFile(file.temporaryPath(), image);
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot write " + path + ": " + error.what());
    }
    file.commit(keepExisting ? AtomicFile::KeepExisting : AtomicFile::Replace);
}

} // namespace zanread
