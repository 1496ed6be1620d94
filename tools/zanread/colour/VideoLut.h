// The baked output transform of movies as tables of zanread's own, for
// half-float frames: the ACEScct shaper's place on the grid of each of the
// 65536 half values, and the grid of display code values sampled from the
// exact processor, interpolated tetrahedrally as OpenColorIO interpolates
// its own 3D LUTs (the same arithmetic in the same order, so the same
// results to the bit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zanread {

struct VideoLut
{
    // A point of the grid: red, green, blue and a fourth lane, so that a
    // point is one aligned load.
    using Point = float __attribute__((vector_size(16)));

    // The grid's points on each side.
    static constexpr int kSize = 65;

    // The shaper's place on the grid, 0 to kSize - 1, of each half value
    // by its bits.
    std::vector<float> place;
    // kSize cubed points, red slowest: (r * kSize + g) * kSize + b.
    std::vector<Point> grid;

    // Interleaved half-float RGB to 16-bit display codes, each clamped to
    // 0..1 (NaN to 0) and rounded.
    void toCodes(const std::uint16_t* halfRgb, std::size_t pixels, std::uint16_t* codes) const;
};

} // namespace zanread
