// The writer's side of the band coding: each plane through the forward
// wavelet (and for the 9/7 a uniform quantiser per subband), then each
// level's coefficients of all four planes as byte planes through zstd.
#include "BandLayout.h"
#include "Wavelet.h"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace r3dformat {

using namespace band;

namespace {

// zstd's level for a level of coefficients. At one byte a coefficient
// (the quantised levels at low quality, the fine levels of smooth
// pictures) the bytes are mostly zeros and small values, whose runs and
// repeats zstd's optimal parsing finds where its Huffman coding alone
// cannot go below a bit a byte; wider levels are mostly entropy, which
// its default level codes as well and many times faster.
constexpr int kSparseZstdLevel = 19;
constexpr int kDenseZstdLevel = 3;

// What one unit of a 9/7 coefficient at decomposition level `level`, in
// the low or the high half, puts into the samples of its line: the L2 norm
// of its synthesis basis function, by synthesising an impulse in a line
// long enough that the ends do not reach it.
double basisNorm97(std::uint32_t level, bool high)
{
    constexpr std::size_t kN = 2048;
    constexpr double kK = 1.230174104914001;
    constexpr double kStep[4] = {0.443506852043971, 0.882911075530934, -0.052980118572961,
                                 -1.586134342059924};
    std::vector<double> x(kN, 0.0), lo, hi;
    const std::size_t n = kN >> (level - 1);
    x[high ? n / 2 + n / 4 : n / 4] = 1.0;
    for (std::uint32_t l = level; l >= 1; --l) {
        const std::size_t m = kN >> (l - 1), half = m / 2;
        lo.assign(x.begin(), x.begin() + std::ptrdiff_t(half));
        hi.assign(x.begin() + std::ptrdiff_t(half), x.begin() + std::ptrdiff_t(m));
        for (double& v : lo) {
            v *= kK;
        }
        for (double& v : hi) {
            v /= kK;
        }
        for (int s = 0; s < 4; ++s) {
            if (s % 2 == 0) {
                for (std::size_t i = 0; i < half; ++i) {
                    lo[i] -= kStep[s] * (hi[i > 0 ? i - 1 : 0] + hi[i]);
                }
            } else {
                for (std::size_t i = 0; i < half; ++i) {
                    hi[i] -= kStep[s] * (lo[i] + lo[i + 1 < half ? i + 1 : i]);
                }
            }
        }
        for (std::size_t i = 0; i < half; ++i) {
            x[2 * i] = lo[i];
            x[2 * i + 1] = hi[i];
        }
    }
    double sum = 0;
    for (double v : x) {
        sum += v * v;
    }
    return std::sqrt(sum);
}

// The quantisation step of a subband for a base step in codes: the base
// over the subband's two-dimensional basis norm, so that every subband's
// quantisation adds the same error per coefficient to the picture.
float subbandStep(float base, const Subband& s)
{
    static const auto norms = [] {
        // Level 0: the plane itself, untransformed.
        std::array<std::array<double, 2>, kMaxLevels + 1> n{};
        n[0] = {1.0, 1.0};
        for (std::uint32_t l = 1; l <= kMaxLevels; ++l) {
            n[l] = {basisNorm97(l, false), basisNorm97(l, true)};
        }
        return n;
    }();
    const double norm =
        norms[s.level][(s.orientation & 1) != 0] * norms[s.level][(s.orientation & 2) != 0];
    return float(std::min(double(kMaxStep), base / norm));
}

std::uint32_t zigzag(std::int32_t c)
{
    return (std::uint32_t(c) << 1) ^ std::uint32_t(c >> 31);
}

struct ZstdContext
{
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

} // namespace

float quantisationStep(int quality)
{
    // Quality 1 is a step of 1/16 of the range (4096 codes), quality 90
    // about 2 codes: clean even in the shadows of linear raw data.
    const int q = std::clamp(quality, 1, 100);
    return std::exp2(-4.0f - float(q - 1) / 8.0f);
}

std::vector<std::uint8_t> encodeBand(const BandSource& band, const CodingOptions& options)
{
    if (band.width == 0 || band.rows == 0 || band.stride < band.width) {
        throw std::runtime_error("cannot code an empty band");
    }
    if (options.levels > kMaxLevels) {
        throw std::runtime_error("cannot code a band at more than 5 levels");
    }
    const std::size_t w = band.width, h = band.rows;
    const std::uint32_t levels = options.levels;
    Head head;
    head.transform = options.lossless ? kReversible53 : kIrreversible97;
    head.levels = levels;

    // Each plane's coefficients, as integers: the 5/3's own, the 9/7's
    // quantisation indices.
    std::vector<std::int32_t> coefficients[kPlanes];
    std::vector<float> reals;
    const float base = quantisationStep(options.quality) * 65536.0f;
    for (std::uint32_t p = 0; p < kPlanes; ++p) {
        std::vector<std::int32_t>& c = coefficients[p];
        c.resize(w * h);
        if (options.lossless) {
            for (std::size_t y = 0; y < h; ++y) {
                for (std::size_t x = 0; x < w; ++x) {
                    c[y * w + x] = std::int32_t(band.plane[p][y * band.stride + x]) - 32768;
                }
            }
            wavelet::forward53(c.data(), w, h, w, levels);
            continue;
        }
        reals.resize(w * h);
        for (std::size_t y = 0; y < h; ++y) {
            for (std::size_t x = 0; x < w; ++x) {
                reals[y * w + x] = float(band.plane[p][y * band.stride + x]) - 32768.0f;
            }
        }
        wavelet::forward97(reals.data(), w, h, w, levels);
        // Truncated towards zero (a dead zone of two steps around 0), held
        // to what the byte planes hold.
        constexpr float kMaxIndex = float((1 << 23) - 1);
        for (std::uint32_t k = 0; k <= levels; ++k) {
            Subband subbands[3];
            for (std::uint32_t i = 0, n = subbandsOf(w, h, levels, k, subbands); i < n; ++i) {
                const Subband& s = subbands[i];
                const float step = subbandStep(base, s);
                head.level[k].step[i] = step;
                for (std::size_t y = s.y0; y < s.y0 + s.height; ++y) {
                    for (std::size_t x = s.x0; x < s.x0 + s.width; ++x) {
                        const float q = std::trunc(reals[y * w + x] / step);
                        c[y * w + x] = std::int32_t(std::clamp(q, -kMaxIndex, kMaxIndex));
                    }
                }
            }
        }
    }

    std::unique_ptr<ZSTD_CCtx, ZstdContext> context(ZSTD_createCCtx());
    if (!context) {
        throw std::runtime_error("band coding failed: no memory for the compressor");
    }
    std::vector<std::uint8_t> out(bandHeadBytes(levels));
    std::vector<std::uint8_t> planes;
    for (std::uint32_t k = 0; k <= levels; ++k) {
        Subband subbands[3];
        const std::uint32_t n = subbandsOf(w, h, levels, k, subbands);
        // The level's coefficients in the order of its byte planes.
        const auto eachCoefficient = [&](auto&& use) {
            for (std::uint32_t p = 0; p < kPlanes; ++p) {
                for (std::uint32_t i = 0; i < n; ++i) {
                    const Subband& s = subbands[i];
                    for (std::size_t y = s.y0; y < s.y0 + s.height; ++y) {
                        for (std::size_t x = s.x0; x < s.x0 + s.width; ++x) {
                            use(zigzag(coefficients[p][y * w + x]));
                        }
                    }
                }
            }
        };
        std::uint32_t widest = 0;
        eachCoefficient([&](std::uint32_t u) { widest = std::max(widest, u); });
        if (widest >= (1u << (8 * kMaxCoefficientBytes))) {
            throw std::runtime_error("band coding failed: a coefficient out of range");
        }
        const std::uint32_t bytes = widest < 0x100 ? 1 : widest < 0x10000 ? 2 : 3;
        planes.clear();
        for (std::uint32_t b = 0; b < bytes; ++b) {
            eachCoefficient([&](std::uint32_t u) { planes.push_back(std::uint8_t(u >> (8 * b))); });
        }
        const std::size_t at = out.size();
        out.resize(at + ZSTD_compressBound(planes.size()));
        const std::size_t size =
            ZSTD_compressCCtx(context.get(), out.data() + at, out.size() - at, planes.data(),
                              planes.size(), bytes == 1 ? kSparseZstdLevel : kDenseZstdLevel);
        if (ZSTD_isError(size) || size > 0xFFFFFFFFu) {
            throw std::runtime_error(std::string("band coding failed: ") +
                                     (ZSTD_isError(size) ? ZSTD_getErrorName(size) : "too big"));
        }
        out.resize(at + size);
        LevelEntry& e = head.level[k];
        e.size = std::uint32_t(size);
        e.crc = crc32Of(out.data() + at, size);
        e.coefficientBytes = bytes;
    }
    writeHead(head, out.data());
    return out;
}

} // namespace r3dformat
