#include "r3dimaging/HdrBlend.h"

#include "Clamp.h"

#include <algorithm>

namespace r3dimaging {

namespace {

// (1 - w) a + w b gives a exactly at w = 0 and b exactly at w = 1, so the
// blends reproduce a track bit for bit at the ends of the bias range.
inline float mix(float a, float b, float w)
{
    return (1.0f - w) * a + w * b;
}

inline float limit(float v, float lo, float hi)
{
    return clampBranchFree(v, lo, hi);
}

inline float handOverWeight(float m, float bias)
{
    const float centre = 0.7f + 0.15f * limit(bias, -1.0f, 1.0f);
    const float t = limit((m - (centre - 0.1f)) * 5.0f, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace

void blendSimple(const float* track0, const float* track1, std::size_t pixels, float bias,
                 float* out)
{
    const float w1 = (1.0f - limit(bias, -1.0f, 1.0f)) * 0.5f;
    const std::size_t n = pixels * 3;
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = mix(track0[i], track1[i], w1);
    }
}

float magicMotionWeight(float m, float bias)
{
    return handOverWeight(m, bias);
}

void blendMagicMotion(const float* track0, const float* track1, std::size_t pixels, float bias,
                      float clipLinear, float* out)
{
    const float toRelative = clipLinear > 0.0f ? 1.0f / clipLinear : 0.0f;
    for (std::size_t p = 0; p < pixels; ++p) {
        const float* a = track0 + 3 * p;
        const float* b = track1 + 3 * p;
        const float m = std::max(a[0], std::max(a[1], a[2])) * toRelative;
        const float w = handOverWeight(m, bias);
        const float r = mix(a[0], b[0], w), g = mix(a[1], b[1], w), bl = mix(a[2], b[2], w);
        float* o = out + 3 * p;
        o[0] = r;
        o[1] = g;
        o[2] = bl;
    }
}

} // namespace r3dimaging
