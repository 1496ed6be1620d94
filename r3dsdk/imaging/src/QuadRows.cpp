// Half-size reconstructions: one output pixel per Bayer quad.
#include "Levels.h"

#include "r3dimaging/Demosaic.h"

#include <algorithm>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace r3dimaging {

namespace {

#if defined(__x86_64__)

__attribute__((target("avx2"))) inline __m256 levelled(const std::uint16_t* codes,
                                                       const LevelMap& level)
{
    const __m256 c = _mm256_cvtepi32_ps(
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes))));
    const __m256 top = _mm256_set1_ps(level.top());
    const __m256 scaled = _mm256_mul_ps(_mm256_sub_ps(c, _mm256_set1_ps(level.black())),
                                        _mm256_set1_ps(level.scale()));
    // As clampBranchFree: NaN to 0.
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(scaled, _mm256_setzero_ps()), top);
    return _mm256_blendv_ps(clamped, top,
                            _mm256_cmp_ps(c, _mm256_set1_ps(level.white()), _CMP_GE_OQ));
}

// A row of a pixel through the matrix: m[0] r + m[1] g + m[2] b, summed in
// that order.
__attribute__((target("avx2"))) inline __m256 matrixRow(const float* m, __m256 r, __m256 g,
                                                        __m256 b)
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m[0]), r),
                                       _mm256_mul_ps(_mm256_set1_ps(m[1]), g)),
                         _mm256_mul_ps(_mm256_set1_ps(m[2]), b));
}

// Eight pixels of a row at a time, as the scalar loop computes them (AVX2
// without FMA: each product and sum rounded on its own), through the
// matrix when there is one; returns how many pixels it did.
__attribute__((target("avx2"))) std::size_t
quadRowAvx2(const std::uint16_t* r, const std::uint16_t* g1, const std::uint16_t* g2,
            const std::uint16_t* b, const LevelMap& level, const float* matrix, std::size_t width,
            float* o)
{
    const __m256 half = _mm256_set1_ps(0.5f);
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256 red = levelled(r + x, level);
        __m256 green =
            _mm256_mul_ps(half, _mm256_add_ps(levelled(g1 + x, level), levelled(g2 + x, level)));
        __m256 blue = levelled(b + x, level);
        if (matrix != nullptr) {
            const __m256 camera[3] = {red, green, blue};
            red = matrixRow(matrix, camera[0], camera[1], camera[2]);
            green = matrixRow(matrix + 3, camera[0], camera[1], camera[2]);
            blue = matrixRow(matrix + 6, camera[0], camera[1], camera[2]);
        }
        // Interleaved four pixels to a 128-bit lane: r0 g0 b0 r1 | g1 b1 r2
        // g2 | b2 r3 g3 b3, then the lanes' thirds put in pixel order.
        const __m256 redGreen = _mm256_unpacklo_ps(red, green);
        const __m256 redGreenHigh = _mm256_unpackhi_ps(red, green);
        const __m256 first =
            _mm256_shuffle_ps(redGreen, _mm256_shuffle_ps(blue, red, _MM_SHUFFLE(1, 1, 0, 0)),
                              _MM_SHUFFLE(2, 0, 1, 0));
        const __m256 second =
            _mm256_shuffle_ps(_mm256_shuffle_ps(green, blue, _MM_SHUFFLE(1, 1, 1, 1)), redGreenHigh,
                              _MM_SHUFFLE(1, 0, 2, 0));
        const __m256 third = _mm256_shuffle_ps(
            _mm256_shuffle_ps(blue, red, _MM_SHUFFLE(3, 3, 2, 2)),
            _mm256_shuffle_ps(green, blue, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
        float* at = o + 3 * x;
        _mm256_storeu_ps(at, _mm256_permute2f128_ps(first, second, 0x20));
        _mm256_storeu_ps(at + 8, _mm256_permute2f128_ps(third, first, 0x30));
        _mm256_storeu_ps(at + 16, _mm256_permute2f128_ps(second, third, 0x31));
    }
    return x;
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

} // namespace

namespace {

// quadRows, and the matrix after it when one is given.
void quadRowsThrough(const BayerView& bayer, const Levels& levels, const float* matrix,
                     std::size_t outWidth, std::size_t y0, std::size_t y1, float* out,
                     std::size_t outStrideFloats)
{
    const LevelMap level(levels);
    outWidth = std::min(outWidth, bayer.width);
    y1 = std::min(y1, bayer.height);
    for (std::size_t y = y0; y < y1; ++y) {
        const std::size_t row = y * bayer.stride;
        const std::uint16_t *r = bayer.r + row, *g1 = bayer.g1 + row, *g2 = bayer.g2 + row,
                            *b = bayer.b + row;
        float* o = out + (y - y0) * outStrideFloats;
        std::size_t x = 0;
#if defined(__x86_64__)
        if (hasAvx2()) {
            x = quadRowAvx2(r, g1, g2, b, level, matrix, outWidth, o);
        }
#endif
        for (; x < outWidth; ++x) {
            const float red = level(r[x]), green = 0.5f * (level(g1[x]) + level(g2[x])),
                        blue = level(b[x]);
            if (matrix == nullptr) {
                o[3 * x] = red;
                o[3 * x + 1] = green;
                o[3 * x + 2] = blue;
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const float* m = matrix + 3 * c;
                o[3 * x + c] = m[0] * red + m[1] * green + m[2] * blue;
            }
        }
    }
}

} // namespace

void quadRows(const BayerView& bayer, const Levels& levels, std::size_t outWidth, std::size_t y0,
              std::size_t y1, float* out, std::size_t outStrideFloats)
{
    quadRowsThrough(bayer, levels, nullptr, outWidth, y0, y1, out, outStrideFloats);
}

void quadRowsThroughMatrix(const BayerView& bayer, const Levels& levels,
                           const std::array<float, 9>& matrix, std::size_t outWidth, std::size_t y0,
                           std::size_t y1, float* out, std::size_t outStrideFloats)
{
    quadRowsThrough(bayer, levels, matrix.data(), outWidth, y0, y1, out, outStrideFloats);
}

namespace {

// Plane row y (clamped to the plane) levelled into floats, with one sample of
// padding on each side repeating the edge. Each plane is a single colour, so
// repeating its edge keeps the colour.
void loadPaddedRow(const std::uint16_t* plane, const BayerView& v, std::ptrdiff_t y,
                   const LevelMap& level, float* padded)
{
    y = std::min(std::max<std::ptrdiff_t>(y, 0), std::ptrdiff_t(v.height) - 1);
    const std::uint16_t* src = plane + std::size_t(y) * v.stride;
    for (std::size_t i = 0; i < v.width; ++i) {
        padded[i + 1] = level(src[i]);
    }
    padded[0] = padded[1];
    padded[v.width + 1] = padded[v.width];
}

// Bilinear sample a quarter quad away from sample x of row `near`, towards
// column x + dx and row `far`: weights 9/16, 3/16, 3/16, 1/16.
inline float towards(const float* near, const float* far, std::size_t x, int dx)
{
    return (9.0f * near[x] + 3.0f * (near[x + dx] + far[x]) + far[x + dx]) * (1.0f / 16.0f);
}

} // namespace

void quadRowsPremium(const BayerView& bayer, const Levels& levels, std::size_t outWidth,
                     std::size_t y0, std::size_t y1, float* out, std::size_t outStrideFloats)
{
    if (bayer.width == 0 || bayer.height == 0) {
        return;
    }
    const LevelMap level(levels);
    outWidth = std::min(outWidth, bayer.width);
    y1 = std::min(y1, bayer.height);
    // Two rows per plane: the quad's own and the one its centre leans to.
    const std::size_t padded = bayer.width + 2;
    std::vector<float> rows(8 * padded);
    float *rNear = &rows[0], *rFar = rNear + padded, *g1Near = rFar + padded,
          *g1Far = g1Near + padded, *g2Near = g1Far + padded, *g2Far = g2Near + padded,
          *bNear = g2Far + padded, *bFar = bNear + padded;
    // The quad's centre lies a quarter quad from each of its samples: right
    // and down of R, left and down of G1, right and up of G2, left and up of B.
    for (std::size_t yy = y0; yy < y1; ++yy) {
        const auto y = std::ptrdiff_t(yy);
        loadPaddedRow(bayer.r, bayer, y, level, rNear);
        loadPaddedRow(bayer.r, bayer, y + 1, level, rFar);
        loadPaddedRow(bayer.g1, bayer, y, level, g1Near);
        loadPaddedRow(bayer.g1, bayer, y + 1, level, g1Far);
        loadPaddedRow(bayer.g2, bayer, y, level, g2Near);
        loadPaddedRow(bayer.g2, bayer, y - 1, level, g2Far);
        loadPaddedRow(bayer.b, bayer, y, level, bNear);
        loadPaddedRow(bayer.b, bayer, y - 1, level, bFar);
        float* o = out + (yy - y0) * outStrideFloats;
        for (std::size_t x = 0; x < outWidth; ++x) {
            const std::size_t at = x + 1;
            o[3 * x] = towards(rNear, rFar, at, 1);
            o[3 * x + 1] = 0.5f * (towards(g1Near, g1Far, at, -1) + towards(g2Near, g2Far, at, 1));
            o[3 * x + 2] = towards(bNear, bFar, at, -1);
        }
    }
}

} // namespace r3dimaging
