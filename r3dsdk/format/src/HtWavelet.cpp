// Inverse 5/3 and 9/7 wavelet transforms (ITU-T T.800 Annex F) of a
// component at the origin, levels laid out as the forward transform leaves
// them: each level's low half first, rows then columns. Rows are
// synthesised before columns, the reverse of the analysis.
#include "HtCodestream.h"

#include <algorithm>

namespace r3dformat::ht {

namespace {

// 1-D synthesis of n interleaved samples starting at an even index, with
// whole-sample symmetric extension. The 5/3 works in 64 bits, so that no
// coefficient a crafted codestream holds can overflow it.
void synthesise53(std::int64_t* x, std::size_t n)
{
    if (n < 2) {
        return;
    }
    const auto at = [&](std::ptrdiff_t i) {
        if (i < 0) {
            i = -i;
        }
        if (i >= std::ptrdiff_t(n)) {
            i = 2 * std::ptrdiff_t(n) - 2 - i;
        }
        return x[i];
    };
    for (std::size_t i = 0; i < n; i += 2) {
        x[i] -= (at(std::ptrdiff_t(i) - 1) + at(std::ptrdiff_t(i) + 1) + 2) >> 2;
    }
    for (std::size_t i = 1; i < n; i += 2) {
        x[i] += (at(std::ptrdiff_t(i) - 1) + at(std::ptrdiff_t(i) + 1)) >> 1;
    }
}

void synthesise97(float* x, std::size_t n)
{
    if (n < 2) {
        return;
    }
    constexpr float kAlpha = -1.586134342059924f, kBeta = -0.052980118572961f,
                    kGamma = 0.882911075530934f, kDelta = 0.443506852043971f,
                    kK = 1.230174104914001f;
    const auto at = [&](std::ptrdiff_t i) {
        if (i < 0) {
            i = -i;
        }
        if (i >= std::ptrdiff_t(n)) {
            i = 2 * std::ptrdiff_t(n) - 2 - i;
        }
        return x[i];
    };
    const auto lift = [&](std::size_t first, float c) {
        for (std::size_t i = first; i < n; i += 2) {
            x[i] -= c * (at(std::ptrdiff_t(i) - 1) + at(std::ptrdiff_t(i) + 1));
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        x[i] *= (i & 1) ? 1.0f / kK : kK;
    }
    lift(0, kDelta);
    lift(1, kGamma);
    lift(0, kBeta);
    lift(1, kAlpha);
}

// What a level gives back to the plane: 5/3 results are held within half
// the 32-bit range, which a sound band never comes near.
std::int32_t stored(std::int64_t v)
{
    return std::int32_t(
        std::clamp<std::int64_t>(v, -(std::int64_t(1) << 30), std::int64_t(1) << 30));
}
float stored(float v)
{
    return v;
}

template <typename T, typename L, void (*Synthesise)(L*, std::size_t)>
void inverse(T* plane, std::size_t width, std::size_t height, std::uint32_t levels,
             std::vector<L>& line)
{
    line.resize(std::max(width, height));
    for (std::uint32_t level = levels; level >= 1; --level) {
        const std::size_t w = (width + (std::size_t(1) << (level - 1)) - 1) >> (level - 1);
        const std::size_t h = (height + (std::size_t(1) << (level - 1)) - 1) >> (level - 1);
        const std::size_t lowW = (w + 1) / 2, lowH = (h + 1) / 2;
        for (std::size_t y = 0; y < h; ++y) {
            T* row = plane + y * width;
            for (std::size_t i = 0; i < w; ++i) {
                line[i] = (i & 1) ? row[lowW + i / 2] : row[i / 2];
            }
            Synthesise(line.data(), w);
            for (std::size_t i = 0; i < w; ++i) {
                row[i] = stored(line[i]);
            }
        }
        for (std::size_t x = 0; x < w; ++x) {
            for (std::size_t i = 0; i < h; ++i) {
                line[i] = plane[((i & 1) ? lowH + i / 2 : i / 2) * width + x];
            }
            Synthesise(line.data(), h);
            for (std::size_t i = 0; i < h; ++i) {
                plane[i * width + x] = stored(line[i]);
            }
        }
    }
}

} // namespace

void inverse53(std::int32_t* plane, std::size_t width, std::size_t height, std::uint32_t levels,
               std::vector<std::int64_t>& line)
{
    inverse<std::int32_t, std::int64_t, synthesise53>(plane, width, height, levels, line);
}

void inverse97(float* plane, std::size_t width, std::size_t height, std::uint32_t levels,
               std::vector<float>& line)
{
    inverse<float, float, synthesise97>(plane, width, height, levels, line);
}

} // namespace r3dformat::ht
