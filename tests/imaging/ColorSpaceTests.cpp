/*
 * Checks the primaries of each colour space and the matrices built from them. chromaticitiesOf
 * maps an id to white and primaries, rgbToXyz turns these into a matrix, and rgbToRgb joins two
 * spaces, adapting the white where they differ. The tests start with the table's exact values, go
 * on to inversion and white adaptation, and end with whole conversions of greys and saturated
 * colours.
 */
#include "r3dimaging/ColorSpaces.h"
#include "r3dimaging/Matrix3.h"

#include <R3DSDK.h>

#include <gtest/gtest.h>

using namespace r3dimaging;

namespace {

// Ids listed here must have primaries, because the grey test dereferences the result of
// chromaticitiesOf without a check. Camera RGB is absent for that reason.
const int kTargets[] = {R3DSDK::ImageColorRec709,
                        R3DSDK::ImageColorREDspace,
                        R3DSDK::ImageColorREDcolor,
                        R3DSDK::ImageColorSRGB,
                        R3DSDK::ImageColorAdobe1998,
                        R3DSDK::ImageColorREDcolor2,
                        R3DSDK::ImageColorREDcolor3,
                        R3DSDK::ImageColorDRAGONcolor,
                        R3DSDK::ImageColorREDcolor4,
                        R3DSDK::ImageColorDRAGONcolor2,
                        R3DSDK::ImageColorRec2020,
                        R3DSDK::ImageColorREDWideGamutRGB,
                        R3DSDK::ImageColorDCIP3,
                        R3DSDK::ImageColorProPhotoRGB,
                        kColorDciP3D65,
                        kAcesAp0Id};

void expectNear(const Vector3& got, const Vector3& want, double tol, const std::string& what)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got[i], want[i], tol) << what << " channel " << i;
    }
}

} // namespace

// The host is told these exact single-precision values, so the pictures must
// be made with exactly them too.
TEST(ColorSpaces, PrimariesAreTheDocumentedSinglePrecisionValues)
{
    struct Row
    {
        // The values stand in the order white, red, green, blue, each as x then y; the got array
        // below must follow the same order.
        int id;
        float v[8];
    };
    const Row rows[] = {
        {kAcesAp0Id, {0.32168f, 0.33767f, 0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f}},
        {R3DSDK::ImageColorRec709, {0.3127f, 0.329f, 0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f}},
        {R3DSDK::ImageColorREDspace, {0.3127f, 0.329f, 0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f}},
        {R3DSDK::ImageColorSRGB, {0.3127f, 0.329f, 0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f}},
        {R3DSDK::ImageColorAdobe1998, {0.3127f, 0.329f, 0.64f, 0.33f, 0.21f, 0.71f, 0.15f, 0.06f}},
        {R3DSDK::ImageColorRec2020,
         {0.3127f, 0.329f, 0.708f, 0.292f, 0.17f, 0.797f, 0.131f, 0.046f}},
        {R3DSDK::ImageColorREDcolor,
         {0.3216833f, 0.33767346f, 0.699747f, 0.32904693f, 0.30426404f, 0.62364113f, 0.13491397f,
          0.03471744f}},
        {R3DSDK::ImageColorREDcolor2,
         {0.3216833f, 0.33767346f, 0.8786825f, 0.32496402f, 0.30088872f, 0.67905474f, 0.095398694f,
          -0.029379327f}},
        {R3DSDK::ImageColorREDcolor3,
         {0.3216832f, 0.3376736f, 0.70118105f, 0.32901415f, 0.3006003f, 0.68378884f, 0.10815445f,
          -0.008688176f}},
        {R3DSDK::ImageColorREDcolor4,
         {0.3216833f, 0.33767346f, 0.7011806f, 0.3290137f, 0.3006004f, 0.68378884f, 0.14533195f,
          0.051616803f}},
        {R3DSDK::ImageColorDRAGONcolor,
         {0.3216832f, 0.3376733f, 0.75304425f, 0.32783058f, 0.29957023f, 0.7006993f, 0.079642065f,
          -0.05493795f}},
        {R3DSDK::ImageColorDRAGONcolor2,
         {0.3216832f, 0.3376736f, 0.7530445f, 0.32783103f, 0.2995705f, 0.7006994f, 0.14501159f,
          0.051097125f}},
        {R3DSDK::ImageColorREDWideGamutRGB,
         {0.3127f, 0.3290f, 0.780308f, 0.304253f, 0.121595f, 1.493994f, 0.095612f, -0.084589f}},
        // SMPTE RP 431-2 on its own white and on D65; ROMM RGB (ISO 22028-2) on D50.
        {R3DSDK::ImageColorDCIP3, {0.314f, 0.351f, 0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f}},
        {kColorDciP3D65, {0.3127f, 0.329f, 0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f}},
        {R3DSDK::ImageColorProPhotoRGB,
         {0.3457f, 0.3585f, 0.7347f, 0.2653f, 0.1596f, 0.8404f, 0.0366f, 0.0001f}},
    };
    for (const Row& row : rows) {
        const Chromaticities* c = chromaticitiesOf(row.id);
        // Must be fatal, as the pointer is dereferenced on the next line.
        ASSERT_NE(c, nullptr) << row.id;
        const double got[8] = {c->wx, c->wy, c->rx, c->ry, c->gx, c->gy, c->bx, c->by};
        for (int i = 0; i < 8; ++i) {
            // Rounding to float before an exact comparison accepts a table held in double as well
            // as one held in float, but not a value that differs in its last single-precision
            // digit.
            EXPECT_EQ(float(got[i]), row.v[i]) << "space " << row.id << " value " << i;
        }
    }
    // Compares addresses: both ways of asking for AP0 must lead to the same object, so the two
    // cannot drift apart.
    EXPECT_EQ(&acesAp0(), chromaticitiesOf(kAcesAp0Id));
}

TEST(ColorSpaces, CameraRgbAndUnknownValuesHaveNoPrimaries)
{
    EXPECT_EQ(chromaticitiesOf(R3DSDK::ImageColorCameraRGB), nullptr);
    EXPECT_TRUE(isKnownColorSpace(R3DSDK::ImageColorCameraRGB));
    // Numbers that belong to no space must give null and must not fall back to some default space.
    for (int v : {7, 10, 14, 19, 99, -2}) {
        EXPECT_EQ(chromaticitiesOf(v), nullptr) << v;
        EXPECT_FALSE(isKnownColorSpace(v)) << v;
    }
    EXPECT_FALSE(isKnownColorSpace(kAcesAp0Id)); // AP0 is a pixel type's, not a setting
}

TEST(ColorSpaces, Rec709ToXyzIsTheBt709Matrix)
{
    const Matrix3 m = rgbToXyz(*chromaticitiesOf(R3DSDK::ImageColorRec709));
    // As ITU-R BT.709 prints it, to four decimals.
    const double bt709[3][3] = {
        {0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Rounding to four decimals accounts for up to 0.5e-4 of difference, so the limit lies
            // just above that. The computed 0.41239, for example, is 0.00001 away from the printed
            // 0.4124.
            EXPECT_NEAR(m.m[i][j], bt709[i][j], 0.6e-4) << i << "," << j;
        }
    }
}

TEST(ColorSpaces, InverseUndoesAMatrix)
{
    const Matrix3 m = rgbToXyz(redWideGamutRgb());
    const Matrix3 p = multiply(m, invert(m));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(p.m[i][j], i == j ? 1.0 : 0.0, 1e-12);
        }
    }
    // The second row is twice the first, so the determinant is 0 and no inverse exists. invert
    // must then give 0 in this element, not an infinity or NaN from dividing by the determinant.
    const Matrix3 singular{{{1, 2, 3}, {2, 4, 6}, {0, 1, 0}}};
    EXPECT_EQ(invert(singular).m[0][0], 0.0);
}

TEST(ColorSpaces, BradfordCarriesOneWhiteOntoTheOther)
{
    const Chromaticities& aces = acesAp0();
    const Matrix3 adapt = bradford(0.3127, 0.3290, aces.wx, aces.wy);
    // The source white, sent through the matrix, must land on the target white. Swapping the two
    // pairs of arguments to bradford would adapt in the wrong direction.
    expectNear(multiply(adapt, xyToXyz(0.3127, 0.3290)), xyToXyz(aces.wx, aces.wy), 1e-12,
               "D65 -> ACES white");
}

// Camera RGB is REDWideGamutRGB with a D65 white, most targets are not: a
// grey ramp stays grey only if the whites are adapted exactly once.
TEST(ColorSpaces, CameraNeutralsStayNeutralInEveryTarget)
{
    for (int id : kTargets) {
        const Matrix3 m = rgbToRgb(redWideGamutRgb(), *chromaticitiesOf(id));
        // The greys run from deep shadow to far above 1, since scene-linear values have no upper
        // limit at 1 and the conversion must not clip them.
        for (double v : {0.01, 0.18, 1.0, 12.0}) {
            // The limit grows with the value: about 1.1e-11 for 0.01 and 1.2e-8 for 12.
            expectNear(multiply(m, Vector3{v, v, v}), {v, v, v}, 1e-9 * v + 1e-12,
                       "space " + std::to_string(id) + " grey " + std::to_string(v));
        }
    }
}

TEST(ColorSpaces, SaturatedColoursConvertThroughXyz)
{
    // RWG red in Rec.709 is far outside it; its luminance (Y) survives, since
    // both spaces share the D65 white and no adaptation is made.
    const Matrix3 m = rgbToRgb(redWideGamutRgb(), *chromaticitiesOf(R3DSDK::ImageColorRec709));
    const Vector3 red709 = multiply(m, Vector3{1, 0, 0});
    // More than full red together with negative green shows that the matrix leaves out-of-gamut
    // results unclipped; the luminance check below needs them whole.
    EXPECT_GT(red709[0], 1.0);
    EXPECT_LT(red709[1], 0.0);
    // Row 1 of an RGB to XYZ matrix holds the luminance weights, and column 0 is red, so this is
    // the Y of pure RWG red.
    const double yRwg = rgbToXyz(redWideGamutRgb()).m[1][0];
    const Matrix3 to709 = rgbToXyz(*chromaticitiesOf(R3DSDK::ImageColorRec709));
    EXPECT_NEAR(multiply(to709, red709)[1], yRwg, 1e-12);
    // The round trip through another space returns the colour.
    const Matrix3 back =
        rgbToRgb(*chromaticitiesOf(R3DSDK::ImageColorREDcolor4), redWideGamutRgb());
    // This matrix is applied first and back second. REDcolor4 has a different white from RWG, so
    // the round trip also shows that the two white adaptations cancel.
    const Matrix3 there =
        rgbToRgb(redWideGamutRgb(), *chromaticitiesOf(R3DSDK::ImageColorREDcolor4));
    expectNear(multiply(back, multiply(there, Vector3{0.3, 0.1, 0.05})), {0.3, 0.1, 0.05}, 1e-12,
               "REDcolor4 round trip");
}
