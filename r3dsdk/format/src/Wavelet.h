// The wavelet of the band coding: the reversible 5/3 and the irreversible
// 9/7 of ITU-T T.800 Annex F, by lifting, at the origin, with whole-sample
// symmetric extension. A level of the forward transform lifts the columns
// of its region, then its rows, and leaves each half where the next level
// finds it: the low rows above the high ones, the low columns left of the
// high ones, the next level's region the low-low quarter at the top left.
// The inverse undoes it level by level, rows before columns.
//
// The forward transforms (ForwardWavelet.cpp) serve the writer; the
// inverse ones (Wavelet.cpp, their passes in WaveletKernels.h) the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace r3dformat::wavelet {

// Forward transforms, in place, of one component of `width` x `height`
// (rows `stride` apart) over `levels` levels. The 5/3 works on integers
// and is undone exactly by inverse53; the 9/7 leaves its coefficients
// normalised as T.800 does (each level's low half divided by K, its high
// half multiplied by K), which synthesisGain97 undoes.
void forward53(std::int32_t* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels);
void forward97(float* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels);

// The 9/7 synthesis scales each level's low half by K and its high half by
// 1/K, in both directions; inverse97 leaves that to the caller, who folds
// it into the dequantisation: a subband at decomposition level d of
// orientation o (0 LL, 1 HL, 2 LH, 3 HH), synthesised down to level
// `reduce`, is scaled by this.
float synthesisGain97(std::uint32_t level, std::uint32_t orientation, std::uint32_t reduce);

// Inverse wavelet transforms, in place, of one component of `width` x
// `height` (rows `stride` apart) held as `levels` levels of subbands laid
// out as the forward transform leaves them (the coarsest LL top left), then
// level-shifted into `out` (rows `outStride` apart): plus 32768 (T.800
// G.1.2), reals rounded to the nearest, clamped to 0..65535, a NaN to 0.
// `work` is working memory kept between calls. The 5/3 lifts in 32 bits:
// its coefficients must be within +-kLift53Bound, which keeps every
// intermediate in range (WaveletKernels.h shows why).
inline constexpr std::int32_t kLift53Bound = std::int32_t(1) << 27;
void inverse53(std::int32_t* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, std::vector<std::int32_t>& work, std::uint16_t* out,
               std::size_t outStride);
void inverse97(float* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, std::vector<float>& work, std::uint16_t* out,
               std::size_t outStride);

} // namespace r3dformat::wavelet
