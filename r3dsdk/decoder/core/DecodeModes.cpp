#include "DecodeModes.h"

#include <R3DSDK.h>

namespace r3dsdk_detail {

namespace {

// Half size decodes every level and takes one pixel per quad; each further
// halving skips one more level, so the codec does the shrinking.
constexpr DecodeModeInfo kModes[] = {
    {R3DSDK::DECODE_FULL_RES_PREMIUM, 1, 0, Reconstruction::Demosaic},
#if ROZ_STANDIN_SDK_API_84 // RED dropped it, with all RED ROCKET support, in 8.6
    {R3DSDK::DECODE_ROCKET_CUSTOM_RES, 1, 0, Reconstruction::Demosaic},
#endif
    {R3DSDK::DECODE_HALF_RES_PREMIUM, 2, 0, Reconstruction::QuadPremium},
    {R3DSDK::DECODE_HALF_RES_GOOD, 2, 0, Reconstruction::Quad},
    {R3DSDK::DECODE_QUARTER_RES_GOOD, 4, 1, Reconstruction::Quad},
    {R3DSDK::DECODE_EIGHT_RES_GOOD, 8, 2, Reconstruction::Quad},
    {R3DSDK::DECODE_SIXTEENTH_RES_GOOD, 16, 3, Reconstruction::Quad},
};

} // namespace

const DecodeModeInfo* findDecodeMode(std::uint32_t mode)
{
    for (const DecodeModeInfo& info : kModes)
        if (info.mode == mode)
            return &info;
    return nullptr;
}

} // namespace r3dsdk_detail
