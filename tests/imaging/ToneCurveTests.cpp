// IPP2's output tone map and highlight roll-off: the stand-in's own curves,
// held to what docs/image-pipeline.md promises of them.
#include "r3dimaging/ToneCurves.h"

#include <R3DSDK.h>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace r3dimaging;

namespace {

const int kToneMaps[] = {R3DSDK::ToneMap_Low, R3DSDK::ToneMap_Medium, R3DSDK::ToneMap_High,
                         R3DSDK::ToneMap_None};
const int kRollOffs[] = {R3DSDK::RollOff_None, R3DSDK::RollOff_Hard, R3DSDK::RollOff_Medium,
                         R3DSDK::RollOff_Soft, R3DSDK::RollOff_Very_Soft};

// Scene-linear values from deep shadow to far past any display's white.
const double kLevels[] = {-2.0, -0.18, -1e-4, 0.0,  1e-8, 1e-4, 0.01, 0.09, 0.18,
                          0.36, 0.7,   0.9,   0.99, 1.0,  1.5,  4.0,  16.0, 150.0};

double slopeInStopsAtGrey(int t)
{
    const double h = 1e-4;
    return std::log2(toneMap(t, kToneMapPivot * std::exp2(h)) /
                     toneMap(t, kToneMapPivot * std::exp2(-h))) /
           (2 * h);
}

} // namespace

// The parameters docs/image-pipeline.md gives the curves.
TEST(ToneCurves, HaveTheirDocumentedParameters)
{
    const std::pair<int, double> contrasts[] = {{R3DSDK::ToneMap_Low, 1.1},
                                                {R3DSDK::ToneMap_Medium, 1.2},
                                                {R3DSDK::ToneMap_High, 1.35},
                                                {R3DSDK::ToneMap_None, 1.0}};
    for (const auto& [t, k] : contrasts) {
        EXPECT_EQ(toneMapContrast(t), k) << t;
        EXPECT_NEAR(slopeInStopsAtGrey(t), k, 1e-6) << t;
    }
    const std::pair<int, double> knees[] = {{R3DSDK::RollOff_None, 1.0},
                                            {R3DSDK::RollOff_Hard, 0.9},
                                            {R3DSDK::RollOff_Medium, 0.8},
                                            {R3DSDK::RollOff_Soft, 0.7},
                                            {R3DSDK::RollOff_Very_Soft, 0.6}};
    for (const auto& [r, k] : knees) {
        EXPECT_EQ(rollOffKnee(r), k) << r;
        // The shoulder starts there, and not below.
        EXPECT_EQ(rollOff(r, 0.999 * k, 1.0), 0.999 * k) << r;
        if (k < 1.0) {
            EXPECT_LT(rollOff(r, 1.001 * k, 1.0), 1.001 * k) << r;
        }
    }
}

TEST(ToneMap, KeepsGreyAndOrdersTheContrasts)
{
    for (int t : kToneMaps) {
        EXPECT_NEAR(toneMap(t, kToneMapPivot), kToneMapPivot, 1e-15) << t;
        EXPECT_EQ(toneMap(t, 0.0), 0.0) << t;
    }
    EXPECT_NEAR(slopeInStopsAtGrey(R3DSDK::ToneMap_None), 1.0, 1e-9);
    EXPECT_LT(slopeInStopsAtGrey(R3DSDK::ToneMap_None), slopeInStopsAtGrey(R3DSDK::ToneMap_Low));
    EXPECT_LT(slopeInStopsAtGrey(R3DSDK::ToneMap_Low), slopeInStopsAtGrey(R3DSDK::ToneMap_Medium));
    EXPECT_LT(slopeInStopsAtGrey(R3DSDK::ToneMap_Medium), slopeInStopsAtGrey(R3DSDK::ToneMap_High));
    // More contrast: darker below grey, brighter above it.
    EXPECT_LT(toneMap(R3DSDK::ToneMap_High, 0.05), toneMap(R3DSDK::ToneMap_Low, 0.05));
    EXPECT_GT(toneMap(R3DSDK::ToneMap_High, 1.0), toneMap(R3DSDK::ToneMap_Low, 1.0));
    for (double x : kLevels) {
        EXPECT_EQ(toneMap(R3DSDK::ToneMap_None, x), x);
    }
}

TEST(ToneMap, IsMonotonicContinuousAndInvertible)
{
    for (int t : kToneMaps) {
        double x = -4.0, previous = toneMap(t, x);
        while (x < 64.0) {
            const double step = std::abs(x) < 1 ? 1e-4 : 0.01;
            x += step;
            const double y = toneMap(t, x);
            ASSERT_GE(y, previous) << "tone map " << t << " at " << x;
            // No jump: neighbours never differ by more than the steepest
            // slope allows (under 2, High's far above grey).
            ASSERT_LT(y - previous, 2.0 * step) << t << " at " << x;
            previous = y;
        }
        for (double x : kLevels) {
            EXPECT_NEAR(inverseToneMap(t, toneMap(t, x)), x, 1e-12 * std::max(1.0, std::abs(x)))
                << "tone map " << t << " at " << x;
        }
    }
}

TEST(RollOff, LeavesWhatIsBelowTheKneeAndApproachesWhite)
{
    for (double white : {1.0, 10.0, 100.0}) {
        double previousKnee = 1.0;
        for (int r : kRollOffs) {
            const double knee = rollOffKnee(r);
            EXPECT_LE(knee, previousKnee) << r; // ever lower knees, Hard to Very Soft
            previousKnee = knee;
            for (double x : kLevels) {
                const double v = x * white;
                const double y = rollOff(r, v, white);
                if (r == R3DSDK::RollOff_None || v <= knee * white) {
                    EXPECT_EQ(y, v) << "roll-off " << r << " at " << v;
                } else {
                    EXPECT_LT(y, v) << "roll-off " << r << " at " << v;
                    // Below white, reaching it only where doubles run out of digits.
                    EXPECT_LE(y, white) << "roll-off " << r << " at " << v;
                    // Far up the shoulder the curve is too flat to invert.
                    if (x <= 1.5) {
                        EXPECT_NEAR(inverseRollOff(r, y, white), v, 1e-9 * v) << r << " at " << v;
                    }
                }
            }
            if (r != R3DSDK::RollOff_None) {
                EXPECT_GT(rollOff(r, 1e6 * white, white), 0.9999 * white) << r;
                // Slope 1 at the knee: no kink where the shoulder starts.
                const double k = knee * white, h = 1e-7 * white;
                EXPECT_NEAR((rollOff(r, k + h, white) - rollOff(r, k, white)) / h, 1.0, 1e-5);
            }
        }
    }
    // Softer shoulders: at white, Very Soft shows less than Hard.
    EXPECT_LT(rollOff(R3DSDK::RollOff_Very_Soft, 1.0, 1.0),
              rollOff(R3DSDK::RollOff_Hard, 1.0, 1.0));
}

TEST(RollOff, IsMonotonic)
{
    for (int r : kRollOffs) {
        double previous = rollOff(r, -1.0, 1.0);
        for (double x = -1.0; x < 40.0; x += 1e-3) {
            const double y = rollOff(r, x, 1.0);
            ASSERT_GE(y, previous) << "roll-off " << r << " at " << x;
            previous = y;
        }
    }
}

TEST(ToneCurves, UnknownValuesAreReported)
{
    for (int t : kToneMaps)
        EXPECT_TRUE(isKnownToneMap(t));
    for (int r : kRollOffs)
        EXPECT_TRUE(isKnownRollOff(r));
    for (int v : {-1, 4, 1000})
        EXPECT_FALSE(isKnownToneMap(v)) << v;
    for (int v : {-1, 5, 1000})
        EXPECT_FALSE(isKnownRollOff(v)) << v;
}
