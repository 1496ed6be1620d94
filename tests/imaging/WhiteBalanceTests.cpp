/*
 * Checks the white balance maths in two stages: first the chromaticity that a Kelvin and tint pair
 * stands for, then the red, green and blue gains that take a picture from its recorded pair to a
 * chosen one. The gain tests pass the recorded pair first and lean on green staying at exactly 1,
 * so red and blue alone show the shift.
 */
#include "r3dimaging/WhiteBalance.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace r3dimaging;

namespace {

double uvDistance(Chromaticity a, Chromaticity b)
{
    // CIE 1960 u and v, the plane in which Duv is defined; v takes 6y, not the 9y of the 1976
    // plane. For x = y = 1/3 the divisor is 6.333, giving u = 0.2105 and v = 0.3158.
    auto u = [](Chromaticity c) { return 4 * c.x / (-2 * c.x + 12 * c.y + 3); };
    auto v = [](Chromaticity c) { return 6 * c.y / (-2 * c.x + 12 * c.y + 3); };
    return std::hypot(u(a) - u(b), v(a) - v(b));
}

} // namespace

TEST(WhiteBalance, PlanckianLocusMatchesKnownIlluminants)
{
    // CIE illuminant A is a 2856 K Planckian radiator.
    const Chromaticity a = illuminantOf(2856, 0);
    EXPECT_NEAR(a.x, 0.44757, 5e-4);
    EXPECT_NEAR(a.y, 0.40745, 5e-4);
    // 6504 K on the locus lies just below D65 (which sits on the daylight locus).
    const Chromaticity d = illuminantOf(6504, 0);
    EXPECT_NEAR(d.x, 0.3135, 1e-3);
    EXPECT_NEAR(d.y, 0.3237, 1e-3);
}

TEST(WhiteBalance, TintMovesAcrossTheLocusByTheDocumentedAmount)
{
    const Chromaticity on = illuminantOf(5600, 0);
    const Chromaticity green = illuminantOf(5600, 100);
    const Chromaticity magenta = illuminantOf(5600, -100);
    EXPECT_NEAR(uvDistance(on, green), 100 / kTintPerDuv, 1e-9);
    EXPECT_NEAR(uvDistance(on, magenta), 100 / kTintPerDuv, 1e-9);
    // Distance has no sign, so this check is what ties positive tint to the green side.
    EXPECT_GT(green.y, on.y); // the green side
}

TEST(WhiteBalance, RecordedWhiteGivesUnitGains)
{
    for (double k : {2000.0, 3200.0, 5600.0, 9000.0}) {
        for (double t : {-40.0, 0.0, 25.0}) {
            const Vector3 g = whiteBalanceGains(k, t, k, t);
            // Exact, not near: footage left at its recorded white must not change even by
            // rounding.
            EXPECT_EQ(g[0], 1.0);
            EXPECT_EQ(g[1], 1.0);
            EXPECT_EQ(g[2], 1.0);
        }
    }
}

// The pair describes the light being corrected for, so the picture moves the opposite way: a bluer
// light gives a warmer picture, a greener one a more magenta picture.
TEST(WhiteBalance, KelvinAndTintMoveThePictureTheWayTheirNamesSay)
{
    // A higher Kelvin than recorded warms the picture.
    const Vector3 warmer = whiteBalanceGains(5600, 0, 8000, 0);
    EXPECT_GT(warmer[0], 1.01);
    EXPECT_LT(warmer[2], 0.99);
    EXPECT_EQ(warmer[1], 1.0);
    const Vector3 cooler = whiteBalanceGains(5600, 0, 3200, 0);
    EXPECT_LT(cooler[0], 0.99);
    EXPECT_GT(cooler[2], 1.01);
    // A positive tint makes it more magenta: green falls behind red and blue.
    const Vector3 magenta = whiteBalanceGains(5600, 0, 5600, 30);
    EXPECT_GT(magenta[0], 1.01);
    EXPECT_GT(magenta[2], 1.01);
    EXPECT_EQ(magenta[1], 1.0);
    const Vector3 green = whiteBalanceGains(5600, 0, 5600, -30);
    EXPECT_LT(green[0], 0.99);
    EXPECT_LT(green[2], 0.99);
}

TEST(WhiteBalance, KelvinOutsideTheLocusRangeIsHeldAtItsEnds)
{
    const Vector3 low = whiteBalanceGains(5600, 0, 100, 0);
    const Vector3 atLimit = whiteBalanceGains(5600, 0, 1667, 0);
    // 100 K must act as 1667 K itself, hence equality without a tolerance.
    EXPECT_EQ(low[0], atLimit[0]);
    EXPECT_EQ(low[2], atLimit[2]);
    const Vector3 high = whiteBalanceGains(5600, 0, 1e6, 40);
    for (double g : high) {
        EXPECT_TRUE(std::isfinite(g));
        EXPECT_GT(g, 0);
    }
}
