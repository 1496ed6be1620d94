#include "VideoLut.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zanread {
namespace {

constexpr int n = VideoLut::kSize;
// A step of one point along red, green and blue, and to the far corner.
constexpr int kStep[3] = {n * n, n, 1};
constexpr int kFar = n * n + n + 1;

// The tetrahedron of a cell that a point falls in runs from the cell's near
// corner one step along each axis, in the order of the point's fractions,
// largest first, to the far corner. Which of the six it is follows from
// the comparisons dr > dg, then dg > db and dr > db, or db > dg and db > dr,
// as OpenColorIO makes them; where fractions tie, the vertices the choice
// changes weigh nothing.
struct Tetrahedron
{
    int axis[3]; // 0 red, 1 green, 2 blue, largest fraction first
};

constexpr Tetrahedron kTetrahedra[6] = {{{0, 1, 2}}, {{0, 2, 1}}, {{2, 0, 1}},
                                        {{2, 1, 0}}, {{1, 2, 0}}, {{1, 0, 2}}};

// By (dr > dg ? 0 : 4) + the next two comparisons as bits 0 and 1.
constexpr int kTetrahedronOf[8] = {2, 0, 1, 0, 5, 3, 4, 3};

int tetrahedronOf(const float d[3])
{
    if (d[0] > d[1]) {
        return kTetrahedronOf[(d[1] > d[2] ? 1 : 0) + (d[0] > d[2] ? 2 : 0)];
    }
    return kTetrahedronOf[4 + (d[2] > d[1] ? 1 : 0) + (d[2] > d[0] ? 2 : 0)];
}

using Codes = std::int32_t __attribute__((vector_size(16)));

void toCodesScalar(const float* place, const VideoLut::Point* grid, const std::uint16_t* halfRgb,
                   std::size_t pixels, std::uint16_t* codes)
{
    using Point = VideoLut::Point;
    for (std::size_t p = 0; p < pixels; ++p, halfRgb += 3, codes += 3) {
        const float f[3] = {place[halfRgb[0]], place[halfRgb[1]], place[halfRgb[2]]};
        const int r = std::min(static_cast<int>(f[0]), n - 2);
        const int g = std::min(static_cast<int>(f[1]), n - 2);
        const int b = std::min(static_cast<int>(f[2]), n - 2);
        const float d[3] = {f[0] - r, f[1] - g, f[2] - b};
        const Tetrahedron& t = kTetrahedra[tetrahedronOf(d)];
        const float largest = d[t.axis[0]], middle = d[t.axis[1]], smallest = d[t.axis[2]];
        const Point* near = grid + (r * n + g) * n + b;
        const Point* first = near + kStep[t.axis[0]];
        const Point* second = first + kStep[t.axis[1]];
        const Point value = (1 - largest) * *near + (largest - middle) * *first +
                            (middle - smallest) * *second + smallest * near[kFar];
        const Point clamped = value > 0.0f ? (value > 1.0f ? 1.0f : value) : 0.0f;
        const Codes rounded = __builtin_convertvector(clamped * 65535.0f + 0.5f, Codes);
        codes[0] = static_cast<std::uint16_t>(rounded[0]);
        codes[1] = static_cast<std::uint16_t>(rounded[1]);
        codes[2] = static_cast<std::uint16_t>(rounded[2]);
    }
}

#if defined(__x86_64__)

__attribute__((target("avx2"))) inline __m256i greater(__m256 a, __m256 b)
{
    return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_GT_OQ));
}

// Eight pixels at a time: their cells, tetrahedra and weights side by
// side, then each pixel's four points weighed; the pixels left over go to
// the scalar loop. AVX2 without FMA: products and sums are rounded
// one by one, as in the scalar loop. Returns the pixels done.
__attribute__((target("avx2"))) std::size_t toCodesAvx2(const float* place,
                                                        const VideoLut::Point* grid,
                                                        const std::uint16_t* halfRgb,
                                                        std::size_t pixels, std::uint16_t* codes)
{
    const __m256i one = _mm256_set1_epi32(1), two = _mm256_set1_epi32(2),
                  four = _mm256_set1_epi32(4);
    const __m256i lastCell = _mm256_set1_epi32(n - 2);
    const __m256i side = _mm256_set1_epi32(n);
    // The first and second vertex's steps (in floats) by the index
    // tetrahedronOf looks the tetrahedron up by.
    __m256i firstSteps, secondSteps;
    {
        alignas(32) std::int32_t first[8], second[8];
        for (int i = 0; i < 8; ++i) {
            const Tetrahedron& t = kTetrahedra[kTetrahedronOf[i]];
            first[i] = 4 * kStep[t.axis[0]];
            second[i] = 4 * (kStep[t.axis[0]] + kStep[t.axis[1]]);
        }
        firstSteps = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
        secondSteps = _mm256_load_si256(reinterpret_cast<const __m256i*>(second));
    }
    const __m256i farStep = _mm256_set1_epi32(4 * kFar);
    const __m256 oneF = _mm256_set1_ps(1.0f);
    const __m128 oneF4 = _mm_set1_ps(1.0f), zeroF4 = _mm_setzero_ps();
    const __m128 largestCode4 = _mm_set1_ps(65535.0f), half4 = _mm_set1_ps(0.5f);
    const __m128i dropFourth =
        _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
    const float* points = reinterpret_cast<const float*>(grid);

    std::size_t p = 0;
    for (; p + 8 <= pixels; p += 8) {
        // The shaper's places by plain loads: gathers are slower here.
        alignas(32) float shaped[3][8];
        const std::uint16_t* h = halfRgb + 3 * p;
        for (int i = 0; i < 8; ++i) {
            shaped[0][i] = place[h[3 * i]];
            shaped[1][i] = place[h[3 * i + 1]];
            shaped[2][i] = place[h[3 * i + 2]];
        }
        const __m256 fr = _mm256_load_ps(shaped[0]);
        const __m256 fg = _mm256_load_ps(shaped[1]);
        const __m256 fb = _mm256_load_ps(shaped[2]);
        const __m256i r = _mm256_min_epi32(_mm256_cvttps_epi32(fr), lastCell);
        const __m256i g = _mm256_min_epi32(_mm256_cvttps_epi32(fg), lastCell);
        const __m256i b = _mm256_min_epi32(_mm256_cvttps_epi32(fb), lastCell);
        const __m256 dr = _mm256_sub_ps(fr, _mm256_cvtepi32_ps(r));
        const __m256 dg = _mm256_sub_ps(fg, _mm256_cvtepi32_ps(g));
        const __m256 db = _mm256_sub_ps(fb, _mm256_cvtepi32_ps(b));

        const __m256i redFirst = greater(dr, dg);
        const __m256i ifRed = _mm256_or_si256(_mm256_and_si256(greater(dg, db), one),
                                              _mm256_and_si256(greater(dr, db), two));
        const __m256i ifNot =
            _mm256_or_si256(four, _mm256_or_si256(_mm256_and_si256(greater(db, dg), one),
                                                  _mm256_and_si256(greater(db, dr), two)));
        const __m256i which = _mm256_blendv_epi8(ifNot, ifRed, redFirst);
        // The fractions in order, picked by comparison alone: ties give
        // equal values whichever is picked.
        const __m256 largest = _mm256_max_ps(_mm256_max_ps(dr, dg), db);
        const __m256 smallest = _mm256_min_ps(_mm256_min_ps(dr, dg), db);
        const __m256 middle =
            _mm256_max_ps(_mm256_min_ps(dr, dg), _mm256_min_ps(_mm256_max_ps(dr, dg), db));
        const __m256 w0 = _mm256_sub_ps(oneF, largest);
        const __m256 w1 = _mm256_sub_ps(largest, middle);
        const __m256 w2 = _mm256_sub_ps(middle, smallest);
        const __m256 w3 = smallest;

        const __m256i near = _mm256_slli_epi32(
            _mm256_add_epi32(
                _mm256_mullo_epi32(_mm256_add_epi32(_mm256_mullo_epi32(r, side), g), side), b),
            2);
        const __m256i first =
            _mm256_add_epi32(near, _mm256_permutevar8x32_epi32(firstSteps, which));
        const __m256i second =
            _mm256_add_epi32(near, _mm256_permutevar8x32_epi32(secondSteps, which));
        const __m256i far = _mm256_add_epi32(near, farStep);

        // Each pixel's four points are loaded whole and weighed lane by lane.
        alignas(32) std::int32_t at[4][8];
        alignas(32) float weight[4][8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at[0]), near);
        _mm256_store_si256(reinterpret_cast<__m256i*>(at[1]), first);
        _mm256_store_si256(reinterpret_cast<__m256i*>(at[2]), second);
        _mm256_store_si256(reinterpret_cast<__m256i*>(at[3]), far);
        _mm256_store_ps(weight[0], w0);
        _mm256_store_ps(weight[1], w1);
        _mm256_store_ps(weight[2], w2);
        _mm256_store_ps(weight[3], w3);
        __m128i rounded[8];
        for (int i = 0; i < 8; ++i) {
            __m128 value =
                _mm_mul_ps(_mm_broadcast_ss(&weight[0][i]), _mm_load_ps(points + at[0][i]));
            for (int v = 1; v < 4; ++v) {
                value = _mm_add_ps(value, _mm_mul_ps(_mm_broadcast_ss(&weight[v][i]),
                                                     _mm_load_ps(points + at[v][i])));
            }
            // Clamped to 0..1, NaN to 0.
            const __m128 below = _mm_blendv_ps(value, oneF4, _mm_cmpgt_ps(value, oneF4));
            const __m128 clamped = _mm_and_ps(below, _mm_cmpgt_ps(value, zeroF4));
            rounded[i] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, largestCode4), half4));
        }
        // Two pixels' codes a time, their fourth lanes dropped: twelve bytes
        // each, every store but the last running four bytes into the next.
        auto* to = reinterpret_cast<unsigned char*>(codes + 3 * p);
        for (int i = 0; i < 8; i += 2) {
            const __m128i packed =
                _mm_shuffle_epi8(_mm_packus_epi32(rounded[i], rounded[i + 1]), dropFourth);
            if (i < 6) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 6 * i), packed);
            } else {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 6 * i), packed);
                const int last = _mm_extract_epi32(packed, 2);
                std::memcpy(to + 6 * i + 8, &last, 4);
            }
        }
    }
    return p;
}

// The same sixteen pixels at a time, each pixel's four points weighed four
// pixels to a register. AVX-512 has FMA, which the build keeps from
// fusing products and sums (-ffp-contract=off): each is rounded on its own.
// GCC 12's own AVX-512 headers warn of values they leave undefined on
// purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512bw,avx512vl"))) std::size_t
toCodesAvx512(const float* place, const VideoLut::Point* grid, const std::uint16_t* halfRgb,
              std::size_t pixels, std::uint16_t* codes)
{
    const __m512i one = _mm512_set1_epi32(1), two = _mm512_set1_epi32(2),
                  four = _mm512_set1_epi32(4);
    const __m512i lastCell = _mm512_set1_epi32(n - 2);
    const __m512i side = _mm512_set1_epi32(n);
    __m512i firstSteps, secondSteps;
    {
        alignas(64) std::int32_t first[16] = {}, second[16] = {};
        for (int i = 0; i < 8; ++i) {
            const Tetrahedron& t = kTetrahedra[kTetrahedronOf[i]];
            first[i] = 4 * kStep[t.axis[0]];
            second[i] = 4 * (kStep[t.axis[0]] + kStep[t.axis[1]]);
        }
        firstSteps = _mm512_load_si512(first);
        secondSteps = _mm512_load_si512(second);
    }
    const __m512i farStep = _mm512_set1_epi32(4 * kFar);
    const __m512 oneF = _mm512_set1_ps(1.0f), zeroF = _mm512_setzero_ps();
    const __m512 largestCode = _mm512_set1_ps(65535.0f), half = _mm512_set1_ps(0.5f);
    // Lanes 0-3 take pixel 0's value, 4-7 pixel 1's, and so on.
    const __m512i byPixel = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m512i nextFour = _mm512_set1_epi32(4);
    // Each pixel's three codes, its fourth lane dropped.
    const __m256i dropFourth =
        _mm256_setr_epi16(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
    const float* points = reinterpret_cast<const float*>(grid);

    std::size_t p = 0;
    for (; p + 16 <= pixels; p += 16) {
        alignas(64) float shaped[3][16];
        const std::uint16_t* h = halfRgb + 3 * p;
        for (int i = 0; i < 16; ++i) {
            shaped[0][i] = place[h[3 * i]];
            shaped[1][i] = place[h[3 * i + 1]];
            shaped[2][i] = place[h[3 * i + 2]];
        }
        const __m512 fr = _mm512_load_ps(shaped[0]);
        const __m512 fg = _mm512_load_ps(shaped[1]);
        const __m512 fb = _mm512_load_ps(shaped[2]);
        const __m512i r = _mm512_min_epi32(_mm512_cvttps_epi32(fr), lastCell);
        const __m512i g = _mm512_min_epi32(_mm512_cvttps_epi32(fg), lastCell);
        const __m512i b = _mm512_min_epi32(_mm512_cvttps_epi32(fb), lastCell);
        const __m512 dr = _mm512_sub_ps(fr, _mm512_cvtepi32_ps(r));
        const __m512 dg = _mm512_sub_ps(fg, _mm512_cvtepi32_ps(g));
        const __m512 db = _mm512_sub_ps(fb, _mm512_cvtepi32_ps(b));

        const __mmask16 redFirst = _mm512_cmp_ps_mask(dr, dg, _CMP_GT_OQ);
        const __m512i ifRed =
            _mm512_or_si512(_mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(dg, db, _CMP_GT_OQ), one),
                            _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(dr, db, _CMP_GT_OQ), two));
        const __m512i ifNot = _mm512_or_si512(
            four,
            _mm512_or_si512(_mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(db, dg, _CMP_GT_OQ), one),
                            _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(db, dr, _CMP_GT_OQ), two)));
        const __m512i which = _mm512_mask_blend_epi32(redFirst, ifNot, ifRed);
        const __m512 largest = _mm512_max_ps(_mm512_max_ps(dr, dg), db);
        const __m512 smallest = _mm512_min_ps(_mm512_min_ps(dr, dg), db);
        const __m512 middle =
            _mm512_max_ps(_mm512_min_ps(dr, dg), _mm512_min_ps(_mm512_max_ps(dr, dg), db));
        const __m512 weights[4] = {_mm512_sub_ps(oneF, largest), _mm512_sub_ps(largest, middle),
                                   _mm512_sub_ps(middle, smallest), smallest};

        const __m512i near = _mm512_slli_epi32(
            _mm512_add_epi32(
                _mm512_mullo_epi32(_mm512_add_epi32(_mm512_mullo_epi32(r, side), g), side), b),
            2);
        alignas(64) std::int32_t at[4][16];
        _mm512_store_si512(at[0], near);
        _mm512_store_si512(at[1],
                           _mm512_add_epi32(near, _mm512_permutexvar_epi32(which, firstSteps)));
        _mm512_store_si512(at[2],
                           _mm512_add_epi32(near, _mm512_permutexvar_epi32(which, secondSteps)));
        _mm512_store_si512(at[3], _mm512_add_epi32(near, farStep));

        __m512i pick = byPixel;
        for (int quad = 0; quad < 16; quad += 4, pick = _mm512_add_epi32(pick, nextFour)) {
            __m512 value = zeroF;
            for (int v = 0; v < 4; ++v) {
                const std::int32_t* of = at[v] + quad;
                __m512 corners = _mm512_zextps128_ps512(_mm_load_ps(points + of[0]));
                corners = _mm512_insertf32x4(corners, _mm_load_ps(points + of[1]), 1);
                corners = _mm512_insertf32x4(corners, _mm_load_ps(points + of[2]), 2);
                corners = _mm512_insertf32x4(corners, _mm_load_ps(points + of[3]), 3);
                const __m512 weighed =
                    _mm512_mul_ps(_mm512_permutexvar_ps(pick, weights[v]), corners);
                value = v == 0 ? weighed : _mm512_add_ps(value, weighed);
            }
            // Clamped to 0..1, NaN to 0.
            const __m512 below =
                _mm512_mask_blend_ps(_mm512_cmp_ps_mask(value, oneF, _CMP_GT_OQ), value, oneF);
            const __m512 clamped =
                _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(value, zeroF, _CMP_GT_OQ), below);
            const __m512i rounded =
                _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(clamped, largestCode), half));
            const __m256i packed =
                _mm256_permutexvar_epi16(dropFourth, _mm512_cvtusepi32_epi16(rounded));
            _mm256_mask_storeu_epi16(codes + 3 * (p + quad), 0x0fff, packed);
        }
    }
    return p;
}
#pragma GCC diagnostic pop

bool hasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl");
    return has;
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

} // namespace

void VideoLut::toCodes(const std::uint16_t* halfRgb, std::size_t pixels, std::uint16_t* codes) const
{
    std::size_t done = 0;
#if defined(__x86_64__)
    if (hasAvx512()) {
        done = toCodesAvx512(place.data(), grid.data(), halfRgb, pixels, codes);
    } else if (hasAvx2()) {
        done = toCodesAvx2(place.data(), grid.data(), halfRgb, pixels, codes);
    }
#endif
    toCodesScalar(place.data(), grid.data(), halfRgb + 3 * done, pixels - done, codes + 3 * done);
}

} // namespace zanread
