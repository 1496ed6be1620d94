// IPP2's creative stage against OpenColorIO, a colour library we did not
// write: the same .cube through its FileTransform with tetrahedral
// interpolation, and the same CDL through its CDLTransform in the ASC's
// clamped style, on the Log3G10 encodings of the same REDWideGamutRGB
// samples that our pipeline develops (through its Python bindings,
// ocio_look.py); and the ASC CDL file the clip writer puts beside a clip
// through OpenColorIO's reader of such files. Run by make test-interop,
// which installs them, not by ctest.
#include "OcioScripts.h"

#include "r3dimaging/CubeLut.h"
#include "r3dimaging/Pipeline.h"
#include "r3dimaging/TransferCurves.h"

#include <R3DSDK.h>
#if ROZ_HAVE_CLIP_WRITER
#include <r3dclip/ClipSpec.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace r3dimaging;

namespace {

// One 16-bit code.
constexpr double kTolerance = 1.0 / 65535.0;

// Scene-linear REDWideGamutRGB from deep shadow to well over white, neutral
// and coloured.
std::vector<float> linearSamples()
{
    std::vector<float> v;
    for (float level : {0.0f, 0.003f, 0.02f, 0.09f, 0.18f, 0.4f, 1.0f, 3.0f, 12.0f}) {
        for (const auto& tint :
             {std::array<float, 3>{1, 1, 1}, std::array<float, 3>{1.4f, 1, 0.6f},
              std::array<float, 3>{0.5f, 1.1f, 0.8f}, std::array<float, 3>{0.7f, 0.8f, 1.5f},
              std::array<float, 3>{0.05f, 0.3f, 1.2f}}) {
            for (int c = 0; c < 3; ++c) {
                v.push_back(level * tint[c]);
            }
        }
    }
    return v;
}

// A creative look of the kind a colourist bakes: a contrast curve about
// grey with some cross-talk between the channels and a warm shift.
std::string creativeCube(int size, const std::string& domain)
{
    std::ostringstream text;
    text.precision(8);
    text << "TITLE \"creative\"\n" << domain << "LUT_3D_SIZE " << size << "\n";
    const auto curve = [](double x) { return 0.5 + 0.55 * std::tanh(2.2 * (x - 0.45)); };
    for (int b = 0; b < size; ++b) {
        for (int g = 0; g < size; ++g) {
            for (int r = 0; r < size; ++r) {
                const double x[3] = {r / double(size - 1), g / double(size - 1),
                                     b / double(size - 1)};
                text << curve(0.9 * x[0] + 0.1 * x[1] + 0.02) << ' '
                     << curve(0.05 * x[0] + 0.9 * x[1] + 0.05 * x[2]) << ' '
                     << curve(0.1 * x[1] + 0.9 * x[2] - 0.03) << '\n';
            }
        }
    }
    return text.str();
}

// Our pipeline on linear REDWideGamutRGB to REDWideGamutRGB/Log3G10, with
// the creative stage.
std::vector<float> ours(const CreativeLook& creative)
{
    const Pipeline pipeline({800, 5600.0f, 0.0f, 0.0f}, 800, 5600.0f, 0.0f, 0.0f,
                            R3DSDK::ImageColorREDWideGamutRGB, kGammaLog3G10, Output::Encoded, {},
                            {}, creative);
    EXPECT_TRUE(pipeline.valid());
    std::vector<float> rgb = linearSamples();
    pipeline.apply(rgb.data(), rgb.size() / 3);
    return rgb;
}

// OpenColorIO's processing of the samples' Log3G10 encodings, clamped to
// [0, 1] as an integer output is.
std::vector<float> theirs(const std::string& kind, const std::string& what,
                          const ocio_interop::TempDir& dir)
{
    std::vector<float> log = linearSamples();
    for (float& v : log) {
        v = float(encodeCurve(kGammaLog3G10, v));
    }
    const std::string in = dir.path() + "/in.f32", out = dir.path() + "/out.f32";
    EXPECT_TRUE(ocio_interop::writeFloats(in, log));
    const std::string command = std::string(ocio_interop::kSystemPython) + " '" + OCIO_LOOK_SCRIPT +
                                "' " + kind + " '" + what + "' '" + in + "' '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<float> values = ocio_interop::readFloats(out, log.size());
    for (float& v : values) {
        v = std::min(1.0f, std::max(0.0f, v));
    }
    return values;
}

double worstOf(const std::vector<float>& a, const std::vector<float>& b)
{
    EXPECT_EQ(a.size(), b.size());
    double worst = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        worst = std::max(worst, std::abs(double(a[i]) - double(b[i])));
    }
    return worst;
}

} // namespace

TEST(CreativeLookInterop, TheLutMatchesOpenColorIOsFileTransform)
{
    ASSERT_EQ(::access(ocio_interop::kSystemPython, X_OK), 0) << "the system python3 is missing";
    const ocio_interop::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const struct
    {
        const char* name;
        int size;
        std::string domain;
    } luts[] = {
        {"33-point", 33, ""},
        {"17-point on a wider domain", 17, "DOMAIN_MIN -0.05 0 0\nDOMAIN_MAX 1.1 1 1.2\n"},
    };
    for (const auto& l : luts) {
        SCOPED_TRACE(l.name);
        const std::string path = dir.path() + "/look.cube";
        std::ofstream(path) << creativeCube(l.size, l.domain);
        const auto read = CubeLut::readFile(path);
        ASSERT_TRUE(read.lut) << read.error;
        CreativeLook creative;
        creative.lut = read.lut.get();
        const double worst = worstOf(ours(creative), theirs("lut", path, dir));
        EXPECT_LT(worst, kTolerance);
        std::printf("%-32s worst %.3g (%.3f 16-bit codes)\n", l.name, worst, worst * 65535);
    }
}

TEST(CreativeLookInterop, TheCdlMatchesOpenColorIOsAscCdlTransform)
{
    ASSERT_EQ(::access(ocio_interop::kSystemPython, X_OK), 0) << "the system python3 is missing";
    const ocio_interop::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const struct
    {
        const char* numbers;
        Cdl cdl;
    } cases[] = {
        {"1.1 1 0.9 0.02 0 -0.02 1 1 1 1",
         {{1.1f, 1.0f, 0.9f}, {0.02f, 0.0f, -0.02f}, {1, 1, 1}, 1.0f}},
        {"0.95 1.05 1.2 -0.05 0.01 0.1 1.3 0.8 1.1 1.4",
         {{0.95f, 1.05f, 1.2f}, {-0.05f, 0.01f, 0.1f}, {1.3f, 0.8f, 1.1f}, 1.4f}},
        {"2 0.5 1 0.3 -0.2 0 4 0.5 2 0.3",
         {{2.0f, 0.5f, 1.0f}, {0.3f, -0.2f, 0.0f}, {4.0f, 0.5f, 2.0f}, 0.3f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numbers);
        CreativeLook creative;
        creative.cdl = c.cdl;
        const double worst = worstOf(ours(creative), theirs("cdl", c.numbers, dir));
        EXPECT_LT(worst, kTolerance);
        std::printf("CDL %-44s worst %.3g (%.3f 16-bit codes)\n", c.numbers, worst, worst * 65535);
    }
}

#if ROZ_HAVE_CLIP_WRITER
TEST(CreativeLookInterop, TheCdlFileBesideAClipIsTheCdlItRecords)
{
    ASSERT_EQ(::access(ocio_interop::kSystemPython, X_OK), 0) << "the system python3 is missing";
    const ocio_interop::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    r3dclip::ClipSpec spec;
    spec.width = 16;
    spec.height = 8;
    spec.frames = 1;
    spec.cdl = {0.95f, 1.05f, 1.2f, -0.05f, 0.01f, 0.1f, 1.3f, 0.8f, 1.1f, 1.4f};
    r3dclip::writeClip(dir.path() + "/A&B <1>.r3d", spec);
    CreativeLook creative;
    creative.cdl = {{0.95f, 1.05f, 1.2f}, {-0.05f, 0.01f, 0.1f}, {1.3f, 0.8f, 1.1f}, 1.4f};
    const double worst =
        worstOf(ours(creative), theirs("cdl-file", dir.path() + "/A&B <1>.cdl:A&B <1>", dir));
    EXPECT_LT(worst, kTolerance);
    std::printf("the ASC CDL file                 worst %.3g (%.3f 16-bit codes)\n", worst,
                worst * 65535);
}
#endif
