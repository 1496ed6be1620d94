// Fast evaluation of a transfer curve, clamped to [0, 1] (or another range),
// for the pipeline's inner loop: piecewise-linear over a log-spaced domain. The segments are read
// straight from the bits of the float: the exponent and the top mantissa bits
// pick the segment, the remaining mantissa bits are the position inside it, so
// each octave has the same number of uniform segments and no log is taken.
#pragma once

#include "Clamp.h"
#include "Curves.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace r3dimaging {

class CurveTable
{
  public:
    static constexpr int kSegmentBits = 8; // 256 segments per octave
    static constexpr int kLowOctave = -48; // below 2^-48 the curve's value there is taken
    static constexpr int kHighOctave = 12; // above 2^12 every curve is past its top
    static constexpr int kFractionBits = 23 - kSegmentBits;
    static constexpr std::uint32_t kLowBits = std::uint32_t(127 + kLowOctave) << 23;
    static constexpr std::uint32_t kHighBits = std::uint32_t(127 + kHighOctave) << 23;
    static constexpr std::size_t kSegments = (kHighBits - kLowBits) >> kFractionBits;
    // Per sign: one knot per segment start, the knot at 2^kHighOctave, and one
    // more so the top knot can be read as a segment of length zero.
    static constexpr std::size_t kKnotsPerSign = kSegments + 2;

    explicit CurveTable(const CurveFormula& curve);
    // Any monotonic function f, which steps at jumpAt (0: nowhere), its
    // values clamped to [lo, hi].
    CurveTable(const std::function<double(double)>& f, double jumpAt, float lo = 0.0f,
               float hi = 1.0f);

    float operator()(float x) const
    {
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        const std::uint32_t sign = bits >> 31;
        const std::uint32_t mag = std::min(std::max(bits & 0x7fffffffu, kLowBits), kHighBits);
        const std::size_t knot = ((mag - kLowBits) >> kFractionBits) + sign * kKnotsPerSign;
        const float t = float(mag & ((1u << kFractionBits) - 1)) * (1.0f / (1u << kFractionBits));
        const float y = knot == m_jump.knot
                            ? m_jump(x)
                            : m_knots[knot] + t * (m_knots[knot + 1] - m_knots[knot]);
        return clampBranchFree(y, m_lo, m_hi);
    }

  private:
    // The one segment holding a step of the curve, interpolated on each side
    // of the step separately.
    struct Jump
    {
        std::size_t knot = ~std::size_t(0);
        float x0, at, x1; // segment start, step, segment end
        float y0, below, above, y1;
        float operator()(float x) const
        {
            return x < at ? y0 + (x - x0) / (at - x0) * (below - y0)
                          : above + (x - at) / (x1 - at) * (y1 - above);
        }
    };

    std::vector<float> m_knots; // positive side, then negative side
    Jump m_jump;
    float m_lo, m_hi;
};

} // namespace r3dimaging
