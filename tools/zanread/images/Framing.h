// Where a decoded picture goes in the raster a file or a movie is written
// at: the size asked for (--width, --resize, --fit, --fill), the clip's
// pixel aspect and whether the picture is desqueezed to square pixels.
//
// A decoded picture of width x height pixels, each pixelAspect times as
// wide as it is high, is shown width * pixelAspect / height wide for its
// height. Kept squeezed, the raster keeps that pixel aspect and says so;
// desqueezed (--desqueeze, and always for movies, --resize, --fit and
// --fill), the raster's pixels are square and the desqueeze comes before
// any fitting. --width scales both axes alike; --resize stretches to the
// raster; --fit puts the whole picture inside it, centred between black
// bars; --fill covers it and crops the picture's centre.
#pragma once

#include "Resize.h"

#include <optional>
#include <string>

namespace zanread {

struct PixelRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelRect& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

struct Framing
{
    int width = 0; // the raster
    int height = 0;
    PixelRect source;         // the part of the decoded picture shown
    PixelRect target;         // where it lands in the raster; the rest is black
    double pixelAspect = 1.0; // of the raster's pixels

    // Whether the raster is the decoded picture itself, untouched.
    bool isIdentity(int decodedWidth, int decodedHeight) const;
};

struct FramingRequest
{
    std::optional<OutputSize> size; // none: the decoded picture's own size
    bool desqueeze = false;
    // Movies: every side and offset even, as 4:2:2 and 4:2:0 need.
    bool evenSides = false;
};

// pixelAspect that is not a positive finite number counts as 1.
Framing framingFor(const FramingRequest& request, int width, int height, double pixelAspect);

// The warning a stretching --resize deserves once: empty unless the
// raster's proportions differ from the picture's by more than 1 %.
std::string stretchWarning(const std::optional<OutputSize>& size, int width, int height,
                           double pixelAspect);

} // namespace zanread
