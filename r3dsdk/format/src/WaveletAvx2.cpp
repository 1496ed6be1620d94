// The wavelet's passes compiled with AVX2 (the build gives this file alone
// -mavx2 on x86-64); Wavelet.cpp calls them where the processor has it.
#if defined(__x86_64__)
#if !defined(__AVX2__)
#error "WaveletAvx2.cpp is to be compiled with -mavx2"
#endif

#include "WaveletKernels.h"
#include "WaveletVariants.h"

namespace r3dformat::wavelet::avx2 {

void inverse53(std::int32_t* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, std::int32_t* lines, std::uint16_t* out, std::size_t outStride)
{
    synthesise<Lift53>(plane, width, height, stride, levels, lines, out, outStride);
}

void inverse97(float* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, float* lines, std::uint16_t* out, std::size_t outStride)
{
    synthesise<Lift97>(plane, width, height, stride, levels, lines, out, outStride);
}

} // namespace r3dformat::wavelet::avx2
#endif
