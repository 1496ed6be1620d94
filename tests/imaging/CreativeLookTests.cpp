// IPP2's creative stage: the ASC CDL against its formula, the .cube reader's
// subset and its errors, tetrahedral interpolation, and the stage's place
// in the pipeline.
#include "r3dimaging/Cdl.h"
#include "r3dimaging/ColorSpaces.h"
#include "r3dimaging/CubeLut.h"
#include "r3dimaging/Matrix3.h"
#include "r3dimaging/Pipeline.h"
#include "r3dimaging/TransferCurves.h"

#include <R3DSDK.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace r3dimaging;
using namespace std::string_literals;

namespace {

// One step of a 16-bit code on the 0 to 1 scale, about 0.0000153; the tolerances of the CDL and
// pipeline tests are given in it.
constexpr double kCode = 1.0 / 65535.0;

// The constant stands first in std::max, so a NaN, which compares false, gives 0.0 and not NaN.
double clamp01(double v)
{
    return std::min(1.0, std::max(0.0, v));
}

// The ASC's v1.2 formula, in double precision, written from its definition.
std::vector<double> ascCdl(const Cdl& cdl, const std::vector<float>& rgb)
{
    // The input must hold whole RGB triples, since the loop reads three values from each p without
    // checking the end.
    std::vector<double> out(rgb.size());
    for (std::size_t p = 0; p < rgb.size(); p += 3) {
        double v[3];
        for (int c = 0; c < 3; ++c) {
            // The clamp comes before the power, so pow never sees a negative base. With slope 2,
            // offset -1 and power 4, an input of 0.62 gives 0.24 and then about 0.0033, while 0.33
            // gives -0.34 and so 0. A power of 0 gives 1 for every base.
            v[c] = std::pow(clamp01(rgb[p + c] * double(cdl.slope[c]) + cdl.offset[c]),
                            double(cdl.power[c]));
        }
        // Luma is taken from the values after the power, with the Rec.709 weights. They add up to
        // 1, so a neutral pixel has its own value as luma and no saturation changes it.
        const double luma = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
        for (int c = 0; c < 3; ++c) {
            // Saturation 0 puts luma in all three channels and 1 leaves them as they are. Above 1
            // a channel can leave 0 to 1, hence the second clamp.
            out[p + c] = clamp01(luma + cdl.saturation * (v[c] - luma));
        }
    }
    return out;
}

Cdl makeCdl(std::array<float, 3> slope, std::array<float, 3> offset, std::array<float, 3> power,
            float saturation)
{
    Cdl cdl;
    cdl.slope = slope;
    cdl.offset = offset;
    cdl.power = power;
    cdl.saturation = saturation;
    return cdl;
}

// Log3G10/RWG values as a decode meets them: shadows to highlights, neutral
// and coloured, and a few outside [0, 1] to show the clamps.
std::vector<float> logSamples()
{
    // The loops give 7 x 3 x 3 = 63 pixels, interleaved as applyCdl and ascCdl take them.
    std::vector<float> v;
    for (float r : {-0.05f, 0.0f, 0.09f, 0.33f, 0.62f, 0.97f, 1.2f}) {
        for (float g : {0.1f, 0.33f, 0.7f}) {
            for (float b : {0.05f, 0.4f, 0.9f}) {
                v.insert(v.end(), {r, g, b});
            }
        }
    }
    return v;
}

// Builds the text of a .cube file from head, the size line and size^3 entries. The size must be at
// least 2, because the lattice positions divide by size - 1. A plain function pointer is taken, so
// a lambda passed here can't capture.
std::string cube(int size, const std::string& head, double (*f)(int channel, double x))
{
    std::ostringstream text;
    // Nine significant digits are enough to bring any float back unchanged from its decimal text.
    text.precision(9);
    text << head << "LUT_3D_SIZE " << size << "\n";
    // Blue is the outer loop and red the inner one, because the format lists its entries with red
    // changing fastest.
    for (int b = 0; b < size; ++b) {
        for (int g = 0; g < size; ++g) {
            for (int r = 0; r < size; ++r) {
                const double x[3] = {r / double(size - 1), g / double(size - 1),
                                     b / double(size - 1)};
                // Red's entry depends on all three inputs, through weights that add up to 1, and
                // green's on green alone. Blue's is made from the product of blue and red, so it
                // isn't affine even when f is.
                text << f(0, x[0] * 0.5 + x[1] * 0.3 + x[2] * 0.2) << ' ' << f(1, x[1]) << ' '
                     << f(2, x[2] * x[0]) << "\n";
            }
        }
    }
    return text.str();
}

} // namespace

TEST(Cdl, MatchesTheAscFormulaWithinAFractionOfACode)
{
    // The fourth case goes to the limits: a slope of 0, offsets of -1 and 1, a power of 0 and no
    // saturation. The fifth changes saturation alone, far enough to reach the final clamp.
    const Cdl cases[] = {
        makeCdl({1.2f, 1.0f, 0.85f}, {0.02f, 0.0f, -0.03f}, {1.0f, 1.0f, 1.0f}, 1.0f),
        makeCdl({1.0f, 1.0f, 1.0f}, {0, 0, 0}, {0.8f, 1.1f, 1.6f}, 1.0f),
        makeCdl({1.1f, 0.95f, 0.9f}, {0.01f, -0.01f, 0.0f}, {0.9f, 1.0f, 1.2f}, 1.3f),
        makeCdl({2.0f, 0.0f, 0.5f}, {-1.0f, 1.0f, 0.25f}, {4.0f, 0.0f, 2.5f}, 0.0f),
        makeCdl({1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 4.0f),
    };
    const std::vector<float> in = logSamples();
    for (const Cdl& cdl : cases) {
        std::vector<float> ours = in;
        applyCdl(cdl, ours.data(), ours.size() / 3);
        const std::vector<double> reference = ascCdl(cdl, in);
        for (std::size_t i = 0; i < in.size(); ++i) {
            // A twentieth of a code is about 7.6e-7, which leaves room for float rounding but not
            // for a different formula.
            ASSERT_NEAR(ours[i], reference[i], 0.05 * kCode) << "sample " << i / 3;
        }
    }
}

TEST(Cdl, IdentityIsKnownAndNaNComesOutAsBlack)
{
    EXPECT_TRUE(Cdl().isIdentity());
    EXPECT_FALSE(makeCdl({1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 0.99f).isIdentity());
    EXPECT_FALSE(makeCdl({1, 1, 1}, {0, 0, 0.001f}, {1, 1, 1}, 1).isIdentity());
    EXPECT_FALSE(makeCdl({1, std::nanf(""), 1}, {0, 0, 0}, {1, 1, 1}, 1).isFinite());

    // Green is checked too, because luma mixes the channels: a NaN left in red until the
    // saturation step would spread to all three.
    float px[3] = {std::nanf(""), 0.5f, 0.5f};
    applyCdl(makeCdl({1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 1.0f), px, 1);
    EXPECT_EQ(px[0], 0.0f);
    EXPECT_FLOAT_EQ(px[1], 0.5f);
}

TEST(CubeLut, ReadsTheSubsetRedFastest)
{
    // One text gathers the forms the reader must take: a UTF-8 byte order mark, a CRLF line end, a
    // blank line, comments after values, numbers such as +1 and 1e0, and a last line without a
    // newline.
    const auto read = CubeLut::parse("\xEF\xBB\xBF# a comment\n"
                                     "TITLE \"Warm show look\"\r\n"
                                     "\n"
                                     "DOMAIN_MIN 0 0 0 # the default\n"
                                     "DOMAIN_MAX 1 1 2\n"
                                     "LUT_3D_SIZE 2\n"
                                     "0 0 0\n1 0 0\n0 1 0\n1 1 0\n"
                                     "0 0 1\n1 0 1\n0 1 1\n+1 1 1e0\n"
                                     "# trailing comment");
    ASSERT_TRUE(read.lut) << read.error;
    const CubeLut& lut = *read.lut;
    EXPECT_EQ(lut.size(), 2);
    EXPECT_EQ(lut.title(), "Warm show look");
    EXPECT_EQ(lut.domainMax()[2], 2.0f);
    // The second entry in the text, 1 0 0, must be found at red index 1; swapped red and blue
    // indices would fail here.
    EXPECT_EQ(lut.entry(1, 0, 0), (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(lut.entry(0, 1, 0), (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(lut.entry(0, 0, 1), (std::array<float, 3>{0, 0, 1}));

    // The domain is mapped onto the lattice: blue 2 is its top.
    float px[3] = {0.25f, 0.5f, 1.0f};
    lut.apply(px, 1);
    EXPECT_FLOAT_EQ(px[0], 0.25f);
    EXPECT_FLOAT_EQ(px[1], 0.5f);
    // Blue's domain runs from 0 to 2, so 1.0 lies halfway up the lattice, and this identity table
    // gives 0.5 there.
    EXPECT_FLOAT_EQ(px[2], 0.5f);
}

TEST(CubeLut, RefusesWhatIsNotACreative3DLutNamingTheLine)
{
    // Each entry takes six bytes with its newline, so substr(0, 30) below keeps exactly five whole
    // entries.
    const std::string entries8 = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    const struct
    {
        // A std::string and not a char pointer, since the last case holds a NUL byte; its s suffix
        // keeps the bytes after it.
        std::string text;
        // A fragment to be found in the message, so a case may give just its beginning or its end.
        std::string error;
    } cases[] = {
        {"", "no LUT_3D_SIZE"},
        {"LUT_1D_SIZE 1024\n", "line 1: LUT_1D_SIZE: a 1D LUT"},
        {"LUT_3D_SIZE 1\n0 0 0\n", "line 1: LUT_3D_SIZE must be a whole number from 2 to 256"},
        {"LUT_3D_SIZE 257\n", "line 1: LUT_3D_SIZE must be"},
        {"LUT_3D_SIZE 2.5\n", "line 1: LUT_3D_SIZE must be"},
        {"LUT_3D_SIZE 2 2\n", "line 1: LUT_3D_SIZE must be"},
        {"LUT_3D_SIZE 2\nLUT_3D_SIZE 2\n", "line 2: a second LUT_3D_SIZE"},
        {"0 0 0\n", "line 1: an entry before LUT_3D_SIZE"},
        {"LUT_3D_SIZE 2\n" + entries8.substr(0, 30), "the file ends after 5 of the 8 entries"},
        {"LUT_3D_SIZE 2\n" + entries8 + "1 1 1\n", "line 10: more entries than LUT_3D_SIZE 2"},
        {"LUT_3D_SIZE 2\n0 0\n", "line 2: an entry needs three numbers"},
        {"LUT_3D_SIZE 2\n0 0 0 0\n", "line 2: an entry needs three numbers"},
        {"LUT_3D_SIZE 2\n0 nan 0\n", "line 2: an entry: 'nan' is not a finite number"},
        {"LUT_3D_SIZE 2\n0 1e999 0\n", "'1e999' is not a finite number"},
        {"LUT_3D_SIZE 2\n0,5 0 0\n", "'0,5' is not a finite number"},
        {"LUT_3D_SIZE 2\n0 0 0\nDOMAIN_MIN 0 0 0\n", "line 3: DOMAIN_MIN after the first entry"},
        {"DOMAIN_MAX 1 0 1\nLUT_3D_SIZE 2\n" + entries8, "DOMAIN_MAX must be above DOMAIN_MIN"},
        {"DOMAIN_MIN 0 0\n", "line 1: DOMAIN_MIN needs three numbers"},
        {"LUT_3D_INPUT_RANGE 0 1\n", "line 1: unknown keyword 'LUT_3D_INPUT_RANGE'"},
        {"TITLE \"a\"\nTITLE \"b\"\n", "line 2: a second TITLE"},
        // Sized by the file, not by its word: 256^3 entries need far more.
        {"LUT_3D_SIZE 256\n0 0 0\n", "line 1: LUT_3D_SIZE 256 needs 16777216 entries, more than"},
        {"LUT_3D_SIZE 2\n" + std::string(1500, ' ') + "0 0 0\n", "line 2: longer than 1024 bytes"},
        {"LUT_3D_SIZE 2\n0 0\0 0\n"s, "line 2: an entry: '0\0'"s},
    };
    // A trailing comment makes each file large enough for the entries it
    // says it has, so that the line at fault is found.
    const std::string padding = "\n#" + std::string(64, '-') + "\n";
    for (const auto& c : cases) {
        // The padding goes after the text, so the line numbers in the expected messages don't
        // move. Its 67 bytes are still far too few for the 256 case.
        const auto read = CubeLut::parse(c.text + padding);
        EXPECT_FALSE(read.lut) << c.text;
        EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
    }
}

TEST(CubeLut, FileErrorsNameTheFile)
{
    const auto missing = CubeLut::readFile("/nonexistent/look.cube");
    EXPECT_FALSE(missing.lut);
    EXPECT_EQ(missing.error, "/nonexistent/look.cube: no such file");
    // A directory exists but can't be read as a LUT, so it has to give a different message from a
    // missing path.
    const auto folder = CubeLut::readFile("/tmp");
    EXPECT_EQ(folder.error, "/tmp: not a regular file");
}

TEST(CubeLut, TetrahedralInterpolationIsExactOnLatticePointsAndAffineTables)
{
    // An affine table is reproduced everywhere inside the domain, whichever
    // tetrahedron a point falls in; on the lattice any table is.
    const auto affine =
        CubeLut::parse(cube(5, "", [](int c, double x) { return 0.1 + (c + 1) * 0.3 * x; }));
    ASSERT_TRUE(affine.lut) << affine.error;
    // Squares aren't affine, so this table is compared on lattice points alone, in the second
    // loop.
    const auto curved = CubeLut::parse(cube(5, "", [](int, double x) { return x * x; }));
    ASSERT_TRUE(curved.lut) << curved.error;
    // The lattice step is 0.25, so the values fall both on cell borders and inside cells, with the
    // fractions in differing orders of size. 1.0 is the last lattice point, which has no cell
    // above it.
    for (float r : {0.0f, 0.13f, 0.5f, 0.61f, 0.99f, 1.0f}) {
        for (float g : {0.0f, 0.27f, 0.74f, 1.0f}) {
            for (float b : {0.0f, 0.05f, 0.5f, 0.88f}) {
                float px[3] = {r, g, b};
                affine.lut->apply(px, 1);
                // Red and green are checked but not blue, whose entries hold the product of red
                // and blue.
                EXPECT_NEAR(px[0], 0.1 + 0.3 * (r * 0.5 + g * 0.3 + b * 0.2), 1e-6);
                EXPECT_NEAR(px[1], 0.1 + 0.6 * g, 1e-6);
            }
        }
    }
    // Quarters are exact in float, so each point lies right on the lattice: i = 1 gives (0.25,
    // 0.75, 0.25), which is entry (1, 3, 1).
    for (int i = 0; i < 5; ++i) {
        const float x = i / 4.0f;
        float px[3] = {x, 1.0f - x, x};
        curved.lut->apply(px, 1);
        const auto e = curved.lut->entry(i, 4 - i, i);
        EXPECT_FLOAT_EQ(px[0], e[0]);
        EXPECT_FLOAT_EQ(px[2], e[2]);
    }
    // Outside the domain the edge holds; a NaN is its minimum.
    float outside[6] = {-0.5f, 7.0f, std::nanf(""), 0, 1, 0};
    affine.lut->apply(outside, 2);
    float edge[6] = {0, 1, 0, 0, 1, 0};
    affine.lut->apply(edge, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(outside[i], edge[i]);
    }
}

namespace {

// makeCreative passes the same four numbers again as the decode's settings, so the recorded and
// the requested look agree.
const RecordedLook kRecorded{800, 5600.0f, 0.0f, 0.0f};

Pipeline makeCreative(int colorSpace, int curve, const CreativeLook& creative,
                      Output output = Output::Encoded, const OutputRendering& rendering = {})
{
    return Pipeline(kRecorded, 800, 5600.0f, 0.0f, 0.0f, colorSpace, curve, output, rendering, {},
                    creative);
}

std::vector<float> linearSamples()
{
    std::vector<float> v;
    for (float r : {0.0f, 0.002f, 0.05f, 0.18f, 0.9f, 4.0f, 15.0f}) {
        for (float g : {0.01f, 0.18f, 1.0f}) {
            for (float b : {0.0f, 0.3f, 6.0f}) {
                v.insert(v.end(), {r, g, b});
            }
        }
    }
    return v;
}

} // namespace

TEST(CreativeStage, CdlActsOnLog3G10InRedWideGamut)
{
    CreativeLook creative;
    creative.cdl = makeCdl({1.15f, 1.0f, 0.85f}, {0.02f, 0.0f, -0.02f}, {0.95f, 1.0f, 1.1f}, 1.2f);
    const std::vector<float> linear = linearSamples();
    std::vector<float> log(linear.size());
    for (std::size_t i = 0; i < linear.size(); ++i) {
        // The CDL works on log values, so the reference needs its input encoded first; linear 0.18
        // becomes about 0.3333.
        log[i] = float(encodeCurve(kGammaLog3G10, linear[i]));
    }
    const std::vector<double> graded = ascCdl(creative.cdl, log);

    // On REDWideGamutRGB/Log3G10 the output is the CDL's own.
    const Pipeline onLog =
        makeCreative(R3DSDK::ImageColorREDWideGamutRGB, R3DSDK::ImageGammaLog3G10, creative);
    ASSERT_TRUE(onLog.valid());
    std::vector<float> out = linear;
    onLog.apply(out.data(), out.size() / 3);
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_NEAR(out[i], graded[i], kCode) << "sample " << i / 3;
    }

    // On Rec.709/BT1886 the output transform follows, from linear light.
    const Pipeline onDisplay = makeCreative(R3DSDK::ImageColorRec709, R3DSDK::ImageGammaBT1886,
                                            creative, Output::Encoded, {0, 3, 0});
    ASSERT_TRUE(onDisplay.valid());
    // apply works in place, so the first pipeline's result has to be replaced by the linear input.
    out = linear;
    onDisplay.apply(out.data(), out.size() / 3);
    const Matrix3 toRec709 = rgbToRgb(redWideGamutRgb(), *chromaticitiesOf(1));
    for (std::size_t p = 0; p < out.size(); p += 3) {
        Vector3 lin;
        for (int c = 0; c < 3; ++c) {
            // The matrix holds for linear light only, so the graded log values are decoded before
            // it.
            lin[c] = decodeCurve(kGammaLog3G10, graded[p + c]);
        }
        const Vector3 rec709 = multiply(toRec709, lin);
        for (int c = 0; c < 3; ++c) {
            // Saturated wide-gamut colours can come out of the matrix negative or above 1, and the
            // expected value is clamped to match the encoded output.
            ASSERT_NEAR(out[p + c], clamp01(encodeCurve(R3DSDK::ImageGammaBT1886, rec709[c])),
                        kCode)
                << "sample " << p / 3;
        }
    }
}

TEST(CreativeStage, AnEmptyStageChangesNoBitAndABadCdlIsRefused)
{
    const std::vector<float> linear = linearSamples();
    const Pipeline plain = makeCreative(R3DSDK::ImageColorRec709, R3DSDK::ImageGammaBT1886, {});
    CreativeLook identity;
    identity.cdl = Cdl();
    const Pipeline withIdentity =
        makeCreative(R3DSDK::ImageColorRec709, R3DSDK::ImageGammaBT1886, identity);
    std::vector<float> a = linear, b = linear;
    plain.apply(a.data(), a.size() / 3);
    withIdentity.apply(b.data(), b.size() / 3);
    // Exact equality, not a tolerance: a trip to log and back for an identity CDL could already
    // change the last bits.
    EXPECT_EQ(a, b);

    CreativeLook bad;
    // The bad value shows through valid(), which callers must ask before they use the pipeline.
    bad.cdl.power[1] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(makeCreative(R3DSDK::ImageColorRec709, R3DSDK::ImageGammaBT1886, bad).valid());
}

TEST(CreativeStage, TheLutFollowsTheCdl)
{
    // A LUT that halves every value: the CDL's lift of 0.1 must come first.
    std::ostringstream text;
    text << "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) {
        // Bit 0 of i is red, bit 1 green and bit 2 blue, which gives the red-fastest order: i = 3
        // writes 0.5 0.5 0.
        text << 0.5 * (i & 1) << ' ' << 0.5 * ((i >> 1) & 1) << ' ' << 0.5 * ((i >> 2) & 1) << "\n";
    }
    const auto halving = CubeLut::parse(text.str());
    ASSERT_TRUE(halving.lut) << halving.error;
    CreativeLook creative;
    creative.cdl = makeCdl({1, 1, 1}, {0.1f, 0.1f, 0.1f}, {1, 1, 1}, 1);
    // The look holds a plain pointer; halving keeps ownership and outlives the use of p.
    creative.lut = halving.lut.get();
    const Pipeline p =
        makeCreative(R3DSDK::ImageColorREDWideGamutRGB, R3DSDK::ImageGammaLog3G10, creative);
    std::vector<float> px = {0.18f, 0.18f, 0.18f};
    p.apply(px.data(), 1);
    // 0.18 encodes to about 0.3333, the lift makes 0.4333 and the LUT 0.2167. In the other order
    // it would be 0.1667 + 0.1 = 0.2667, thousands of codes away.
    EXPECT_NEAR(px[0], 0.5 * (encodeCurve(kGammaLog3G10, 0.18) + 0.1), kCode);
}
