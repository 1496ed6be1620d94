// A branch-free clamp for per-pixel loops. The compiler is free to turn
// std::clamp or std::min/std::max into compare-and-jump, which costs a
// misprediction on every other pixel of real images; the SSE min/max do not
// branch. A NaN comes out as lo.
#pragma once

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace r3dimaging {

inline float clampBranchFree(float v, float lo, float hi)
{
#if defined(__SSE2__)
    return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_set_ss(lo)), _mm_set_ss(hi)));
#else
    return std::min(std::max(v, lo), hi);
#endif
}

} // namespace r3dimaging
