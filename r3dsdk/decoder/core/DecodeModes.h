// What each decode mode means: how much smaller than the clip the picture
// is, how many wavelet levels the codec skips to get there, and how the
// Bayer planes become RGB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace r3dsdk_detail {

enum class Reconstruction
{
    Demosaic,    // full size: every photosite becomes a pixel
    QuadPremium, // one pixel per Bayer quad, colours co-sited
    Quad,        // one pixel per Bayer quad, fast
};

struct DecodeModeInfo
{
    std::uint32_t mode; // R3DSDK::VideoDecodeMode
    unsigned divisor;   // picture size = clip size / divisor (integer division)
    int reduce;         // wavelet levels the codec skips
    Reconstruction reconstruction;
};

// Null for a value that is no decode mode.
const DecodeModeInfo* findDecodeMode(std::uint32_t mode);

} // namespace r3dsdk_detail
