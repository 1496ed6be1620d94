// The subbands' placement compiled with AVX2 (the build gives this file
// alone -mavx2 on x86-64); BandDecoder.cpp calls it where the processor has
// it.
#if defined(__x86_64__)
#if !defined(__AVX2__)
#error "SubbandPlacementAvx2.cpp is to be compiled with -mavx2"
#endif

#include "SubbandPlacement.h"

namespace r3dformat::band::avx2 {

void placeSubband(const std::uint8_t* src, std::size_t planeBytes, std::uint32_t coefficientBytes,
                  const Subband& s, std::int32_t* plane, std::size_t stride, float scale)
{
    detail::placeSubband(src, planeBytes, coefficientBytes, s, plane, stride, scale);
}

void placeSubband(const std::uint8_t* src, std::size_t planeBytes, std::uint32_t coefficientBytes,
                  const Subband& s, float* plane, std::size_t stride, float scale)
{
    detail::placeSubband(src, planeBytes, coefficientBytes, s, plane, stride, scale);
}

} // namespace r3dformat::band::avx2
#endif
