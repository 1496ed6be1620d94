// The ASC Color Decision List's transfer function, as IPP2's creative stage
// applies it to REDWideGamutRGB/Log3G10 values: per channel slope, offset and
// power, then saturation about the Rec. 709 luma.
#pragma once

#include <array>
#include <cstddef>

namespace r3dimaging {

struct Cdl
{
    std::array<float, 3> slope{1, 1, 1};
    std::array<float, 3> offset{0, 0, 0};
    std::array<float, 3> power{1, 1, 1};
    float saturation = 1;

    // Slope 1, offset 0, power 1 and saturation 1: the CDL that changes
    // nothing, which the pipeline leaves out altogether (so that it does not
    // clamp either).
    bool isIdentity() const;
    bool isFinite() const;
};

// The ASC CDL v1.2 form, clamped to [0, 1] before the power and after the
// saturation:
//   v = clamp(in * slope + offset, 0, 1) ^ power
//   luma = 0.2126 R + 0.7152 G + 0.0722 B,  out = clamp(luma + sat (v - luma), 0, 1)
// In place on interleaved RGB floats; a NaN comes out as 0.
void applyCdl(const Cdl& cdl, float* rgb, std::size_t pixels);

// The Rec. 709 luma weights the saturation turns about.
inline constexpr float kCdlLumaWeights[3] = {0.2126f, 0.7152f, 0.0722f};

} // namespace r3dimaging
