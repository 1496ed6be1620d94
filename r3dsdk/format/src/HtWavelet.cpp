// Inverse 5/3 and 9/7 wavelet transforms (ITU-T T.800 Annex F) of a
// component at the origin, levels laid out as the forward transform leaves
// them: each level's low half first, rows then columns. Rows are
// synthesised before columns, the reverse of the analysis. Each lifting
// step runs over whole rows, so that the column pass is as contiguous as
// the row pass; boundaries use whole-sample symmetric extension. The 9/7's
// scaling of the low and high halves by K and 1/K is linear, so it is done
// once, on the coefficients (kSynthesisGain97), not on every level.
#include "HtCodestream.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace r3dformat::ht {

namespace {

// The lifting steps of each wavelet, applied to n interleaved lines of
// `width` values each (a line of one value is a sample), starting at an
// even index. `a` and `b` are the neighbours of line i, mirrored at the
// ends.
struct Lines53
{
    using Value = std::int64_t;
    static void even(Value* x, const Value* a, const Value* b, std::size_t width)
    {
        for (std::size_t k = 0; k < width; ++k) {
            x[k] -= (a[k] + b[k] + 2) >> 2;
        }
    }
    static void odd(Value* x, const Value* a, const Value* b, std::size_t width)
    {
        for (std::size_t k = 0; k < width; ++k) {
            x[k] += (a[k] + b[k]) >> 1;
        }
    }
};

struct Lines97
{
    using Value = float;
    static constexpr float kAlpha = -1.586134342059924f, kBeta = -0.052980118572961f,
                           kGamma = 0.882911075530934f, kDelta = 0.443506852043971f;
    static void step(Value* x, const Value* a, const Value* b, std::size_t width, float c)
    {
        for (std::size_t k = 0; k < width; ++k) {
            x[k] -= c * (a[k] + b[k]);
        }
    }
};

// One lifting step over the lines of one parity.
template <typename V, typename Step>
void liftParity(V* lines, std::size_t n, std::size_t width, std::size_t parity, Step step)
{
    const auto line = [&](std::size_t i) { return lines + i * width; };
    for (std::size_t i = parity; i < n; i += 2) {
        const std::size_t before = i == 0 ? 1 : i - 1;
        const std::size_t after = i + 1 < n ? i + 1 : n - 2;
        step(line(i), line(before), line(after), width);
    }
}

void synthesise(Lines53::Value* lines, std::size_t n, std::size_t width)
{
    if (n < 2) {
        return;
    }
    liftParity(lines, n, width, 0, Lines53::even);
    liftParity(lines, n, width, 1, Lines53::odd);
}

void synthesise(Lines97::Value* lines, std::size_t n, std::size_t width)
{
    if (n < 2) {
        return;
    }
    using L = Lines97;
    const auto with = [](float c) {
        return [c](float* x, const float* a, const float* b, std::size_t w) {
            L::step(x, a, b, w, c);
        };
    };
    liftParity(lines, n, width, 0, with(L::kDelta));
    liftParity(lines, n, width, 1, with(L::kGamma));
    liftParity(lines, n, width, 0, with(L::kBeta));
    liftParity(lines, n, width, 1, with(L::kAlpha));
}

// A row of samples, lifted as its low half `lo` (nl samples, the even
// indices) and high half `hi` (nh, the odd ones), each contiguous. `even`
// updates lo[i] from hi[i - 1] and hi[i], `odd` updates hi[i] from lo[i] and
// lo[i + 1], mirrored at both ends.
template <typename V, typename F>
void liftEven(V* lo, std::size_t nl, const V* hi, std::size_t nh, F f)
{
    lo[0] = f(lo[0], hi[0], hi[0]);
    const std::size_t both = std::min(nl, nh);
    for (std::size_t i = 1; i < both; ++i) {
        lo[i] = f(lo[i], hi[i - 1], hi[i]);
    }
    if (nl > nh && nl > 1) {
        lo[nl - 1] = f(lo[nl - 1], hi[nl - 2], hi[nl - 2]);
    }
}
template <typename V, typename F>
void liftOdd(const V* lo, std::size_t nl, V* hi, std::size_t nh, F f)
{
    const std::size_t inner = nl > nh ? nh : nh - 1;
    for (std::size_t i = 0; i < inner; ++i) {
        hi[i] = f(hi[i], lo[i], lo[i + 1]);
    }
    if (nh == nl) {
        hi[nh - 1] = f(hi[nh - 1], lo[nh - 1], lo[nh - 1]);
    }
}

void synthesiseRow(std::int64_t* lo, std::size_t nl, std::int64_t* hi, std::size_t nh)
{
    if (nh == 0) {
        return;
    }
    liftEven(lo, nl, hi, nh,
             [](std::int64_t x, std::int64_t a, std::int64_t b) { return x - ((a + b + 2) >> 2); });
    liftOdd(lo, nl, hi, nh,
            [](std::int64_t x, std::int64_t a, std::int64_t b) { return x + ((a + b) >> 1); });
}

void synthesiseRow(float* lo, std::size_t nl, float* hi, std::size_t nh)
{
    if (nh == 0) {
        return;
    }
    using L = Lines97;
    const auto with = [](float c) {
        return [c](float x, float a, float b) { return x - c * (a + b); };
    };
    liftEven(lo, nl, hi, nh, with(L::kDelta));
    liftOdd(lo, nl, hi, nh, with(L::kGamma));
    liftEven(lo, nl, hi, nh, with(L::kBeta));
    liftOdd(lo, nl, hi, nh, with(L::kAlpha));
}

// What a level gives back to the plane: 5/3 results are held within half
// the 32-bit range, which a sound band never comes near. (Rows are lifted
// in 64 bits from the plane's values, so only this store narrows them.)
std::int32_t stored(std::int64_t v)
{
    return std::int32_t(
        std::clamp<std::int64_t>(v, -(std::int64_t(1) << 30), std::int64_t(1) << 30));
}
float stored(float v)
{
    return v;
}

template <typename T, typename L>
void inverse(T* plane, std::size_t width, std::size_t height, std::uint32_t levels,
             std::vector<L>& work)
{
    work.resize(width * height + std::max(width, height));
    L* lines = work.data();
    L* samples = work.data() + width * height;
    for (std::uint32_t level = levels; level >= 1; --level) {
        const std::size_t w = (width + (std::size_t(1) << (level - 1)) - 1) >> (level - 1);
        const std::size_t h = (height + (std::size_t(1) << (level - 1)) - 1) >> (level - 1);
        const std::size_t lowW = (w + 1) / 2, lowH = (h + 1) / 2;
        // Rows, each written straight to its place among the interleaved
        // lines of the column pass: low rows to even lines, high to odd.
        for (std::size_t y = 0; y < h; ++y) {
            T* row = plane + y * width;
            L* halves = samples;
            if constexpr (std::is_same_v<T, L>) {
                halves = row; // lifted where it lies
            } else {
                std::copy(row, row + w, samples);
            }
            synthesiseRow(halves, lowW, halves + lowW, w - lowW);
            L* line = lines + (y < lowH ? 2 * y : 2 * (y - lowH) + 1) * w;
            for (std::size_t i = 0; i < lowW; ++i) {
                line[2 * i] = halves[i];
            }
            for (std::size_t i = 0; lowW + i < w; ++i) {
                line[2 * i + 1] = halves[lowW + i];
            }
        }
        synthesise(lines, h, w);
        for (std::size_t i = 0; i < h; ++i) {
            T* dst = plane + i * width;
            const L* src = lines + i * w;
            for (std::size_t k = 0; k < w; ++k) {
                dst[k] = stored(src[k]);
            }
        }
    }
}

} // namespace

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

void inverse53(std::int32_t* plane, std::size_t width, std::size_t height, std::uint32_t levels,
               std::vector<std::int64_t>& work)
{
    inverse(plane, width, height, levels, work);
}

void inverse97(float* plane, std::size_t width, std::size_t height, std::uint32_t levels,
               std::vector<float>& work)
{
    inverse(plane, width, height, levels, work);
}

} // namespace r3dformat::ht
