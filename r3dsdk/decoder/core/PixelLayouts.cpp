// Every packer writes bytes in the order the pixel type's name gives, in
// little-endian words:
//   16-bit planar      R plane, then G, then B; each sample a uint16
//   16-bit interleaved R G B, uint16 each
//   half-float         R G B, IEEE binary16 each (Imath::half)
//   8-bit BGRA         B G R 255
//   8-bit BGR          B G R
//   12-bit BGR         B G R, uint16 each holding 0..4095 (8.4 shape only)
//   10-bit DPX         one uint32 per pixel: R in bits 31-22, G in 21-12,
//                      B in 11-2, bits 1-0 zero (DPX method B filling);
//                      the word is stored little-endian, so the first byte
//                      in memory holds B's low six bits.
#include "PixelLayouts.h"

#include <R3DSDK.h>

#include <Imath/half.h>

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace r3dsdk_detail {

namespace {

template <typename Word> void store(std::uint8_t* at, Word word)
{
    // The machine is little-endian, as the layouts are; memcpy because
    // rows need not be aligned to the word.
    std::memcpy(at, &word, sizeof word);
}

void pack16Planar(const float* rgb, std::size_t width, const RowTarget& target)
{
    for (std::size_t x = 0; x < width; ++x)
        for (unsigned c = 0; c < 3; ++c)
            store(target.rows[c] + 2 * x, std::uint16_t(quantise(rgb[3 * x + c], 65535)));
}

void pack16Interleaved(const float* rgb, std::size_t width, const RowTarget& target)
{
    std::uint8_t* out = target.rows[0];
    for (std::size_t i = 0; i < 3 * width; ++i)
        store(out + 2 * i, std::uint16_t(quantise(rgb[i], 65535)));
}

#if defined(__x86_64__)
// Eight values at a time with the processor's own conversion. It rounds to
// nearest even exactly as Imath does for every float but NaN (checked over
// all 2^32 patterns); a block holding a NaN goes through Imath, so NaN bits
// stay Imath's too. Returns how many values it packed.
__attribute__((target("avx,f16c"))) std::size_t packHalfBlocks(const float* in, std::size_t count,
                                                               std::uint8_t* out)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 v = _mm256_loadu_ps(in + i);
        if (_mm256_movemask_ps(_mm256_cmp_ps(v, v, _CMP_UNORD_Q)) != 0) {
            for (std::size_t k = i; k < i + 8; ++k)
                store(out + 2 * k, Imath::half(in[k]).bits());
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                         _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT));
    }
    return i;
}

bool hasF16c()
{
    // F16C is read from CPUID leaf 1 (ECX bit 29): clang does not know it as
    // a __builtin_cpu_supports name. "avx" also checks that the system saves
    // the AVX registers.
    static const bool has = [] {
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
        return __builtin_cpu_supports("avx") && __get_cpuid(1, &eax, &ebx, &ecx, &edx) &&
               (ecx & bit_F16C) != 0;
    }();
    return has;
}
#endif

void packHalf(const float* rgb, std::size_t width, const RowTarget& target)
{
    std::uint8_t* out = target.rows[0];
    const std::size_t count = 3 * width;
    std::size_t i = 0;
#if defined(__x86_64__)
    if (hasF16c())
        i = packHalfBlocks(rgb, count, out);
#endif
    for (; i < count; ++i)
        store(out + 2 * i, Imath::half(rgb[i]).bits());
}

void pack8Bgra(const float* rgb, std::size_t width, const RowTarget& target)
{
    std::uint8_t* out = target.rows[0];
    for (std::size_t x = 0; x < width; ++x, rgb += 3, out += 4) {
        out[0] = std::uint8_t(quantise(rgb[2], 255));
        out[1] = std::uint8_t(quantise(rgb[1], 255));
        out[2] = std::uint8_t(quantise(rgb[0], 255));
        out[3] = 255;
    }
}

void pack8Bgr(const float* rgb, std::size_t width, const RowTarget& target)
{
    std::uint8_t* out = target.rows[0];
    for (std::size_t x = 0; x < width; ++x, rgb += 3, out += 3) {
        out[0] = std::uint8_t(quantise(rgb[2], 255));
        out[1] = std::uint8_t(quantise(rgb[1], 255));
        out[2] = std::uint8_t(quantise(rgb[0], 255));
    }
}

#if ROZ_STANDIN_SDK_API_84
void pack12Bgr(const float* rgb, std::size_t width, const RowTarget& target)
{
    std::uint8_t* out = target.rows[0];
    for (std::size_t x = 0; x < width; ++x, rgb += 3, out += 6) {
        store(out + 0, std::uint16_t(quantise(rgb[2], 4095)));
        store(out + 2, std::uint16_t(quantise(rgb[1], 4095)));
        store(out + 4, std::uint16_t(quantise(rgb[0], 4095)));
    }
}
#endif

void pack10Dpx(const float* rgb, std::size_t width, const RowTarget& target)
{
    std::uint8_t* out = target.rows[0];
    for (std::size_t x = 0; x < width; ++x, rgb += 3, out += 4) {
        std::uint32_t word = quantise(rgb[0], 1023) << 22 | quantise(rgb[1], 1023) << 12 |
                             quantise(rgb[2], 1023) << 2;
        store(out, word);
    }
}

using r3dimaging::Output;

constexpr PixelLayout kLayouts[] = {
    {R3DSDK::PixelType_16Bit_RGB_Planar, 2, 3, Output::Encoded, pack16Planar},
    {R3DSDK::PixelType_16Bit_RGB_Interleaved, 6, 1, Output::Encoded, pack16Interleaved},
    {R3DSDK::PixelType_8Bit_BGRA_Interleaved, 4, 1, Output::Encoded, pack8Bgra},
    {R3DSDK::PixelType_10Bit_DPX_MethodB, 4, 1, Output::Encoded, pack10Dpx},
#if ROZ_STANDIN_SDK_API_84 // RED dropped it in 8.5
    {R3DSDK::PixelType_12Bit_BGR_Interleaved, 6, 1, Output::Encoded, pack12Bgr},
#endif
    {R3DSDK::PixelType_8Bit_BGR_Interleaved, 3, 1, Output::Encoded, pack8Bgr},
    {R3DSDK::PixelType_HalfFloat_RGB_Interleaved, 6, 1, Output::SceneLinear, packHalf},
    {R3DSDK::PixelType_HalfFloat_RGB_ACES_Int, 6, 1, Output::SceneLinearAces, packHalf},
};

} // namespace

std::uint32_t quantise(float v, std::uint32_t maxCode)
{
    // Written so that NaN fails both tests and becomes 0.
    float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    return std::uint32_t(clamped * float(maxCode) + 0.5f);
}

const PixelLayout* findPixelLayout(std::uint32_t pixelType)
{
    for (const PixelLayout& layout : kLayouts)
        if (layout.pixelType == pixelType)
            return &layout;
    return nullptr;
}

} // namespace r3dsdk_detail
