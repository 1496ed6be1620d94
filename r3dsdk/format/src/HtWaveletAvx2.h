// The inverse wavelet transforms compiled for AVX2 (HtWaveletAvx2.cpp):
// call them only where the processor has it. `lines` holds width x height
// values; otherwise as inverse53 and inverse97.
#pragma once

#include <cstddef>
#include <cstdint>

namespace r3dformat::ht::avx2 {

void inverse53(std::int32_t* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, std::int32_t* lines, std::uint16_t* out,
               std::size_t outStride);
void inverse97(float* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, float* lines, std::uint16_t* out, std::size_t outStride);

} // namespace r3dformat::ht::avx2
