// The passes of the inverse wavelet transforms (Wavelet.cpp says what
// they compute), written once over vectors of the compiler's own kind and
// compiled twice: for the x86-64 baseline (SSE2) in Wavelet.cpp, and with
// AVX2 in WaveletAvx2.cpp, which Wavelet.cpp calls where the processor
// has it. Both give the same bits: the same operations in the same order,
// and no fused multiply-add. Everything here has internal linkage and uses
// no template of the standard library, so that no function compiled for
// AVX2 can stand in for its baseline twin at link time.
//
// Include only from those two files.
#pragma once

#include "Wavelet.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace r3dformat::wavelet {

namespace {

#if defined(__AVX2__)
constexpr std::size_t kLanes = 8;
#else
constexpr std::size_t kLanes = 4;
#endif
typedef float RealLanes __attribute__((vector_size(4 * kLanes)));
typedef std::int32_t IntegerLanes __attribute__((vector_size(4 * kLanes)));

template <typename V> struct LanesOf;
template <> struct LanesOf<float>
{
    using Type = RealLanes;
};
template <> struct LanesOf<std::int32_t>
{
    using Type = IntegerLanes;
};

template <typename V> typename LanesOf<V>::Type load(const V* p)
{
    typename LanesOf<V>::Type v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename V> void storeLanes(V* p, typename LanesOf<V>::Type v)
{
    std::memcpy(p, &v, sizeof v);
}

std::size_t lesser(std::size_t a, std::size_t b)
{
    return a < b ? a : b;
}

// The lifting steps of each wavelet, on a value or on lanes of them. Step s
// updates the samples of parity s % 2 from their two neighbours a and b
// (mirrored at the ends), in the order of T.800 F.3.8: for the 5/3 the even
// samples then the odd ones; for the 9/7 delta, gamma, beta, alpha.
struct Lift53
{
    using Value = std::int32_t;
    static constexpr int kSteps = 2;
    template <int S, typename X> static X sample(X x, X a, X b)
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
    template <int S, typename X> static X sample(X x, X a, X b)
    {
        return x - kCoefficient[S] * (a + b);
    }
};

// The 5/3 lifts in 32 bits, so a crafted coefficient must not overflow it.
// Every value that enters a level (a coefficient from the band decoder,
// or what the level above left) is within +-kLift53Bound, and with inputs
// of at most M in magnitude one level's largest intermediate is bounded:
//   rows, even step:    |a + b + 2| <= 2M + 2, so |lo| <= M + M/2 + 2
//   rows, odd step:     |a + b| <= 3M + 4,     so |hi| <= M + 3M/2 + 3
//                       (R = 5M/2 + 3 bounds every row output)
//   columns, even step: |a + b + 2| <= 2R + 2, so |lo| <= 3R/2 + 2
//   columns, odd step:  |a + b| <= 3R + 4 = 15M/2 + 13, the largest of all.
// The assertion checks that this fits, and each level's results are
// clamped back within the bound before the next level reads them. A sound
// band never comes near it: its coefficients and every level's low band
// are within a few times the 16-bit sample range.
static_assert(15 * (std::int64_t(kLift53Bound) / 2) + 13 < std::int64_t(INT32_MAX),
              "a 5/3 level must not overflow 32 bits");

// One lifting step over a line of `width` samples of a column pass.
template <typename L, int S>
void liftLine(typename L::Value* x, const typename L::Value* a, const typename L::Value* b,
              std::size_t width)
{
    std::size_t k = 0;
    for (; k + kLanes <= width; k += kLanes) {
        storeLanes(x + k, L::template sample<S>(load(x + k), load(a + k), load(b + k)));
    }
    for (; k < width; ++k) {
        x[k] = L::template sample<S>(x[k], a[k], b[k]);
    }
}

// A row of samples, lifted as its low half `lo` (nl samples, the even
// indices) and high half `hi` (nh, the odd ones), each contiguous. An even
// step updates lo[i] from hi[i - 1] and hi[i], an odd one hi[i] from lo[i]
// and lo[i + 1], mirrored at both ends. No lifted sample is the neighbour
// of another of the same step, so lanes of them are lifted at once.
template <typename L, int S>
void liftRow(typename L::Value* lo, std::size_t nl, typename L::Value* hi, std::size_t nh)
{
    using V = typename L::Value;
    const auto f = [](auto x, auto a, auto b) { return L::template sample<S>(x, a, b); };
    if constexpr (S % 2 == 0) {
        lo[0] = f(lo[0], hi[0], hi[0]);
        const std::size_t both = lesser(nl, nh);
        std::size_t i = 1;
        for (; i + kLanes <= both; i += kLanes) {
            storeLanes<V>(lo + i, f(load(lo + i), load(hi + i - 1), load(hi + i)));
        }
        for (; i < both; ++i) {
            lo[i] = f(lo[i], hi[i - 1], hi[i]);
        }
        if (nl > nh && nl > 1) {
            lo[nl - 1] = f(lo[nl - 1], hi[nl - 2], hi[nl - 2]);
        }
    } else {
        const std::size_t inner = nl > nh ? nh : nh - 1;
        std::size_t i = 0;
        for (; i + kLanes <= inner; i += kLanes) {
            storeLanes<V>(hi + i, f(load(hi + i), load(lo + i), load(lo + i + 1)));
        }
        for (; i < inner; ++i) {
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

// line[2i] = lo[i] and line[2i + 1] = hi[i] for the n pairs.
template <typename V> void interleave(V* line, const V* lo, const V* hi, std::size_t n)
{
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        const auto a = load(lo + i), b = load(hi + i);
#if defined(__AVX2__)
        storeLanes<V>(line + 2 * i, __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11));
        storeLanes<V>(line + 2 * i + kLanes,
                      __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15));
#else
        storeLanes<V>(line + 2 * i, __builtin_shufflevector(a, b, 0, 4, 1, 5));
        storeLanes<V>(line + 2 * i + kLanes, __builtin_shufflevector(a, b, 2, 6, 3, 7));
#endif
    }
    for (; i < n; ++i) {
        line[2 * i] = lo[i];
        line[2 * i + 1] = hi[i];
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
    std::size_t k = 0;
    for (; k + kLanes <= n; k += kLanes) {
        IntegerLanes v = load(src + k);
        const IntegerLanes high = v > kLift53Bound, low = v < -kLift53Bound;
        v = (v & ~high) | (kLift53Bound & high);
        v = (v & ~low) | (-kLift53Bound & low);
        storeLanes(dst + k, v);
    }
    for (; k < n; ++k) {
        const std::int32_t v = src[k];
        dst[k] = v > kLift53Bound ? kLift53Bound : v < -kLift53Bound ? -kLift53Bound : v;
    }
}
void store(float* dst, const float* src, std::size_t n)
{
    std::memcpy(dst, src, n * sizeof(float));
}

// Back from the level shift of T.800 G.1.2 to 16-bit unsigned samples,
// clamped; a real is rounded to the nearest (a NaN gives 0). With SSE2,
// eight at a time: the value less 32768, saturated to 16 bits signed, with
// the sign bit flipped is the clamped value plus 32768. AVX2 packs within
// each 128-bit half, so its sixteen come out with their middle quarters
// swapped, and are put back in order.
#if defined(__SSE2__)
#if defined(__AVX2__)
constexpr std::size_t kShiftLanes = 16;
__m256i packShifted(__m256i a, __m256i b)
{
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xd8);
    return _mm256_xor_si256(packed, _mm256_set1_epi16(std::int16_t(0x8000)));
}
__m256i integers(const std::int32_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__m256i shiftedReals(const float* p)
{
    // max and min give their second operand for a NaN, as the scalar
    // comparisons below do.
    const __m256 v =
        _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(_mm256_loadu_ps(p), _mm256_set1_ps(32768.5f)),
                                    _mm256_setzero_ps()),
                      _mm256_set1_ps(65535.0f));
    return _mm256_sub_epi32(_mm256_cvttps_epi32(v), _mm256_set1_epi32(32768));
}
void storeShifted(std::uint16_t* out, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
}
#else
constexpr std::size_t kShiftLanes = 8;
__m128i packShifted(__m128i a, __m128i b)
{
    return _mm_xor_si128(_mm_packs_epi32(a, b), _mm_set1_epi16(std::int16_t(0x8000)));
}
__m128i integers(const std::int32_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
__m128i shiftedReals(const float* p)
{
    const __m128 v =
        _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_loadu_ps(p), _mm_set1_ps(32768.5f)), _mm_setzero_ps()),
                   _mm_set1_ps(65535.0f));
    return _mm_sub_epi32(_mm_cvttps_epi32(v), _mm_set1_epi32(32768));
}
void storeShifted(std::uint16_t* out, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}
#endif
#endif

void levelShift(const std::int32_t* in, std::uint16_t* out, std::size_t n)
{
    std::size_t k = 0;
#if defined(__SSE2__)
    constexpr std::size_t kHalf = kShiftLanes / 2;
    for (; k + kShiftLanes <= n; k += kShiftLanes) {
        storeShifted(out + k, packShifted(integers(in + k), integers(in + k + kHalf)));
    }
#endif
    for (; k < n; ++k) {
        const std::int32_t v = in[k];
        out[k] = std::uint16_t((v > 32767 ? 32767 : v < -32768 ? -32768 : v) + 32768);
    }
}

void levelShift(const float* in, std::uint16_t* out, std::size_t n)
{
    std::size_t k = 0;
#if defined(__SSE2__)
    constexpr std::size_t kHalf = kShiftLanes / 2;
    for (; k + kShiftLanes <= n; k += kShiftLanes) {
        storeShifted(out + k, packShifted(shiftedReals(in + k), shiftedReals(in + k + kHalf)));
    }
#endif
    for (; k < n; ++k) {
        float shifted = in[k] + 32768.5f;
        shifted = shifted > 0.0f ? shifted : 0.0f;
        shifted = shifted < 65535.0f ? shifted : 65535.0f;
        out[k] = std::uint16_t(shifted);
    }
}

// The inverse transform of a component and its level shift into `out`;
// `lines` holds width x height values.
template <typename L>
void synthesise(typename L::Value* plane, std::size_t width, std::size_t height, std::size_t stride,
                std::uint32_t levels, typename L::Value* lines, std::uint16_t* out,
                std::size_t outStride)
{
    using V = typename L::Value;
    if (levels == 0) {
        for (std::size_t y = 0; y < height; ++y) {
            levelShift(plane + y * stride, out + y * outStride, width);
        }
        return;
    }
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
            interleave(line, row, row + lowW, w / 2);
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

} // namespace r3dformat::wavelet
