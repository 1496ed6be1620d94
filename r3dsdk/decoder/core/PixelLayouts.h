// The output pixel types: how many bytes a pixel takes, whether the picture
// is planar, what signal it carries and how a row of RGB floats is packed
// into it.
#pragma once

#include <r3dimaging/Pipeline.h>

#include <cstddef>
#include <cstdint>

namespace r3dsdk_detail {

// Where one output row goes: rows[0] for interleaved types, the R, G and B
// plane rows for the planar type.
struct RowTarget
{
    std::uint8_t* rows[3];
};

// Packs `width` interleaved RGB floats. Integer types clamp to [0, 1] and
// round to nearest; nothing past the packed row is written.
using PackRow = void (*)(const float* rgb, std::size_t width, const RowTarget& target);

struct PixelLayout
{
    std::uint32_t pixelType;   // R3DSDK::VideoPixelType
    std::size_t bytesPerPixel; // per plane for the planar type
    unsigned planes;           // 1, or 3 for planar
    r3dimaging::Output output; // what the pipeline produces for it
    PackRow pack;
};

// Null for a value that is no pixel type.
const PixelLayout* findPixelLayout(std::uint32_t pixelType);

// The rounding of the integer types, exposed for tests: v clamped to
// [0, 1] (NaN as 0), times maxCode, rounded to nearest.
std::uint32_t quantise(float v, std::uint32_t maxCode);

} // namespace r3dsdk_detail
