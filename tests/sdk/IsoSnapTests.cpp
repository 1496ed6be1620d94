// The ISO a decode applies: the nearest in stops of RED's 28 values, the
// boundaries at the geometric means of neighbours.
#include "JobValidation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(IsoSnap, TheNearestThirdStopFrom50To25600)
{
    const std::uint32_t values[] = {50,   64,   80,   100,   125,   160,   200,   250,  320,  400,
                                    500,  640,  800,  1000,  1280,  1600,  2000,  2560, 3200, 4000,
                                    5120, 6400, 8000, 10240, 12800, 16000, 20480, 25600};
    for (std::uint32_t v : values)
        EXPECT_EQ(r3dsdk_detail::snappedIso(v), v);
    const struct
    {
        std::uint64_t asked;
        std::uint32_t applied;
    } cases[] = {
        {0, 50},        {1, 50},          {56, 50},
        {57, 64},                                       // sqrt(50 * 64) = 56.6
        {1700, 1600},   {1788, 1600},     {1789, 2000}, // sqrt(1600 * 2000) = 1788.9
        {1900, 2000},   {894, 800},       {895, 1000},  // sqrt(800 * 1000) = 894.4
        {25601, 25600}, {1000000, 25600}, {std::numeric_limits<std::uint64_t>::max(), 25600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r3dsdk_detail::snappedIso(c.asked), c.applied) << c.asked;
}
