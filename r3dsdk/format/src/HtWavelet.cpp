// Inverse 5/3 and 9/7 wavelet transforms (ITU-T T.800 Annex F) of a
// component at the origin, levels laid out as the forward transform leaves
// them: each level's low half first, rows then columns. Rows are
// synthesised before columns, the reverse of the analysis; boundaries use
// whole-sample symmetric extension. The 9/7's scaling of the low and high
// halves by K and 1/K is linear, so it is done once, on the coefficients
// (synthesisGain97), not on every level.
//
// Each row is lifted where it lies and written to its place among the
// interleaved lines of the column pass. The column pass runs its lifting
// steps as a pipeline down the lines, each step a few lines behind the one
// before, so that every line is loaded once while it is in the cache rather
// than once per step; a line leaves the pipeline finished, straight to the
// plane (or, at the last level, level-shifted to the caller's samples).
#include "HtCodestream.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace r3dformat::ht {

namespace {

// The lifting steps of each wavelet. Step s updates the samples of parity
// s % 2 from their two neighbours a and b (mirrored at the ends), in the
// order of T.800 F.3.8: for the 5/3, the even samples then the odd ones;
// for the 9/7, delta, gamma, beta, alpha.
struct Lift53
{
    using Value = std::int32_t;
    static constexpr int kSteps = 2;
    template <int S> static Value sample(Value x, Value a, Value b)
    {
        if constexpr (S == 0) {
            return x - ((a + b + 2) >> 2);
        } else {
            return x + ((a + b) >> 1);
        }
    }
};

struct Lift97
{
    using Value = float;
    static constexpr int kSteps = 4;
    static constexpr float kCoefficient[kSteps] = {0.443506852043971f, 0.882911075530934f,
                                                   -0.052980118572961f, -1.586134342059924f};
    template <int S> static Value sample(Value x, Value a, Value b)
    {
        return x - kCoefficient[S] * (a + b);
    }
};

// The 5/3 lifts in 32 bits, so a crafted coefficient must not overflow it.
// Every value that enters a level (a coefficient from the block decoder,
// or what the level above left) is within +-kLift53Bound, and with inputs
// of at most M in magnitude one level's largest intermediate is bounded:
//   rows, even step:    |a + b + 2| <= 2M + 2, so |lo| <= M + M/2 + 2
//   rows, odd step:     |a + b| <= 3M + 4,     so |hi| <= M + 3M/2 + 3
//                       (R = 5M/2 + 3 bounds every row output)
//   columns, even step: |a + b + 2| <= 2R + 2, so |lo| <= 3R/2 + 2
//   columns, odd step:  |a + b| <= 3R + 4 = 15M/2 + 13, the largest of all.
// kLift53Intermediate checks that this fits, and each level's results are
// clamped back within the bound before the next level reads them. A sound
// band never comes near it: its coefficients and every level's low band
// are within a few times the 16-bit sample range.
constexpr std::int64_t kLift53Intermediate = 15 * (std::int64_t(kLift53Bound) / 2) + 13;
static_assert(kLift53Intermediate < std::int64_t(INT32_MAX),
              "a 5/3 level must not overflow 32 bits");

// One lifting step over a line of `width` samples of a column pass.
template <typename L, int S>
void liftLine(typename L::Value* x, const typename L::Value* a, const typename L::Value* b,
              std::size_t width)
{
    for (std::size_t k = 0; k < width; ++k) {
        x[k] = L::template sample<S>(x[k], a[k], b[k]);
    }
}

// A row of samples, lifted as its low half `lo` (nl samples, the even
// indices) and high half `hi` (nh, the odd ones), each contiguous. An even
// step updates lo[i] from hi[i - 1] and hi[i], an odd one hi[i] from lo[i]
// and lo[i + 1], mirrored at both ends.
template <typename L, int S>
void liftRow(typename L::Value* lo, std::size_t nl, typename L::Value* hi, std::size_t nh)
{
    const auto f = [](auto x, auto a, auto b) { return L::template sample<S>(x, a, b); };
    if constexpr (S % 2 == 0) {
        lo[0] = f(lo[0], hi[0], hi[0]);
        const std::size_t both = std::min(nl, nh);
        for (std::size_t i = 1; i < both; ++i) {
            lo[i] = f(lo[i], hi[i - 1], hi[i]);
        }
        if (nl > nh && nl > 1) {
            lo[nl - 1] = f(lo[nl - 1], hi[nl - 2], hi[nl - 2]);
        }
    } else {
        const std::size_t inner = nl > nh ? nh : nh - 1;
        for (std::size_t i = 0; i < inner; ++i) {
            hi[i] = f(hi[i], lo[i], lo[i + 1]);
        }
        if (nh == nl) {
            hi[nh - 1] = f(hi[nh - 1], lo[nh - 1], lo[nh - 1]);
        }
    }
}

template <typename L, int S = 0>
void synthesiseRow(typename L::Value* lo, std::size_t nl, typename L::Value* hi, std::size_t nh)
{
    if constexpr (S < L::kSteps) {
        liftRow<L, S>(lo, nl, hi, nh);
        synthesiseRow<L, S + 1>(lo, nl, hi, nh);
    }
}

// Step S of the column pass at pipeline position j: it lifts line j - S
// when that line is of its parity. Its neighbours then hold what step
// S - 1 made of them (at position j - 2 for the line above, earlier at
// this position for the line below) and not yet what step S + 1 makes of
// them (at this position, later, or at j + 2).
template <typename L, int S = 0>
void pipelineStep(typename L::Value* lines, std::size_t n, std::size_t width, std::size_t j)
{
    if constexpr (S < L::kSteps) {
        if (j >= std::size_t(S) && j - S < n && (j - S) % 2 == S % 2) {
            const std::size_t i = j - S;
            const std::size_t before = i == 0 ? 1 : i - 1;
            const std::size_t after = i + 1 < n ? i + 1 : n - 2;
            liftLine<L, S>(lines + i * width, lines + before * width, lines + after * width, width);
        }
        pipelineStep<L, S + 1>(lines, n, width, j);
    }
}

// The column pass over n interleaved lines of `width` samples; emit(i) is
// called once line i is finished, in order.
template <typename L, typename Emit>
void synthesiseColumns(typename L::Value* lines, std::size_t n, std::size_t width, Emit emit)
{
    if (n < 2) {
        for (std::size_t i = 0; i < n; ++i) {
            emit(i);
        }
        return;
    }
    // A line's last step is step kSteps - 1 or kSteps - 2, so line j -
    // (kSteps - 1) is finished once position j is done.
    constexpr std::size_t kLag = L::kSteps - 1;
    for (std::size_t j = 0; j < n + kLag; ++j) {
        pipelineStep<L>(lines, n, width, j);
        if (j >= kLag) {
            emit(j - kLag);
        }
    }
}

// What a level gives back to the plane: 5/3 results are held within the
// bound the next level's lifting relies on.
void store(std::int32_t* dst, const std::int32_t* src, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k) {
        dst[k] = std::clamp(src[k], -kLift53Bound, kLift53Bound);
    }
}
void store(float* dst, const float* src, std::size_t n)
{
    std::memcpy(dst, src, n * sizeof(float));
}

template <typename L>
void inverse(typename L::Value* plane, std::size_t width, std::size_t height, std::size_t stride,
             std::uint32_t levels, std::vector<typename L::Value>& work, std::uint16_t* out,
             std::size_t outStride)
{
    using V = typename L::Value;
    if (levels == 0) {
        for (std::size_t y = 0; y < height; ++y) {
            levelShift(plane + y * stride, out + y * outStride, width);
        }
        return;
    }
    work.resize(width * height);
    V* lines = work.data();
    for (std::uint32_t level = levels; level >= 1; --level) {
        const std::size_t w = (width + (std::size_t(1) << (level - 1)) - 1) >> (level - 1);
        const std::size_t h = (height + (std::size_t(1) << (level - 1)) - 1) >> (level - 1);
        const std::size_t lowW = (w + 1) / 2, lowH = (h + 1) / 2;
        // Rows, each lifted where it lies and then written to its place
        // among the interleaved lines: low rows to even lines, high to odd.
        for (std::size_t y = 0; y < h; ++y) {
            V* row = plane + y * stride;
            if (w > lowW) {
                synthesiseRow<L>(row, lowW, row + lowW, w - lowW);
            }
            V* line = lines + (y < lowH ? 2 * y : 2 * (y - lowH) + 1) * w;
            const V* hi = row + lowW;
            const std::size_t pairs = w / 2;
            for (std::size_t i = 0; i < pairs; ++i) {
                line[2 * i] = row[i];
                line[2 * i + 1] = hi[i];
            }
            if (w % 2 != 0) {
                line[w - 1] = row[lowW - 1];
            }
        }
        if (level > 1) {
            synthesiseColumns<L>(
                lines, h, w, [&](std::size_t i) { store(plane + i * stride, lines + i * w, w); });
        } else {
            synthesiseColumns<L>(lines, h, w, [&](std::size_t i) {
                levelShift(lines + i * w, out + i * outStride, w);
            });
        }
    }
}

} // namespace

// Back from the level shift of T.800 G.1.2 to 16-bit unsigned samples,
// clamped; a real is rounded to the nearest (a NaN gives 0). Eight at a
// time with SSE2: the value less 32768, saturated to 16 bits signed, with
// the sign bit flipped is the clamped value plus 32768.
void levelShift(const std::int32_t* in, std::uint16_t* out, std::size_t n)
{
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i flip = _mm_set1_epi16(std::int16_t(0x8000));
    for (; k + 8 <= n; k += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_xor_si128(_mm_packs_epi32(a, b), flip));
    }
#endif
    for (; k < n; ++k) {
        out[k] = std::uint16_t(std::clamp<std::int32_t>(in[k], -32768, 32767) + 32768);
    }
}

void levelShift(const float* in, std::uint16_t* out, std::size_t n)
{
    std::size_t k = 0;
#if defined(__SSE2__)
    // max and min give their second operand for a NaN, as the comparisons
    // below do.
    const __m128 half = _mm_set1_ps(32768.5f), zero = _mm_setzero_ps(), top = _mm_set1_ps(65535.0f);
    const __m128i middle = _mm_set1_epi32(32768);
    const __m128i flip = _mm_set1_epi16(std::int16_t(0x8000));
    const auto shifted = [&](const float* p) {
        const __m128 v = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_loadu_ps(p), half), zero), top);
        return _mm_sub_epi32(_mm_cvttps_epi32(v), middle);
    };
    for (; k + 8 <= n; k += 8) {
        const __m128i packed = _mm_packs_epi32(shifted(in + k), shifted(in + k + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_xor_si128(packed, flip));
    }
#endif
    for (; k < n; ++k) {
        float shifted = in[k] + 32768.5f;
        shifted = shifted > 0.0f ? shifted : 0.0f;
        shifted = shifted < 65535.0f ? shifted : 65535.0f;
        out[k] = std::uint16_t(shifted);
    }
}

float synthesisGain97(std::uint32_t level, std::uint32_t orientation, std::uint32_t reduce)
{
    constexpr double kK = 1.230174104914001;
    if (level <= reduce) {
        return 1.0f;
    }
    // K or 1/K in each direction at its own level, then K^2 at each level
    // it passes through as part of a low-low band.
    const double own[4] = {kK * kK, 1.0, 1.0, 1.0 / (kK * kK)};
    double gain = own[orientation & 3];
    for (std::uint32_t d = level - 1; d > reduce; --d) {
        gain *= kK * kK;
    }
    return float(gain);
}

void inverse53(std::int32_t* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, std::vector<std::int32_t>& work, std::uint16_t* out,
               std::size_t outStride)
{
    inverse<Lift53>(plane, width, height, stride, levels, work, out, outStride);
}

void inverse97(float* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, std::vector<float>& work, std::uint16_t* out,
               std::size_t outStride)
{
    inverse<Lift97>(plane, width, height, stride, levels, work, out, outStride);
}

} // namespace r3dformat::ht
