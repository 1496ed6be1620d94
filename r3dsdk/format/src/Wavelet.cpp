// Inverse 5/3 and 9/7 wavelet transforms (ITU-T T.800 Annex F) of a
// component at the origin, levels laid out as the forward transform leaves
// them: each level's low half first, rows then columns. Rows are
// synthesised before columns, the reverse of the analysis; boundaries use
// whole-sample symmetric extension. The 9/7's scaling of the low and high
// halves by K and 1/K is linear, so it is done once, on the coefficients
// (synthesisGain97), not on every level.
//
// Each row is lifted where it lies and written to its place among the
// interleaved lines of the column pass. The column pass runs its lifting
// steps as a pipeline down the lines, each step a few lines behind the one
// before, so that every line is loaded once while it is in the cache rather
// than once per step; a line leaves the pipeline finished, straight to the
// plane (or, at the last level, level-shifted to the caller's samples).
// The passes are in WaveletKernels.h, for the baseline here and for AVX2
// in WaveletAvx2.cpp.
#include "WaveletKernels.h"
#include "WaveletVariants.h"

namespace r3dformat::wavelet {

namespace baseline {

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

} // namespace baseline

#if defined(__x86_64__)
bool hasAvx2()
{
    // "avx2" also checks that the system saves the AVX registers.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

float synthesisGain97(std::uint32_t level, std::uint32_t orientation, std::uint32_t reduce)
{
    constexpr double kK = 1.230174104914001;
    if (level <= reduce) {
        return 1.0f;
    }
    // K or 1/K in each direction at its own level, then K^2 at each level
    // it passes through as part of a low-low band.
    const double own[4] = {kK * kK, 1.0, 1.0, 1.0 / (kK * kK)};
    double gain = own[orientation & 3];
    for (std::uint32_t d = level - 1; d > reduce; --d) {
        gain *= kK * kK;
    }
    return float(gain);
}

void inverse53(std::int32_t* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, std::vector<std::int32_t>& work, std::uint16_t* out,
               std::size_t outStride)
{
    work.resize(width * height);
#if defined(__x86_64__)
    if (hasAvx2()) {
        avx2::inverse53(plane, width, height, stride, levels, work.data(), out, outStride);
        return;
    }
#endif
    baseline::inverse53(plane, width, height, stride, levels, work.data(), out, outStride);
}

void inverse97(float* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, std::vector<float>& work, std::uint16_t* out,
               std::size_t outStride)
{
    work.resize(width * height);
#if defined(__x86_64__)
    if (hasAvx2()) {
        avx2::inverse97(plane, width, height, stride, levels, work.data(), out, outStride);
        return;
    }
#endif
    baseline::inverse97(plane, width, height, stride, levels, work.data(), out, outStride);
}

} // namespace r3dformat::wavelet
