// From Bayer planes to camera RGB: black and white levels, then one of three
// reconstructions. All functions are reentrant and write only the rows asked
// for, so a decode may hand disjoint row strips to separate threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace r3dimaging {

// Sensor levels: a code c becomes (c - black) / (white - black) * whiteLinear,
// limited to [0, whiteLinear] (codes at or above white are clipped photosites).
struct Levels
{
    float black, white, whiteLinear;
};

// Bayer planes (RGGB) of `width` x `height` quads, row stride in samples.
// r sits at (even row, even column) of the mosaic, g1 at (even, odd), g2 at
// (odd, even), b at (odd, odd).
struct BayerView
{
    const std::uint16_t* r;
    const std::uint16_t* g1;
    const std::uint16_t* g2;
    const std::uint16_t* b;
    std::size_t width, height, stride;
};

// Full-size demosaic (Malvar-He-Cutler 5x5 gradient-corrected filters):
// camera RGB, scene-linear, interleaved floats, for output rows [y0, y1) of an
// image `outWidth` wide (<= 2 * width). Reads the mosaic rows it needs around
// them, mirrored at the edges so that the colour pattern is kept.
void demosaicRows(const BayerView& bayer, const Levels& levels, std::size_t outWidth,
                  std::size_t y0, std::size_t y1, float* out, std::size_t outStrideFloats);

// Fast path: one RGB pixel per Bayer quad (R, mean of G1 and G2, B), output
// rows [y0, y1), outWidth <= width.
void quadRows(const BayerView& bayer, const Levels& levels, std::size_t outWidth, std::size_t y0,
              std::size_t y1, float* out, std::size_t outStrideFloats);

// quadRows with a row-major 3x3 matrix applied to every pixel in the same
// pass, to the bit what Pipeline::apply gives a pipeline that is only its
// matrix (Pipeline::isMatrixOnly) on quadRows' output.
void quadRowsThroughMatrix(const BayerView& bayer, const Levels& levels,
                           const std::array<float, 9>& matrix, std::size_t outWidth, std::size_t y0,
                           std::size_t y1, float* out, std::size_t outStrideFloats);

// Premium half resolution: each colour is resampled to the quad's centre by
// a bilinear 9/16, 3/16, 3/16, 1/16 filter over its own plane, so that the
// four samples of a quad are co-sited (no half-pixel colour fringes). Same
// contract as quadRows.
void quadRowsPremium(const BayerView& bayer, const Levels& levels, std::size_t outWidth,
                     std::size_t y0, std::size_t y1, float* out, std::size_t outStrideFloats);

} // namespace r3dimaging
