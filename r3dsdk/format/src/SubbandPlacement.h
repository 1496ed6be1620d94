// A subband's coefficients from the byte planes a level decompresses to,
// into their place in the plane the inverse wavelet works on: the
// zigzag-coded integers for the 5/3, dequantised to the middle of their bin
// for the 9/7. Written once here and compiled for each instruction set:
// for the x86-64 baseline (BandDecoder.cpp) and, on x86-64, for AVX2
// (SubbandPlacementAvx2.cpp, called only where wavelet::hasAvx2()); both
// give the same values.
#pragma once

#include "BandLayout.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace r3dformat::band {

namespace detail {

// Subband `s` of one plane, `Bytes` bytes a coefficient, its first byte
// plane at `src` and the others `planeBytes` apart, into the plane.
template <std::uint32_t Bytes, typename T>
inline void placeSubband(const std::uint8_t* src, std::size_t planeBytes, const Subband& s,
                         T* plane, std::size_t stride, float scale)
{
    for (std::size_t y = 0; y < s.height; ++y) {
        const std::uint8_t* p = src + y * s.width;
        T* row = plane + (s.y0 + y) * stride + s.x0;
        for (std::size_t x = 0; x < s.width; ++x) {
            std::uint32_t u = p[x];
            if constexpr (Bytes > 1) {
                u |= std::uint32_t(p[planeBytes + x]) << 8;
            }
            if constexpr (Bytes > 2) {
                u |= std::uint32_t(p[2 * planeBytes + x]) << 16;
            }
            const std::int32_t c = std::int32_t(u >> 1) ^ -std::int32_t(u & 1);
            if constexpr (std::is_same_v<T, float>) {
                // The middle of the index's bin; 0 stays 0.
                const float half = c > 0 ? 0.5f : c < 0 ? -0.5f : 0.0f;
                row[x] = (float(c) + half) * scale;
            } else {
                row[x] = c;
            }
        }
    }
}

template <typename T>
inline void placeSubband(const std::uint8_t* src, std::size_t planeBytes,
                         std::uint32_t coefficientBytes, const Subband& s, T* plane,
                         std::size_t stride, float scale)
{
    switch (coefficientBytes) {
    case 1:
        placeSubband<1>(src, planeBytes, s, plane, stride, scale);
        break;
    case 2:
        placeSubband<2>(src, planeBytes, s, plane, stride, scale);
        break;
    default:
        placeSubband<3>(src, planeBytes, s, plane, stride, scale);
        break;
    }
}

} // namespace detail

#if defined(__x86_64__)
namespace avx2 {
void placeSubband(const std::uint8_t* src, std::size_t planeBytes, std::uint32_t coefficientBytes,
                  const Subband& s, std::int32_t* plane, std::size_t stride, float scale);
void placeSubband(const std::uint8_t* src, std::size_t planeBytes, std::uint32_t coefficientBytes,
                  const Subband& s, float* plane, std::size_t stride, float scale);
} // namespace avx2
#endif

} // namespace r3dformat::band
