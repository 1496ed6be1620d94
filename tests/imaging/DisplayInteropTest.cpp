// The stand-in's display encodings against OpenColorIO's built-in display
// transforms, a colour library we did not write: CIE XYZ (D65) values go
// through the pipeline as the camera's RGB would (REDWideGamutRGB has the
// D65 white, so no adaptation comes between) to the output's primaries and
// curve, and through OpenColorIO's transform of the same name (through its
// Python bindings, ocio_display.py). Run by make test-interop, which
// installs them, not by ctest.
#include "OcioScripts.h"

#include "r3dimaging/ColorSpaces.h"
#include "r3dimaging/Matrix3.h"
#include "r3dimaging/Pipeline.h"
#include "r3dimaging/TransferCurves.h"

#include <R3DSDK.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace r3dimaging;

namespace {

// Our curve tables stay within a tenth of a 16-bit code (1.5e-6) of the
// exact curves, and single-precision matrices add a few 1e-7; OpenColorIO's
// CPU processor works in single precision too (its results here are within
// 5e-7 of ours). Two millionths of the code range, an eighth of a 16-bit
// code, holds both; a wrong primary, white point, constant or luminance
// weighting is tens to hundreds of codes out.
constexpr double kTolerance = 2e-6;

struct Display
{
    const char* builtin;
    int colorSpace, gammaCurve;
    double peak; // the brightest Y sampled, in units of diffuse white
};

// Neutrals and colours halfway from white to each Rec.709 primary and
// secondary, which lie inside all three displays' gamuts, from deep shadow
// to near each display's white: only what the display can show, every
// component of the output at most its white (beyond it a display clips, and
// where it clips before HLG's inverse OOTF is a choice, not the standard's).
std::vector<float> xyzSamples(const Display& d)
{
    const double white[2] = {0.3127, 0.3290};
    const double hues[][2] = {{0.64, 0.33},     {0.30, 0.60},     {0.15, 0.06},
                              {0.3209, 0.5342}, {0.2247, 0.3287}, {0.3209, 0.1542}};
    std::vector<double> chromaticities(white, white + 2);
    for (const auto& h : hues) {
        chromaticities.push_back((white[0] + h[0]) / 2);
        chromaticities.push_back((white[1] + h[1]) / 2);
    }
    const Matrix3 toOutput = invert(rgbToXyz(*chromaticitiesOf(d.colorSpace)));
    const double displayWhite = curveWhite(d.gammaCurve);
    std::vector<float> xyz;
    for (double level : {0.0005, 0.004, 0.02, 0.09, 0.18, 0.35, 0.6, 0.8, 1.0}) {
        const double y = level * d.peak;
        for (std::size_t i = 0; i < chromaticities.size(); i += 2) {
            Vector3 v = xyToXyz(chromaticities[i], chromaticities[i + 1]);
            for (double& c : v) {
                c *= y;
            }
            const Vector3 rgb = multiply(toOutput, v);
            if (*std::max_element(rgb.begin(), rgb.end()) > 0.98 * displayWhite)
                continue;
            for (double c : v) {
                xyz.push_back(float(c));
            }
        }
    }
    return xyz;
}

} // namespace

TEST(DisplayInterop, CurvesAndPrimariesMatchOpenColorIOsBuiltins)
{
    ASSERT_EQ(::access(ocio_interop::kSystemPython, X_OK), 0) << "the system python3 is missing";
    const Display displays[] = {
        {"DISPLAY - CIE-XYZ-D65_to_REC.2100-HLG-1000nit", R3DSDK::ImageColorRec2020,
         kGammaHybridLogGamma, 9.5},
        {"DISPLAY - CIE-XYZ-D65_to_G2.2-REC.709", R3DSDK::ImageColorRec709, kGamma2_2, 1.0},
        {"DISPLAY - CIE-XYZ-D65_to_G2.6-P3-D65", kColorDciP3D65, kGamma2_6, 1.0},
        // Already checked against its published checkpoints; here as a
        // witness that the road through OpenColorIO agrees where we know it must.
        {"DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709", R3DSDK::ImageColorRec709,
         R3DSDK::ImageGammaBT1886, 1.0},
    };
    const ocio_interop::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const Matrix3 xyzToCamera = invert(rgbToXyz(redWideGamutRgb()));
    for (const Display& d : displays) {
        SCOPED_TRACE(d.builtin);
        const std::vector<float> xyz = xyzSamples(d);
        ASSERT_GT(xyz.size(), 3u * 40);
        const std::string in = dir.path() + "/xyz.f32", out = dir.path() + "/codes.f32";
        ASSERT_TRUE(ocio_interop::writeFloats(in, xyz));
        const std::string command = std::string(ocio_interop::kSystemPython) + " '" +
                                    OCIO_DISPLAY_SCRIPT + "' '" + d.builtin + "' '" + in + "' '" +
                                    out + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::vector<float> theirs = ocio_interop::readFloats(out, xyz.size());
        ASSERT_EQ(theirs.size(), xyz.size());

        std::vector<float> ours;
        for (std::size_t i = 0; i < xyz.size(); i += 3) {
            const Vector3 camera = multiply(xyzToCamera, Vector3{xyz[i], xyz[i + 1], xyz[i + 2]});
            for (double c : camera) {
                ours.push_back(float(c));
            }
        }
        // The recorded look asked for again: no gain, no white balance.
        const Pipeline pipeline({800, 5600.0f, 0.0f, 0.0f}, 800, 5600.0f, 0.0f, 0.0f, d.colorSpace,
                                d.gammaCurve, Output::Encoded);
        ASSERT_TRUE(pipeline.valid());
        pipeline.apply(ours.data(), ours.size() / 3);

        double worst = 0;
        std::size_t worstAt = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const double err = std::abs(double(ours[i]) - double(theirs[i]));
            if (err > worst) {
                worst = err;
                worstAt = i;
            }
        }
        EXPECT_LT(worst, kTolerance)
            << "worst at XYZ " << xyz[worstAt / 3 * 3] << ", " << xyz[worstAt / 3 * 3 + 1] << ", "
            << xyz[worstAt / 3 * 3 + 2] << ": ours " << ours[worstAt] << ", OpenColorIO's "
            << theirs[worstAt];
        std::printf("%-48s worst %.3g (%.3f 16-bit codes)\n", d.builtin, worst, worst * 65535);
    }
}
