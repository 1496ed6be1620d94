/*
 * Grades interleaved RGB floats in place: slope, offset and power on each channel, then saturation
 * around a weighted luma. The two checks inspect the same ten parameters and leave the pixels
 * alone. Even an identity grade clamps to 0..1.
 */
#include "r3dimaging/Cdl.h"

#include "Clamp.h"

#include <cmath>

namespace r3dimaging {

bool Cdl::isIdentity() const
{
    for (int c = 0; c < 3; ++c) {
        if (slope[c] != 1.0f || offset[c] != 0.0f || power[c] != 1.0f) {
            return false;
        }
    }
    return saturation == 1.0f;
}

bool Cdl::isFinite() const
{
    for (int c = 0; c < 3; ++c) {
        if (!std::isfinite(slope[c]) || !std::isfinite(offset[c]) || !std::isfinite(power[c])) {
            return false;
        }
    }
    return std::isfinite(saturation);
}

void applyCdl(const Cdl& cdl, float* rgb, std::size_t pixels)
{
    const float w0 = kCdlLumaWeights[0], w1 = kCdlLumaWeights[1], w2 = kCdlLumaWeights[2];
    const float sat = cdl.saturation;
    // Most looks leave the power alone: a power of 1 costs no pow.
    const bool power[3] = {cdl.power[0] != 1.0f, cdl.power[1] != 1.0f, cdl.power[2] != 1.0f};
    for (std::size_t p = 0; p < pixels; ++p) {
        float* px = rgb + 3 * p;
        for (int c = 0; c < 3; ++c) {
            // Clamping before the power keeps the base of std::pow from being negative, which
            // would give NaN for a fractional power. With slope 1.2, offset -0.1 and power 2, 0.5
            // stays 0.5 and then becomes 0.25.
            const float v = clampBranchFree(px[c] * cdl.slope[c] + cdl.offset[c], 0.0f, 1.0f);
            px[c] = power[c] ? std::pow(v, cdl.power[c]) : v;
        }
        const float luma = w0 * px[0] + w1 * px[1] + w2 * px[2];
        for (int c = 0; c < 3; ++c) {
            px[c] = clampBranchFree(luma + sat * (px[c] - luma), 0.0f, 1.0f);
        }
    }
}

} // namespace r3dimaging
