// The limits of the image processing settings, as RED's library reports
// them. Both sides read them here: the API library's CheckBounds and the
// decoder's clipping of a job's settings, so that the two always agree.
//
// Needs ROZ_STANDIN_SDK_API_84: the 8.4 shape has fewer ISO values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace r3dsdk_detail {

struct Limits
{
    float lo, hi;

    float clip(float v) const { return std::clamp(v, lo, hi); }
};

inline constexpr Limits kKelvinLimits{1700, 100000};
inline constexpr Limits kTintLimits{-100, 100};
inline constexpr Limits kExposureCompensationLimits{-7, 7};
inline constexpr Limits kExposureAdjustLimits{-8, 8};
inline constexpr Limits kSaturationLimits{0, 4};
inline constexpr Limits kContrastLimits{-1, 1};
// IPP2's CDL.
inline constexpr Limits kCdlSlopeLimits{0, 2};
inline constexpr Limits kCdlOffsetLimits{-1, 1};
inline constexpr Limits kCdlPowerLimits{0, 4};
inline constexpr Limits kCdlSaturationLimits{0, 4};

// RED's ISO values. 9.0 added 64, 8000, 10000, 16000, 20000 and 25600.
#if ROZ_STANDIN_SDK_API_84
inline constexpr std::uint32_t kIsoValues[] = {50,   80,   100,  125,  160,  200,  250,  320,
                                               400,  500,  640,  800,  1000, 1280, 1600, 2000,
                                               2500, 3200, 4000, 5000, 6400, 12800};
static_assert(std::size(kIsoValues) == 22);
#else
inline constexpr std::uint32_t kIsoValues[] = {
    50,   64,   80,   100,  125,  160,  200,  250,  320,  400,   500,   640,   800,   1000,
    1280, 1600, 2000, 2500, 3200, 4000, 5000, 6400, 8000, 10000, 12800, 16000, 20000, 25600};
static_assert(std::size(kIsoValues) == 28);
#endif

// The nearest of kIsoValues in value, a tie going to the lower: 720 is 640
// (halfway between 640 and 800), 721 is 800; 0 is 50.
inline std::uint32_t snappedIso(std::uint64_t iso)
{
    const std::uint32_t* upper =
        std::lower_bound(std::begin(kIsoValues), std::end(kIsoValues), iso);
    if (upper == std::begin(kIsoValues))
        return *upper;
    if (upper == std::end(kIsoValues))
        return *(upper - 1);
    const std::uint32_t below = *(upper - 1);
    return iso - below <= *upper - iso ? below : *upper;
}

} // namespace r3dsdk_detail
