// The band decoder's inverse wavelet transforms, reached inside the
// format library: the 32-bit 5/3 against a 64-bit one written from the
// standard's equations, at the bound its inputs are held to, and the passes
// compiled for each instruction set against each other.
#include "Wavelet.h"
#include "WaveletVariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using r3dformat::wavelet::kLift53Bound;

// One-dimensional 5/3 synthesis (T.800 F.3.8) of n values at the origin,
// given as the low half then the high half, in 64 bits.
void synthesise53(std::vector<std::int64_t>& y)
{
    const std::size_t n = y.size(), low = (n + 1) / 2;
    if (n < 2) {
        return;
    }
    std::vector<std::int64_t> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = i % 2 == 0 ? y[i / 2] : y[low + i / 2];
    }
    // Whole-sample symmetric extension.
    const auto at = [&](std::ptrdiff_t i) {
        const std::ptrdiff_t last = std::ptrdiff_t(n) - 1;
        return x[std::size_t(i < 0 ? -i : i > last ? 2 * last - i : i)];
    };
    for (std::size_t i = 0; i < n; i += 2) {
        x[i] -= (at(std::ptrdiff_t(i) - 1) + at(std::ptrdiff_t(i) + 1) + 2) >> 2;
    }
    for (std::size_t i = 1; i < n; i += 2) {
        x[i] += (at(std::ptrdiff_t(i) - 1) + at(std::ptrdiff_t(i) + 1)) >> 1;
    }
    y = x;
}

// The whole component, rows then columns at each level, every level's
// result held within the bound, then level-shifted to 16 bits.
std::vector<std::uint16_t> reference53(const std::vector<std::int32_t>& coefficients,
                                       std::size_t width, std::size_t height, std::uint32_t levels)
{
    std::vector<std::int64_t> plane(coefficients.begin(), coefficients.end());
    for (std::uint32_t level = levels; level >= 1; --level) {
        const std::size_t w = (width + (std::size_t(1) << (level - 1)) - 1) >> (level - 1);
        const std::size_t h = (height + (std::size_t(1) << (level - 1)) - 1) >> (level - 1);
        for (std::size_t r = 0; r < h; ++r) {
            std::vector<std::int64_t> row(plane.begin() + r * width, plane.begin() + r * width + w);
            synthesise53(row);
            std::copy(row.begin(), row.end(), plane.begin() + r * width);
        }
        for (std::size_t c = 0; c < w; ++c) {
            std::vector<std::int64_t> column(h);
            for (std::size_t r = 0; r < h; ++r) {
                column[r] = plane[r * width + c];
            }
            synthesise53(column);
            for (std::size_t r = 0; r < h; ++r) {
                plane[r * width + c] =
                    std::clamp<std::int64_t>(column[r], -kLift53Bound, kLift53Bound);
            }
        }
    }
    std::vector<std::uint16_t> out(plane.size());
    for (std::size_t i = 0; i < plane.size(); ++i) {
        out[i] = std::uint16_t(std::clamp<std::int64_t>(plane[i], -32768, 32767) + 32768);
    }
    return out;
}

struct Shape
{
    std::size_t width, height;
    std::uint32_t levels;
};

// Odd and even sizes, lines shorter than a vector and not a whole number
// of them, one sample, one row, one column.
const Shape kShapes[] = {{1, 1, 1},  {1, 7, 2},    {9, 1, 2},   {2, 2, 1},
                         {3, 5, 2},  {17, 9, 3},   {33, 31, 5}, {64, 64, 5},
                         {70, 6, 3}, {129, 64, 5}, {250, 36, 4}};

// Coefficients of a few kinds: small ones with a few at the bound (the
// outputs near them saturate, the rest keep every bit of the arithmetic),
// all at the bound with random signs, and one sign throughout.
std::vector<std::int32_t> coefficientsOf(int kind, std::size_t count, std::mt19937& random)
{
    std::vector<std::int32_t> v(count);
    std::uniform_int_distribution<std::int32_t> small(-3000, 3000);
    for (std::int32_t& c : v) {
        const bool extreme = kind != 0 || random() % 37 == 0;
        const std::int32_t sign = random() % 2 == 0 ? 1 : -1;
        c = !extreme    ? small(random)
            : kind == 2 ? kLift53Bound
            : kind == 3 ? -kLift53Bound
                        : sign * kLift53Bound;
    }
    return v;
}

// The 32-bit lifting gives exactly what 64 bits give, for every input the
// decoder lets in: nothing overflows (under UBSan, nothing may).
TEST(Wavelet, Reversible32BitLiftingMatches64BitAtItsBound)
{
    std::mt19937 random(53);
    for (const Shape& s : kShapes) {
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " levels " << s.levels
                                            << " kind " << kind);
            const std::vector<std::int32_t> coefficients =
                coefficientsOf(kind, s.width * s.height, random);
            std::vector<std::int32_t> plane = coefficients, work;
            std::vector<std::uint16_t> got(s.width * s.height);
            r3dformat::wavelet::inverse53(plane.data(), s.width, s.height, s.width, s.levels, work,
                                          got.data(), s.width);
            EXPECT_EQ(got, reference53(coefficients, s.width, s.height, s.levels));
        }
    }
}

#if defined(__x86_64__)
// The AVX2 passes give the baseline's bits, reversible and irreversible.
TEST(Wavelet, InstructionSetsGiveTheSameBits)
{
    if (!r3dformat::wavelet::hasAvx2()) {
        GTEST_SKIP() << "this processor has no AVX2";
    }
    std::mt19937 random(97);
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " levels " << s.levels);
        const std::size_t n = s.width * s.height;
        const std::vector<std::int32_t> integers = coefficientsOf(0, n, random);
        std::vector<float> reals(n);
        std::normal_distribution<float> spread(0.0f, 4000.0f);
        for (float& r : reals) {
            r = spread(random);
        }
        std::vector<std::uint16_t> baseline(n), avx2(n);
        {
            std::vector<std::int32_t> a = integers, b = integers, lines(n);
            r3dformat::wavelet::baseline::inverse53(a.data(), s.width, s.height, s.width, s.levels,
                                                    lines.data(), baseline.data(), s.width);
            r3dformat::wavelet::avx2::inverse53(b.data(), s.width, s.height, s.width, s.levels,
                                                lines.data(), avx2.data(), s.width);
            EXPECT_EQ(baseline, avx2) << "5/3";
        }
        {
            std::vector<float> a = reals, b = reals, lines(n);
            r3dformat::wavelet::baseline::inverse97(a.data(), s.width, s.height, s.width, s.levels,
                                                    lines.data(), baseline.data(), s.width);
            r3dformat::wavelet::avx2::inverse97(b.data(), s.width, s.height, s.width, s.levels,
                                                lines.data(), avx2.data(), s.width);
            EXPECT_EQ(baseline, avx2) << "9/7";
        }
    }
}
#endif

} // namespace
