// The inverse wavelet transforms as compiled for each instruction set: for
// the x86-64 baseline (Wavelet.cpp) and, on x86-64, for AVX2
// (WaveletAvx2.cpp, to be called only where hasAvx2()). inverse53 and
// inverse97 choose between them; both give the same bits. `lines` holds
// width x height values; otherwise as inverse53 and inverse97.
#pragma once

#include <cstddef>
#include <cstdint>

namespace r3dformat::wavelet {

namespace baseline {
void inverse53(std::int32_t* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, std::int32_t* lines, std::uint16_t* out,
               std::size_t outStride);
void inverse97(float* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, float* lines, std::uint16_t* out, std::size_t outStride);
} // namespace baseline

#if defined(__x86_64__)
// Whether the processor has AVX2 and the system saves its registers.
bool hasAvx2();

namespace avx2 {
void inverse53(std::int32_t* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, std::int32_t* lines, std::uint16_t* out,
               std::size_t outStride);
void inverse97(float* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, float* lines, std::uint16_t* out, std::size_t outStride);
} // namespace avx2
#endif

} // namespace r3dformat::wavelet
