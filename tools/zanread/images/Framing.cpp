#include "Framing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zanread {
namespace {

constexpr int kLargestSide = 32768;
// Proportions a stretch may change by before it is worth a word.
constexpr double kStretchTolerance = 0.01;

double saneAspect(double pixelAspect)
{
    return pixelAspect > 0 && std::isfinite(pixelAspect) ? pixelAspect : 1.0;
}

int clampedSide(double side, int smallest)
{
    return static_cast<int>(std::clamp<double>(std::lround(side), smallest, kLargestSide));
}

// The nearest even side of at least 2, for a side the proportions give.
int nearestEven(double side)
{
    return 2 * static_cast<int>(std::clamp<double>(std::lround(side / 2), 1, kLargestSide / 2));
}

// A side the user gave, made even for a movie by dropping its last pixel.
int evenDown(int side)
{
    return std::max(2, side - side % 2);
}

// A derived side: even for movies, else the nearest whole pixel.
int derivedSide(double side, bool even)
{
    return even ? nearestEven(side) : clampedSide(side, 1);
}

// A side of the picture placed inside one of the raster, centred.
void centre(int inside, int side, bool even, int& offset, int& length)
{
    length = std::min(side, inside);
    offset = (inside - length) / 2;
    if (even) {
        offset -= offset % 2;
    }
}

std::string proportions(double aspect)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f:1", aspect);
    return text;
}

} // namespace

bool Framing::isIdentity(int decodedWidth, int decodedHeight) const
{
    const PixelRect whole{0, 0, decodedWidth, decodedHeight};
    return width == decodedWidth && height == decodedHeight && source == whole && target == whole;
}

Framing framingFor(const FramingRequest& request, int width, int height, double pixelAspect)
{
    const double aspect = saneAspect(pixelAspect);
    const bool even = request.evenSides;
    const bool squareRaster =
        request.desqueeze || (request.size && request.size->rule != SizeRule::Width);
    // The picture's width in the raster's pixels, at its own height.
    const double shownWidth = width * (squareRaster ? aspect : 1.0);
    const double shown = shownWidth / height; // proportions in the raster's pixels

    Framing framing;
    framing.pixelAspect = squareRaster ? 1.0 : aspect;
    framing.source = {0, 0, width, height};
    if (!request.size || request.size->rule == SizeRule::Width) {
        const int asked = request.size ? request.size->width : width;
        framing.width = even ? evenDown(asked) : asked;
        // A height the proportions give is even, as a movie's must be, so
        // that stills and movies of a clip at one width have one height.
        const bool derived = request.size || squareRaster || even;
        framing.height = derived ? nearestEven(asked / shown) : height;
        framing.target = {0, 0, framing.width, framing.height};
        return framing;
    }

    const OutputSize& size = *request.size;
    framing.width = even ? evenDown(size.width) : size.width;
    framing.height = even ? evenDown(size.height) : size.height;
    framing.target = {0, 0, framing.width, framing.height};
    const double raster = static_cast<double>(framing.width) / framing.height;
    if (size.rule == SizeRule::Fit) {
        PixelRect& t = framing.target;
        if (shown > raster) {
            centre(framing.height, derivedSide(framing.width / shown, even), even, t.y, t.height);
        } else {
            centre(framing.width, derivedSide(framing.height * shown, even), even, t.x, t.width);
        }
    } else if (size.rule == SizeRule::Fill) {
        // The part of the decoded picture with the raster's proportions.
        PixelRect& s = framing.source;
        if (shown > raster) {
            centre(width, clampedSide(height * raster / aspect, 1), false, s.x, s.width);
        } else {
            centre(height, clampedSide(width * aspect / raster, 1), false, s.y, s.height);
        }
    }
    return framing;
}

std::string stretchWarning(const std::optional<OutputSize>& size, int width, int height,
                           double pixelAspect)
{
    if (!size || size->rule != SizeRule::Stretch || width <= 0 || height <= 0) {
        return {};
    }
    const double picture = width * saneAspect(pixelAspect) / height;
    const double raster = static_cast<double>(size->width) / size->height;
    if (std::abs(raster / picture - 1.0) <= kStretchTolerance) {
        return {};
    }
    return "--resize " + std::to_string(size->width) + "x" + std::to_string(size->height) +
           " stretches the " + proportions(picture) + " picture to " + proportions(raster) +
           " (--fit or --fill keep its proportions)";
}

} // namespace zanread
