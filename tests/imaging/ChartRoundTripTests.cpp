// The image science against clips made by the project's clip writer: what the
// writer put into the mosaic must come back as the chart's scene values, in
// every colour space, and HDRx highlights must come back from track 1.
#include "r3dimaging/r3dimaging.h"

#include <R3DSDK.h>
#include <r3dclip/ClipSpec.h>
#include <r3dformat/Clip.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace r3dimaging;

namespace {

// One track of one frame, decoded into whole planes.
struct DecodedTrack
{
    // The view points into these vectors. Moving a DecodedTrack keeps the pointers good, because
    // the buffers move along, but the view of a copy would still point into the original.
    std::vector<std::uint16_t> planes[4];
    BayerView view;
};

// Writes a clip from a spec, opens it again through the format reader and offers its tracks as
// planes or as RGB. The levels and the look come from the header that was read back, so the tests
// also depend on these surviving the trip through the file.
class ChartClip
{
  public:
    explicit ChartClip(const r3dclip::ClipSpec& spec, const std::string& name) : spec_(spec)
    {
        // The name keeps the clips of different tests in separate files.
        const std::string path = ::testing::TempDir() + "/imaging_" + name + ".r3d";
        r3dclip::writeClip(path, spec);
        // A constructor cannot use the ASSERT macros, since they return from the function, so
        // failure is reported by throwing.
        if (r3dformat::ClipFile::open(path, file_) != r3dformat::OpenStatus::Ok) {
            throw std::runtime_error("cannot open " + path);
        }
    }

    const r3dformat::Header& header() const { return file_->header(); }
    const r3dclip::ClipSpec& spec() const { return spec_; }

    DecodedTrack decode(std::size_t track) const
    {
        const auto& h = header();
        DecodedTrack t;
        for (auto& p : t.planes) {
            // Each band is decoded straight into its place, so the planes need their full size
            // before the first call.
            p.resize(std::size_t(h.planeWidth) * h.planeHeight);
        }
        for (std::uint32_t band = 0; band < h.bandCount; ++band) {
            // Index of the band's first sample: with 16 rows to a band and 128 samples to a row,
            // band 2 would start at 2 * 16 * 128 = 4096. The offset uses the nominal band height,
            // while the number of rows to write comes from rowsOfBand.
            const std::size_t row = std::size_t(band) * h.bandRows * h.planeWidth;
            const r3dformat::BandPlanes out{{t.planes[0].data() + row, t.planes[1].data() + row,
                                             t.planes[2].data() + row, t.planes[3].data() + row},
                                            h.planeWidth,
                                            h.rowsOfBand(band),
                                            h.planeWidth};
            if (file_->decodeBand(track, 0, band, 0, out) != r3dformat::FrameStatus::Ok) {
                throw std::runtime_error("band does not decode");
            }
        }
        // The pointers are taken after the resize, which may have moved the buffers.
        t.view = {t.planes[0].data(), t.planes[1].data(), t.planes[2].data(), t.planes[3].data(),
                  h.planeWidth,       h.planeHeight,      h.planeWidth};
        return t;
    }

    // Full-size, scene-linear camera RGB of one track.
    std::vector<float> demosaic(std::size_t track) const
    {
        const auto& h = header();
        const DecodedTrack t = decode(track);
        std::vector<float> rgb(std::size_t(h.width) * h.height * 3);
        // The output is interleaved, three floats to a pixel, so the row stride is width * 3: 768
        // floats for a 256 pixel wide chart.
        demosaicRows(t.view, levels(), h.width, 0, h.height, rgb.data(), h.width * 3);
        return rgb;
    }

    Levels levels() const
    {
        return {float(header().blackLevel), float(header().whiteLevel), header().whiteLinear};
    }
    RecordedLook recorded() const
    {
        const auto& l = header().look;
        return {l.iso, l.kelvin, l.tint, l.exposure};
    }

  private:
    r3dclip::ClipSpec spec_;
    std::unique_ptr<r3dformat::ClipFile> file_;
};

r3dclip::ClipSpec smallChart(bool hdrx)
{
    r3dclip::ClipSpec spec;
    spec.width = 256;
    spec.height = 136;
    spec.frames = 1;
    // The tolerances in the tests are too tight for a lossy codec.
    spec.lossless = true;
    spec.hdrx = hdrx;
    return spec;
}

// Mean of a rectangle, inset to stay clear of the demosaic's reach across edges.
Vector3 meanOf(const std::vector<float>& rgb, int width, int x0, int y0, int x1, int y1)
{
    // Leaves out three pixels on each side: a patch from x0 = 10 to x1 = 30 is averaged over x =
    // 13 to 26, which is 14 columns.
    Vector3 sum{};
    int n = 0;
    for (int y = y0 + 3; y < y1 - 3; ++y) {
        for (int x = x0 + 3; x < x1 - 3; ++x) {
            for (int c = 0; c < 3; ++c) {
                sum[c] += rgb[(std::size_t(y) * width + x) * 3 + c];
            }
            ++n;
        }
    }
    // A rectangle six pixels wide or less leaves nothing to average; the divisor of 1 then gives
    // zeros and not a division by zero.
    for (double& s : sum) {
        s /= std::max(n, 1);
    }
    return sum;
}

} // namespace

TEST(ChartRoundTrip, PatchesComeBackAsTheirReferenceInEachColourSpace)
{
    const ChartClip clip(smallChart(false), "chart");
    const auto& h = clip.header();
    const std::vector<float> camera = clip.demosaic(0);
    const auto patches = r3dclip::chartPatches(int(h.width), int(h.height));
    ASSERT_EQ(patches.size(), 24u);

    for (int space :
         {R3DSDK::ImageColorCameraRGB, R3DSDK::ImageColorRec709, R3DSDK::ImageColorREDcolor4,
          R3DSDK::ImageColorRec2020, R3DSDK::ImageColorDRAGONcolor2}) {
        const RecordedLook look = clip.recorded();
        // The requested settings equal the recorded ones, so the pipeline has no exposure or white
        // balance change to make, and the linear output can be compared directly with converted
        // scene values.
        const Pipeline p(look, look.iso, look.kelvin, look.tint, look.exposure, space,
                         R3DSDK::ImageGammaLinear, Output::SceneLinear);
        ASSERT_TRUE(p.valid());
        // apply works in place, so each colour space starts from a fresh copy of the camera
        // picture.
        std::vector<float> rgb = camera;
        p.apply(rgb.data(), rgb.size() / 3);
        const Chromaticities* target = chromaticitiesOf(space);
        // Camera RGB has no primaries and gives a null target; its patches must come back
        // unconverted.
        const Matrix3 m = target ? rgbToRgb(redWideGamutRgb(), *target) : identity3();
        for (const auto& patch : patches) {
            const Vector3 want =
                multiply(m, Vector3{patch.linear.r, patch.linear.g, patch.linear.b});
            const Vector3 got = meanOf(rgb, int(h.width), patch.x0, patch.y0, patch.x1, patch.y1);
            // The allowance has a relative and a fixed part: for an expected 0.18 it is 0.00036 +
            // 0.0005 = 0.00086. The fixed part keeps values near zero from needing an impossible
            // precision.
            for (int c = 0; c < 3; ++c) {
                // Lossless coding: only the 16-bit quantisation remains.
                EXPECT_NEAR(got[c], want[c], 2e-3 * std::abs(want[c]) + 5e-4)
                    << patch.name << " in space " << space << " channel " << c;
            }
        }
    }
}

TEST(ChartRoundTrip, HdrxHighlightComesFromTrack1AndShadowsFromTrack0)
{
    const ChartClip clip(smallChart(true), "chart_hdrx");
    const auto& h = clip.header();
    ASSERT_EQ(h.trackCount, 2u);
    const std::vector<float> t0 = clip.demosaic(0);
    std::vector<float> t1 = clip.demosaic(1);
    // Track 1 is the darker exposure and must be brought to track 0's scale before blending; a
    // difference of 3 stops would mean a factor of 8.
    const float up = std::exp2(h.hdrStops);
    for (float& v : t1) {
        v *= up;
    }
    const std::size_t pixels = t0.size() / 3;
    const r3dclip::Rect hl = r3dclip::chartHighlight(int(h.width), int(h.height));
    const auto scene =
        r3dclip::chartScene(clip.spec(), (hl.x0 + hl.x1) / 2, (hl.y0 + hl.y1) / 2, 0);
    // Without a highlight above the clip level the rest of the test would prove nothing.
    ASSERT_GT(scene.g, h.whiteLinear); // the highlight clips track 0

    // Track 0 alone has lost the highlight.
    const Vector3 clipped = meanOf(t0, int(h.width), hl.x0, hl.y0, hl.x1, hl.y1);
    EXPECT_NEAR(clipped[1], h.whiteLinear, 1e-4);

    std::vector<float> magic(t0.size()), simple(t0.size());
    blendMagicMotion(t0.data(), t1.data(), pixels, 0.0f, h.whiteLinear, magic.data());
    blendSimple(t0.data(), t1.data(), pixels, -1.0f, simple.data());
    // Both blends must recover the highlight to within 0.5 percent of the scene value, which track
    // 0 cannot supply.
    for (const auto* blended : {&magic, &simple}) {
        const Vector3 got = meanOf(*blended, int(h.width), hl.x0, hl.y0, hl.x1, hl.y1);
        EXPECT_NEAR(got[0], scene.r, 5e-3 * scene.r);
        EXPECT_NEAR(got[1], scene.g, 5e-3 * scene.g);
        EXPECT_NEAR(got[2], scene.b, 5e-3 * scene.b);
    }
    // Dark patches are track 0's own samples, bit for bit.
    const auto patches = r3dclip::chartPatches(int(h.width), int(h.height));
    for (const auto& patch : patches) {
        // The brightest channel decides. Patches above 0.4 of the clip level are left out, as the
        // exact comparison below is meant for shadows alone.
        if (std::max({patch.linear.r, patch.linear.g, patch.linear.b}) > 0.4f * h.whiteLinear) {
            continue;
        }
        for (int y = patch.y0 + 3; y < patch.y1 - 3; ++y) {
            for (int x = patch.x0 + 3; x < patch.x1 - 3; ++x) {
                const std::size_t i = (std::size_t(y) * h.width + x) * 3;
                // Compares green only, and exactly: even a tiny share of track 1 in a shadow would
                // change the bits.
                ASSERT_EQ(magic[i + 1], t0[i + 1]) << patch.name;
            }
        }
    }
}
