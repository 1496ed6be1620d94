#include "r3dimaging/TransferCurves.h"

#include <R3DSDK.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace r3dimaging;

namespace {

const int kAllCurves[] = {
    R3DSDK::ImageGammaLinear,
    R3DSDK::ImageGammaRec709,
    R3DSDK::ImageGammaREDspace,
    R3DSDK::ImageGammaREDlog,
    kGammaPDlog685,
    kGammaPDlog985,
    R3DSDK::ImageGammaREDgamma,
    R3DSDK::ImageGammaSRGB,
    R3DSDK::ImageGammaREDlogFilm,
    R3DSDK::ImageGammaREDgamma2,
    R3DSDK::ImageGammaREDgamma3,
    R3DSDK::ImageGammaREDgamma4,
    R3DSDK::ImageGammaHDR2084,
    R3DSDK::ImageGammaBT1886,
    R3DSDK::ImageGammaLog3G12,
    R3DSDK::ImageGammaLog3G10,
    kGammaHybridLogGamma,
    kGamma2_2,
    kGamma2_6,
};

const int kStandIns[] = {R3DSDK::ImageGammaREDspace, R3DSDK::ImageGammaREDgamma,
                         R3DSDK::ImageGammaREDgamma2, R3DSDK::ImageGammaREDgamma3,
                         R3DSDK::ImageGammaREDgamma4};

struct Checkpoints
{
    int curve;
    double y[5]; // at x = 0, 0.01, 0.18, 1, 4
};

// Values computed independently from the published formulas (six decimals).
const Checkpoints kPublished[] = {
    {R3DSDK::ImageGammaRec709, {0, 0.045, 0.409008, 1, 1.951807}},
    {R3DSDK::ImageGammaSRGB, {0, 0.099853, 0.461356, 1, 1.824796}},
    {R3DSDK::ImageGammaBT1886, {0, 0.146780, 0.489437, 1, 1.781797}},
    {R3DSDK::ImageGammaHDR2084, {0.000001, 0.149946, 0.347967, 0.508078, 0.652579}},
    {R3DSDK::ImageGammaLog3G10, {0.091551, 0.137899, 0.333333, 0.493449, 0.627293}},
    {R3DSDK::ImageGammaLog3G12, {0, 0.120279, 0.333333, 0.469992, 0.581142}},
    {R3DSDK::ImageGammaREDlogFilm, {0.092864, 0.175686, 0.457320, 0.669599, 0.845121}},
    {R3DSDK::ImageGammaREDlog, {0, 0.149772, 0.637622, 1, 1.299110}},
    // Printing-density logs: black 95, white 685 or 985 of 1023, gamma 0.6.
    {kGammaPDlog685, {0.092864, 0.175686, 0.457320, 0.669599, 0.845121}},
    {kGammaPDlog985, {0.092864, 0.389279, 0.745084, 0.962854, 1.139308}},
    // BT.2100 HLG for a 1000 cd/m2 display, x = 1 taken as 100 cd/m2 (a neutral):
    // the OETF of (x / 10)^(1 / 1.2).
    {kGammaHybridLogGamma, {0, 0.097400, 0.324781, 0.629620, 0.858397}},
    {kGamma2_2, {0, 0.123285, 0.458656, 1, 1.877862}},
    {kGamma2_6, {0, 0.170125, 0.517090, 1, 1.704361}},
};

} // namespace

TEST(Curves, PublishedCurvesMatchTheirCheckpoints)
{
    const double xs[5] = {0, 0.01, 0.18, 1, 4};
    for (const auto& c : kPublished) {
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(encodeCurve(c.curve, xs[i]), c.y[i], 6e-7)
                << "curve " << c.curve << " at " << xs[i];
        }
    }
}

// BT.2100's own checkpoints of the HLG OETF: the square-root segment meets
// the log segment at 1/12 -> 0.5, and full scene light is full signal.
TEST(Curves, HlgMeetsItsPublishedCheckpoints)
{
    EXPECT_NEAR(hlgOetf(1.0 / 12.0), 0.5, 1e-12);
    EXPECT_NEAR(hlgOetf(1.0 / 12.0 + 1e-12), 0.5, 1e-9); // continuous at the join
    EXPECT_NEAR(hlgOetf(1.0), 1.0, 1e-7);
    EXPECT_EQ(hlgOetf(0.0), 0.0);
    EXPECT_EQ(hlgOetf(-0.5), 0.0); // negative light has no signal
    for (double e : {0.0, 1e-6, 0.02, 1.0 / 12.0, 0.3, 1.0}) {
        EXPECT_NEAR(hlgInverseOetf(hlgOetf(e)), e, 1e-12) << e;
    }
    // The display's peak (1000 cd/m2, scene-linear 10) is the top code, and
    // the signal 0.5 is display light 10 (1/12)^1.2.
    EXPECT_NEAR(encodeCurve(kGammaHybridLogGamma, 10.0), 1.0, 1e-7);
    EXPECT_NEAR(encodeCurve(kGammaHybridLogGamma, 10.0 * std::pow(1.0 / 12.0, 1.2)), 0.5, 1e-12);
    // The inverse OOTF's gain on a neutral gives (x / 10)^(1 / 1.2).
    EXPECT_NEAR(0.18 * hlgInverseOotfGain(0.18), std::pow(0.018, 1.0 / 1.2), 1e-12);
    EXPECT_EQ(curveWhite(kGammaHybridLogGamma), 10.0);
    EXPECT_EQ(curveWhite(R3DSDK::ImageGammaHDR2084), 100.0);
    EXPECT_EQ(curveWhite(R3DSDK::ImageGammaBT1886), 1.0);
}

TEST(Curves, LogCurvesPutMiddleGreyAtOneThird)
{
    EXPECT_NEAR(encodeCurve(R3DSDK::ImageGammaLog3G10, 0.18), 1.0 / 3.0, 1e-6);
    EXPECT_NEAR(encodeCurve(R3DSDK::ImageGammaLog3G12, 0.18), 1.0 / 3.0, 1e-6);
}

TEST(Curves, DecodeInvertsEncodeAcrossTheRange)
{
    // Negative values, the toe, the knees and far highlights.
    const double xs[] = {-0.05, -0.005, 0, 1e-5, 0.0031, 0.0032, 0.017, 0.019,
                         0.18,  0.5,    1, 2.5,  16,     100,    180};
    for (int curve : kAllCurves) {
        for (double x : xs) {
            if ((curve == R3DSDK::ImageGammaHDR2084 || curve == kGammaHybridLogGamma) && x < 0) {
                continue; // PQ and HLG have no code for negative light
            }
            const double y = encodeCurve(curve, x);
            ASSERT_TRUE(std::isfinite(y)) << "curve " << curve << " at " << x;
            EXPECT_NEAR(decodeCurve(curve, y), x, 1e-9 * std::max(1.0, std::abs(x)))
                << "curve " << curve << " at " << x;
        }
    }
}

TEST(Curves, EveryCurveIsMonotonic)
{
    for (int curve : kAllCurves) {
        double previous = encodeCurve(curve, -0.1);
        for (double x = -0.1; x < 64.0; x += x < 1 ? 1e-3 : 0.05) {
            const double y = encodeCurve(curve, x);
            EXPECT_GE(y, previous) << "curve " << curve << " at " << x;
            previous = y;
        }
    }
}

TEST(Curves, StandInsStartAtZeroAndReachOne)
{
    const double tops[] = {1, 2, 4, 8, 16}; // documented top of each stand-in
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(encodeCurve(kStandIns[i], 0.0), 0.0);
        EXPECT_NEAR(encodeCurve(kStandIns[i], tops[i]), 1.0, 1e-12);
        const double grey = encodeCurve(kStandIns[i], 0.18);
        EXPECT_GT(grey, 0.4);
        EXPECT_LT(grey, 0.5);
    }
}

TEST(Curves, UnknownValuesAreReported)
{
    for (int v : {-1, 13, 17, 22, 1000}) {
        EXPECT_FALSE(isKnownCurve(v)) << v;
        EXPECT_EQ(curveTableOf(v), nullptr) << v;
    }
    for (int v : kAllCurves) {
        EXPECT_TRUE(isKnownCurve(v)) << v;
    }
    // The custom PDlog is known, but its curve comes with each decode.
    EXPECT_TRUE(isKnownCurve(kGammaCustomPDlog));
    EXPECT_EQ(curveTableOf(kGammaCustomPDlog), nullptr);
}

// The custom PDlog is the printing-density log of its three numbers: with
// PDlog685's it is PDlog685, and any other follows the formula.
TEST(Curves, CustomPdlogFollowsItsBlackWhiteAndGamma)
{
    const double xs[5] = {0, 0.01, 0.18, 1, 4};
    const double halfRange[5] = {0, 0.079090, 0.322736, 0.500489, 0.646905}; // {0, 512, 0.5}
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pdlogEncode({95, 685, 0.6}, xs[i]), encodeCurve(kGammaPDlog685, xs[i]));
        EXPECT_NEAR(pdlogEncode({0, 512, 0.5}, xs[i]), halfRange[i], 6e-7) << xs[i];
    }
    for (double x : {-0.05, 0.0, 0.02, 0.18, 3.0}) {
        const PdlogCurve c{120, 900, 0.45};
        EXPECT_NEAR(pdlogDecode(c, pdlogEncode(c, x)), x, 1e-9) << x;
    }
}

// The fast table must stay well under one 16-bit code from the exact curve,
// everywhere from deep shadows to beyond each curve's top.
TEST(Curves, TableIsWithinATenthOfA16BitCode)
{
    std::vector<float> xs;
    for (double x = -0.02; x < 0.02; x += 1.7e-6) {
        xs.push_back(float(x));
    }
    for (double x = 1e-12; x < 2000.0; x *= 1.0007) {
        xs.push_back(float(x));
    }
    for (int curve : kAllCurves) {
        const CurveTable* table = curveTableOf(curve);
        ASSERT_NE(table, nullptr);
        double worst = 0;
        float worstAt = 0;
        for (float x : xs) {
            const double exact = std::clamp(encodeCurve(curve, double(x)), 0.0, 1.0);
            const double err = std::abs(double(encodeClamped(*table, x)) - exact);
            if (err > worst) {
                worst = err;
                worstAt = x;
            }
        }
        EXPECT_LT(worst, 0.1 / 65535) << "curve " << curve << " worst at " << worstAt;
    }
}
