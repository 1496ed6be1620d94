/*
 * Runs small buffers of RGB pixels through a Pipeline and compares them with results worked out in
 * double precision. A Pipeline is built from the look recorded with the clip and the look now
 * asked for, says whether it is valid, then changes pixels in place. Two helpers carry most tests:
 * one builds it around a shared recorded look, the other applies it to a copy. Expected values
 * come mostly from the library's own matrix, white balance and curve functions, so the tests hold
 * how the steps are combined and ordered more than the functions themselves.
 */
#include "r3dimaging/ColorSpaces.h"
#include "r3dimaging/Matrix3.h"
#include "r3dimaging/Pipeline.h"
#include "r3dimaging/ToneCurves.h"
#include "r3dimaging/TransferCurves.h"
#include "r3dimaging/WhiteBalance.h"

#include <R3DSDK.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace r3dimaging;

namespace {

// ISO, kelvin, tint and exposure as recorded. The exposure is deliberately not zero, so a pipeline
// that ignored the recorded value would show up as half a stop of error.
const RecordedLook kRecorded{800, 5600.0f, 0.0f, 0.5f};

// The defaults repeat kRecorded, so a test that leaves them out asks for no gain and no white
// balance. Change one and the other must follow. Exposure comes first here but last of the four in
// the constructor, so mind the order when passing them by position.
Pipeline make(int colorSpace, int curve, Output output, float exposure = 0.5f,
              std::uint32_t iso = 800, float kelvin = 5600.0f, float tint = 0.0f)
{
    return Pipeline(kRecorded, iso, kelvin, tint, exposure, colorSpace, curve, output);
}

// Takes the pixels by value, so the caller's input stays as it was and can be compared with the
// result. The count handed on is in pixels: 12 floats are 4 pixels, and the length has to be a
// multiple of 3.
std::vector<float> run(const Pipeline& p, std::vector<float> rgb)
{
    p.apply(rgb.data(), rgb.size() / 3);
    return rgb;
}

} // namespace

// Equality is exact, not near: with the look unchanged and the camera's own RGB asked for, no step
// may cost even a rounding. The samples include a negative and 15.9, which a clamp would alter.
TEST(Pipeline, RecordedLookInCameraRgbLeavesValuesAlone)
{
    const Pipeline p =
        make(R3DSDK::ImageColorCameraRGB, R3DSDK::ImageGammaLinear, Output::SceneLinear);
    ASSERT_TRUE(p.valid());
    const std::vector<float> in = {0.0f, 0.18f, 1.0f, 15.9f, -0.01f, 3.25f};
    EXPECT_EQ(run(p, in), in);
}

TEST(Pipeline, ExposureAndIsoScaleLinearLight)
{
    const std::vector<float> in = {0.1f, 0.2f, 0.4f};
    const Pipeline base =
        make(R3DSDK::ImageColorREDWideGamutRGB, R3DSDK::ImageGammaLinear, Output::SceneLinear);
    const Pipeline plusOne = make(R3DSDK::ImageColorREDWideGamutRGB, R3DSDK::ImageGammaLinear,
                                  Output::SceneLinear, 1.5f);
    // 1600 / 800 is a gain of 2, the same as the one stop from 0.5 to 1.5 above, so both must
    // double the base.
    const Pipeline iso1600 = make(R3DSDK::ImageColorREDWideGamutRGB, R3DSDK::ImageGammaLinear,
                                  Output::SceneLinear, 0.5f, 1600);
    const Pipeline noCompensation = make(R3DSDK::ImageColorREDWideGamutRGB,
                                         R3DSDK::ImageGammaLinear, Output::SceneLinear, 0.0f);
    const auto b = run(base, in), e = run(plusOne, in), i = run(iso1600, in),
               z = run(noCompensation, in);
    for (int c = 0; c < 3; ++c) {
        // Output primaries equal the camera's, so the base is the input again, but only nearly:
        // this colour space may go through a computed matrix with its rounding.
        EXPECT_NEAR(b[c], in[c], 1e-6);
        EXPECT_FLOAT_EQ(e[c], 2.0f * b[c]);
        EXPECT_FLOAT_EQ(i[c], 2.0f * b[c]);
        // The recorded +0.5 stops are taken out, none put back.
        EXPECT_FLOAT_EQ(z[c], b[c] / std::sqrt(2.0f));
    }
}

// The ACES output type overrides the colour space asked for, so four different requests must all
// give the same matrix.
TEST(Pipeline, AcesTypeAlwaysDeliversAp0)
{
    const Matrix3 ap0 = rgbToRgb(redWideGamutRgb(), acesAp0());
    for (int space : {R3DSDK::ImageColorCameraRGB, R3DSDK::ImageColorRec709,
                      R3DSDK::ImageColorREDcolor4, R3DSDK::ImageColorREDWideGamutRGB}) {
        const Pipeline p = make(space, R3DSDK::ImageGammaLog3G10, Output::SceneLinearAces);
        ASSERT_TRUE(p.valid());
        // matrix() is flat and row by row: index 5 is row 1, column 2.
        for (int i = 0; i < 9; ++i) {
            EXPECT_FLOAT_EQ(p.matrix()[i], float(ap0.m[i / 3][i % 3])) << space;
        }
        // Half-float types stay scene-linear: no curve, no clamp.
        const auto out = run(p, {4.0f, 4.0f, 4.0f});
        // The conversion carries white to white, so equal components stay equal and 4.0 comes back
        // as 4.0. The Log3G10 curve asked for above, or a clamp at 1, would change it.
        for (float v : out) {
            EXPECT_NEAR(v, 4.0f, 1e-5);
        }
    }
}

TEST(Pipeline, MatrixFoldsWhiteBalanceBeforeTheColourConversion)
{
    const Pipeline p = make(R3DSDK::ImageColorRec2020, R3DSDK::ImageGammaLinear,
                            Output::SceneLinear, 0.5f, 800, 3200.0f, 10.0f);
    // The right-hand factor acts on a pixel first, so the gains scale camera RGB and the primaries
    // are converted afterwards. The other way round they would scale Rec.2020 components, which
    // gives another matrix as soon as the three gains differ.
    const Matrix3 want =
        multiply(rgbToRgb(redWideGamutRgb(), *chromaticitiesOf(R3DSDK::ImageColorRec2020)),
                 diagonal(whiteBalanceGains(5600, 0, 3200, 10)));
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(p.matrix()[i], want.m[i / 3][i % 3], 1e-6);
    }
}

TEST(Pipeline, EncodedOutputIsTheCurveOfTheConvertedValueClamped)
{
    // Four pixels: grey, a colour, far too bright and negative. The last two reach the clamp at
    // either end.
    const std::vector<float> in = {0.18f,   0.18f,   0.18f,   0.9f,  0.05f, 0.3f,
                                   1000.0f, 1000.0f, 1000.0f, -1.0f, -1.0f, -1.0f};
    for (int curve : {R3DSDK::ImageGammaRec709, R3DSDK::ImageGammaLog3G10,
                      R3DSDK::ImageGammaHDR2084, R3DSDK::ImageGammaREDgamma4}) {
        const Pipeline p = make(R3DSDK::ImageColorREDcolor4, curve, Output::Encoded);
        ASSERT_TRUE(p.valid());
        const auto out = run(p, in);
        const Matrix3 m =
            rgbToRgb(redWideGamutRgb(), *chromaticitiesOf(R3DSDK::ImageColorREDcolor4));
        for (std::size_t px = 0; px < 4; ++px) {
            const Vector3 lin = multiply(m, Vector3{in[3 * px], in[3 * px + 1], in[3 * px + 2]});
            for (int c = 0; c < 3; ++c) {
                // The clamp comes after the curve. A curve may give codes outside 0 to 1, and
                // these are cut only once encoded.
                const double want = std::clamp(encodeCurve(curve, lin[c]), 0.0, 1.0);
                EXPECT_NEAR(out[3 * px + c], want, 2e-6) << "curve " << curve << " px " << px;
            }
        }
        EXPECT_EQ(out[6], 1.0f);  // far above every curve's top
        EXPECT_LE(out[9], 1e-6f); // negative light: black
    }
    // Grey stays grey: 18 % in Rec.709 on the Rec.709 curve is its checkpoint.
    const auto grey = run(make(R3DSDK::ImageColorRec709, R3DSDK::ImageGammaRec709, Output::Encoded),
                          {0.18f, 0.18f, 0.18f});
    // Worked by hand: 1.099 x 0.18^0.45 - 0.099 = 0.409. This expected value is a literal and so
    // does not lean on encodeCurve.
    for (float v : grey) {
        EXPECT_NEAR(v, 0.409008f, 2e-6);
    }
}

TEST(Pipeline, UnknownOrNonsenseSettingsAreInvalidAndTouchNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One bad setting per entry, the rest being good. AP0 is refused as a requested colour space
    // although the ACES output type delivers it, and an unknown curve is refused even for
    // scene-linear output. The last exposure is finite, but 500 - 0.5 stops is a gain of 2^499.5,
    // far past a float's largest value of about 2^128.
    const Pipeline bad[] = {
        make(7, R3DSDK::ImageGammaLinear, Output::Encoded),
        make(kAcesAp0Id, R3DSDK::ImageGammaLinear, Output::Encoded),
        make(R3DSDK::ImageColorRec709, 13, Output::Encoded),
        make(R3DSDK::ImageColorRec709, kGammaCustomPDlog, Output::Encoded), // no curve given
        make(R3DSDK::ImageColorRec709, 17, Output::SceneLinear),
        make(R3DSDK::ImageColorRec709, R3DSDK::ImageGammaRec709, Output::Encoded, nan),
        make(R3DSDK::ImageColorRec709, R3DSDK::ImageGammaRec709, Output::Encoded, 0.5f, 0),
        make(R3DSDK::ImageColorRec709, R3DSDK::ImageGammaRec709, Output::Encoded, 0.5f, 800,
             std::numeric_limits<float>::infinity()),
        make(R3DSDK::ImageColorRec709, R3DSDK::ImageGammaRec709, Output::Encoded, 500.0f),
    };
    const std::vector<float> in = {0.3f, 0.2f, 0.1f};
    for (const Pipeline& p : bad) {
        EXPECT_FALSE(p.valid());
        // Applying an invalid pipeline is allowed and must leave the buffer exactly as it was.
        EXPECT_EQ(run(p, in), in);
    }
}

// Saturation scales each colour's distance from its luminance in linear
// light; contrast scales the distance from grey's code after the curve; the
// custom PDlog is the curve of its three numbers, refused without them.
TEST(Pipeline, LegacyLookFollowsItsFormulas)
{
    const std::vector<float> in = {0.3f, 0.2f, 0.1f, 0.05f, 0.4f, 0.9f, 0.18f, 0.18f, 0.18f};
    const int rec709 = R3DSDK::ImageColorRec709;
    const Matrix3 toRec709 = rgbToRgb(redWideGamutRgb(), *chromaticitiesOf(rec709));
    const Matrix3 toXyz = rgbToXyz(*chromaticitiesOf(rec709));
    // The Y row of RGB to XYZ holds each primary's share of luminance.
    const double w[3] = {toXyz.m[1][0], toXyz.m[1][1], toXyz.m[1][2]}; // about 0.2126 0.7152 0.0722
    // 0 leaves only luminance in all three components, 1 would change nothing, and 2 doubles the
    // distance from it. The grey third pixel equals its own luminance, so no setting moves it.
    for (float saturation : {0.0f, 0.5f, 2.0f}) {
        const Pipeline p(kRecorded, 800, 5600, 0, 0.5f, rec709, R3DSDK::ImageGammaLinear,
                         Output::SceneLinear, {}, {saturation, 0, {}});
        ASSERT_TRUE(p.valid());
        const auto out = run(p, in);
        for (std::size_t px = 0; px < 3; ++px) {
            const Vector3 lin =
                multiply(toRec709, Vector3{in[3 * px], in[3 * px + 1], in[3 * px + 2]});
            const double y = w[0] * lin[0] + w[1] * lin[1] + w[2] * lin[2];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(out[3 * px + c], y + saturation * (lin[c] - y), 2e-5)
                    << "saturation " << saturation << " px " << px;
        }
    }
    const double grey = encodeCurve(R3DSDK::ImageGammaRec709, 0.18);
    // The factor is 1 + contrast. At -1 it is 0 and every code becomes grey's 0.409; at -0.25
    // black rises to 0.409 x 0.25 = 0.102; at 0.5 white would reach 1.295 and is clamped to 1.
    for (float contrast : {-1.0f, -0.25f, 0.5f}) {
        const Pipeline p(kRecorded, 800, 5600, 0, 0.5f, rec709, R3DSDK::ImageGammaRec709,
                         Output::Encoded, {}, {1, contrast, {}});
        ASSERT_TRUE(p.valid());
        const auto out = run(p, in);
        for (std::size_t px = 0; px < 3; ++px) {
            const Vector3 lin =
                multiply(toRec709, Vector3{in[3 * px], in[3 * px + 1], in[3 * px + 2]});
            for (int c = 0; c < 3; ++c) {
                // Clamped before contrast as well as after. With a lowered contrast, a code above
                // 1 would otherwise come out brighter than white does.
                const double y =
                    std::clamp(encodeCurve(R3DSDK::ImageGammaRec709, lin[c]), 0.0, 1.0);
                EXPECT_NEAR(out[3 * px + c],
                            std::clamp(grey + (y - grey) * (1 + contrast), 0.0, 1.0), 4e-6)
                    << "contrast " << contrast << " px " << px;
            }
        }
    }
    // Saturation 1 and contrast 0 are the neutral values, which leaves the curve as the only
    // difference.
    const auto withCurve = [&](int curve, PdlogCurve pdlog) {
        return Pipeline(kRecorded, 800, 5600, 0, 0.5f, rec709, curve, Output::Encoded, {},
                        {1, 0, pdlog});
    };
    EXPECT_EQ(run(withCurve(kGammaCustomPDlog, {95, 685, 0.6}), in),
              run(withCurve(kGammaPDlog685, {}), in));
    // Three ways to be unusable: default-made, the first two numbers in reverse order, and a third
    // number of zero.
    for (PdlogCurve unset : {PdlogCurve{}, PdlogCurve{685, 95, 0.6}, PdlogCurve{95, 685, 0}})
        EXPECT_FALSE(withCurve(kGammaCustomPDlog, unset).valid());
}

TEST(Pipeline, ExposureAdjustIsAGainInStops)
{
    const std::vector<float> in = {0.1f, 0.2f, 0.4f};
    // The adjustment is the first field of the output rendering, apart from the exposure argument,
    // which stays at the recorded 0.5. It must act on scene-linear output too: -2 stops is 2^-2, a
    // quarter.
    const auto with = [&](float stops) {
        return run(Pipeline(kRecorded, 800, 5600.0f, 0.0f, 0.5f, R3DSDK::ImageColorREDWideGamutRGB,
                            R3DSDK::ImageGammaLinear, Output::SceneLinear, {stops}),
                   in);
    };
    const auto none = with(0), up = with(1), down = with(-2);
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(up[c], 2.0f * none[c]);
        EXPECT_FLOAT_EQ(down[c], none[c] / 4.0f);
    }
}

// The tone map and roll-off are folded into the curve's table: the table
// must still give the exact composition, and with neither of them the plain
// curve's bytes. Within 0.6 of a 16-bit code: where a steep tone map meets
// a sharp knee the composition bends faster than the table's segments follow
// (0.52 at worst, High into Hard; the plain curves keep to a tenth).
TEST(Pipeline, ToneMapAndRollOffComeBeforeTheCurve)
{
    std::vector<float> greys;
    // Steps of 0.1 % give about 21,400 levels evenly spread in stops, dense enough to land between
    // the table's points from deep shadow to far highlights.
    for (double x = 1e-6; x < 2000.0; x *= 1.001) {
        greys.insert(greys.end(), 3, float(x));
    }
    // Zero and negatives cannot be reached by multiplying, so they are added by hand.
    for (float x : {-0.5f, -0.01f, 0.0f}) {
        greys.insert(greys.end(), 3, x);
    }
    for (int curve : {int(R3DSDK::ImageGammaBT1886), int(R3DSDK::ImageGammaSRGB),
                      int(R3DSDK::ImageGammaHDR2084), int(R3DSDK::ImageGammaRec709),
                      kGammaHybridLogGamma, kGamma2_2, kGamma2_6}) {
        // Hides the file's make inside this loop and varies only the output rendering. Camera
        // primaries and equal components keep the matrix out of the comparison.
        const auto make = [curve](OutputRendering r) {
            return Pipeline(kRecorded, 800, 5600.0f, 0.0f, 0.5f, R3DSDK::ImageColorREDWideGamutRGB,
                            curve, Output::Encoded, r);
        };
        EXPECT_EQ(run(make({}), greys),
                  run(make({0, R3DSDK::ToneMap_None, R3DSDK::RollOff_None}), greys))
            << "curve " << curve;
        const double white = curveWhite(curve);
        // Both loops count through the SDK's enum values, so they rely on these being consecutive,
        // with None last among tone maps and first among roll-offs.
        for (int tone = R3DSDK::ToneMap_Low; tone <= R3DSDK::ToneMap_None; ++tone) {
            for (int roll = R3DSDK::RollOff_None; roll <= R3DSDK::RollOff_Very_Soft; ++roll) {
                const Pipeline p = make({0, tone, roll});
                ASSERT_TRUE(p.valid());
                const auto out = run(p, greys);
                double worst = 0;
                for (std::size_t i = 0; i < greys.size(); ++i) {
                    // The order matters: the tone map may push a highlight past white, and the
                    // roll-off then bends it back towards this curve's white.
                    double shown = rollOff(roll, toneMap(tone, greys[i]), white);
                    if (curve == kGammaHybridLogGamma) {
                        shown = std::min(shown, white); // display light clips at the peak
                    }
                    const double want = std::clamp(encodeCurve(curve, shown), 0.0, 1.0);
                    worst = std::max(worst, std::abs(out[i] - want));
                }
                EXPECT_LT(worst, 0.6 / 65535)
                    << "curve " << curve << " tone map " << tone << " roll-off " << roll;
            }
        }
    }
    // 4 is not a known tone map, and it must make the whole pipeline invalid rather than count as
    // none.
    const Pipeline unknown(kRecorded, 800, 5600.0f, 0.0f, 0.5f, R3DSDK::ImageColorRec709,
                           R3DSDK::ImageGammaBT1886, Output::Encoded, {0, 4, 0});
    EXPECT_FALSE(unknown.valid());
}

// BT.2100's inverse OOTF is one gain for all three components, from the
// luminance of the output's primaries: a saturated colour comes out other
// than three neutrals of its components would.
TEST(Pipeline, HlgTakesTheLuminanceOfTheOutputsPrimaries)
{
    const std::vector<float> in = {0.9f, 0.05f, 0.02f, 0.05f, 0.4f, 0.8f,
                                   2.0f, 2.0f,  2.0f,  6.0f,  3.0f, 0.5f};
    for (int space :
         {R3DSDK::ImageColorRec2020, R3DSDK::ImageColorRec709, R3DSDK::ImageColorCameraRGB}) {
        const Pipeline p(kRecorded, 800, 5600.0f, 0.0f, 0.5f, space, kGammaHybridLogGamma,
                         Output::Encoded);
        ASSERT_TRUE(p.valid());
        const auto out = run(p, in);
        // Camera RGB has no chromaticities of its own here and gives null. The pixels then pass
        // unconverted, and luminance is taken with REDWideGamutRGB's primaries.
        const Chromaticities* c = chromaticitiesOf(space);
        const Matrix3 m = c ? rgbToRgb(redWideGamutRgb(), *c) : identity3();
        const Matrix3 toXyz = rgbToXyz(c ? *c : redWideGamutRgb());
        bool unlikeNeutrals = false;
        for (std::size_t px = 0; px < in.size() / 3; ++px) {
            Vector3 lin = multiply(m, Vector3{in[3 * px], in[3 * px + 1], in[3 * px + 2]});
            for (double& v : lin) {
                // The clamp has to come before the luminance, since a component outside the range
                // would otherwise shift the gain of the other two.
                v = std::clamp(v, 0.0, 10.0); // display light: none below black, peak at most
            }
            const double y =
                toXyz.m[1][0] * lin[0] + toXyz.m[1][1] * lin[1] + toXyz.m[1][2] * lin[2];
            for (int ch = 0; ch < 3; ++ch) {
                const double want = std::min(1.0, hlgOetf(lin[ch] * hlgInverseOotfGain(y)));
                EXPECT_NEAR(out[3 * px + ch], want, 2e-6) << "space " << space << " px " << px;
                // What a per-component curve would give, each component taken as its own
                // luminance. For the neutral pixel 2, 2, 2 both ways agree.
                const double asNeutral = std::min(1.0, encodeCurve(kGammaHybridLogGamma, lin[ch]));
                unlikeNeutrals = unlikeNeutrals || std::abs(want - asNeutral) > 0.01;
            }
        }
        // Guards the test itself: without a sample where the two ways differ by more than 0.01, a
        // per-component pipeline could pass unnoticed.
        EXPECT_TRUE(unlikeNeutrals) << space;
    }
}
