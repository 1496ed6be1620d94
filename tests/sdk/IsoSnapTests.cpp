// The ISO a decode applies: the nearest of RED's values in value, a tie to
// the lower, as RED's library snaps it. 9.0 added six values, which the 8.4
// shape lacks.
#include <r3ddecoder/SettingLimits.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

namespace {

const std::vector<std::uint32_t> kRedIsoValues = {
    50,   64,   80,   100,  125,  160,  200,  250,  320,  400,   500,   640,   800,   1000,
    1280, 1600, 2000, 2500, 3200, 4000, 5000, 6400, 8000, 10000, 12800, 16000, 20000, 25600};
const std::vector<std::uint32_t> kAddedIn90 = {64, 8000, 10000, 16000, 20000, 25600};

} // namespace

TEST(IsoSnap, TheShapesListIsRedsAndEachValueSnapsToItself)
{
    std::vector<std::uint32_t> expected;
    for (std::uint32_t v : kRedIsoValues) {
        const bool added = std::count(kAddedIn90.begin(), kAddedIn90.end(), v) != 0;
        if (!(ROZ_STANDIN_SDK_API_84 && added))
            expected.push_back(v);
    }
    EXPECT_EQ(std::vector<std::uint32_t>(std::begin(r3dsdk_detail::kIsoValues),
                                         std::end(r3dsdk_detail::kIsoValues)),
              expected);
    for (std::uint32_t v : expected)
        EXPECT_EQ(r3dsdk_detail::snappedIso(v), v);
}

// RED's measured answers, then the edges of the list and of the type.
TEST(IsoSnap, TheNearestInValueATieToTheLower)
{
    const struct
    {
        std::uint64_t asked;
        std::uint32_t applied, applied84;
    } cases[] = {
        {720, 640, 640},
        {721, 800, 800},
        {1140, 1000, 1000},
        {2250, 2000, 2000},
        {2251, 2500, 2500},
        {0, 50, 50},
        {57, 50, 50},
        {58, 64, 50}, // 57 is halfway between 50 and 64
        {65, 64, 50}, // 65 is halfway between 50 and 80
        {66, 64, 80},
        {7200, 6400, 6400},
        {7201, 8000, 6400},
        {9600, 10000, 6400},
        {9601, 10000, 12800}, // 9600 is halfway between 6400 and 12800
        {25600, 25600, 12800},
        {1000000, 25600, 12800},
        {std::numeric_limits<std::uint64_t>::max(), 25600, 12800},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r3dsdk_detail::snappedIso(c.asked),
                  ROZ_STANDIN_SDK_API_84 ? c.applied84 : c.applied)
            << c.asked;
}
