#include "r3dimaging/Demosaic.h"
#include "r3dimaging/Pipeline.h"

#include <R3DSDK.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

using namespace r3dimaging;

namespace {

const Levels kLevels{256.0f, 65000.0f, 16.0f};

float linearOf(double code)
{
    return float((code - kLevels.black) / (kLevels.white - kLevels.black) * kLevels.whiteLinear);
}

// A mosaic whose raw code for colour c at mosaic site (x, y) is code(c, x, y).
struct Mosaic
{
    std::size_t width, height, stride; // in quads
    std::array<std::vector<std::uint16_t>, 4> planes;

    Mosaic(std::size_t w, std::size_t h,
           const std::function<double(int colour, double x, double y)>& code)
        : width(w), height(h), stride(w + 3)
    {
        // Plane p: colour and offset within the quad.
        const int colour[4] = {0, 1, 1, 2};
        const int dx[4] = {0, 1, 0, 1}, dy[4] = {0, 0, 1, 1};
        for (int p = 0; p < 4; ++p) {
            planes[p].assign(stride * h, 0);
            for (std::size_t j = 0; j < h; ++j) {
                for (std::size_t i = 0; i < w; ++i) {
                    planes[p][j * stride + i] = std::uint16_t(
                        std::lround(code(colour[p], double(2 * i + dx[p]), double(2 * j + dy[p]))));
                }
            }
        }
    }
    BayerView view() const
    {
        return {planes[0].data(),
                planes[1].data(),
                planes[2].data(),
                planes[3].data(),
                width,
                height,
                stride};
    }
};

using RowsFunction = void (*)(const BayerView&, const Levels&, std::size_t, std::size_t,
                              std::size_t, float*, std::size_t);

struct Reconstruction
{
    const char* name;
    RowsFunction rows;
    bool fullSize;
};

const Reconstruction kAll[] = {{"demosaicRows", demosaicRows, true},
                               {"quadRows", quadRows, false},
                               {"quadRowsPremium", quadRowsPremium, false}};

std::vector<float> reconstruct(const Reconstruction& r, const Mosaic& m, std::size_t outWidth,
                               std::size_t outHeight)
{
    std::vector<float> out(outWidth * outHeight * 3, -1.0f);
    r.rows(m.view(), kLevels, outWidth, 0, outHeight, out.data(), outWidth * 3);
    return out;
}

} // namespace

TEST(Demosaic, FlatFieldGivesTheFlatValueEverywhere)
{
    const double codes[3] = {12000, 30000, 7000};
    const Mosaic m(9, 7, [&](int c, double, double) { return codes[c]; });
    for (const Reconstruction& r : kAll) {
        // Odd output widths and heights, as for clips of odd size.
        const std::size_t w = r.fullSize ? 17 : 9, h = r.fullSize ? 13 : 7;
        const auto out = reconstruct(r, m, w, h);
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i], linearOf(codes[i % 3]), 2e-6) << r.name << " sample " << i;
        }
    }
}

TEST(Demosaic, LevelsClipAtWhiteAndStopAtBlack)
{
    const Mosaic m(4, 4, [](int c, double, double) {
        return c == 0 ? 65535 : c == 1 ? 100 : 65000;
    });
    for (const Reconstruction& r : kAll) {
        const std::size_t w = r.fullSize ? 8 : 4;
        const auto out = reconstruct(r, m, w, w);
        for (std::size_t i = 0; i < out.size(); i += 3) {
            EXPECT_EQ(out[i], 16.0f) << r.name;     // above white: clipped
            EXPECT_EQ(out[i + 1], 0.0f) << r.name;  // below black
            EXPECT_EQ(out[i + 2], 16.0f) << r.name; // at white
        }
    }
}

// Different ramps per colour, in x and in y: the gradient-corrected filters
// reproduce any such plane away from the image border.
TEST(Demosaic, FullSizeReproducesLinearRampsPerColour)
{
    const double base[3] = {4000, 9000, 2000}, sx[3] = {150, 90, 40}, sy[3] = {-20, 60, 130};
    auto code = [&](int c, double x, double y) { return base[c] + sx[c] * x + sy[c] * y; };
    const Mosaic m(16, 12, code);
    const std::size_t w = 32, h = 24;
    const auto out = reconstruct(kAll[0], m, w, h);
    for (std::size_t y = 2; y + 2 < h; ++y) {
        for (std::size_t x = 2; x + 2 < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(out[(y * w + x) * 3 + c], linearOf(code(c, double(x), double(y))), 2e-5)
                    << x << "," << y << " colour " << c;
            }
        }
    }
}

// Real detail: a thin bright line must not leave colour fringes on grey.
TEST(Demosaic, FullSizeKeepsAGreyEdgeGrey)
{
    auto code = [](int, double x, double) { return x < 15.5 ? 4000.0 : 20000.0; };
    const Mosaic m(16, 8, code);
    const auto out = reconstruct(kAll[0], m, 32, 16);
    for (std::size_t y = 2; y < 14; ++y) {
        for (std::size_t x = 2; x < 30; ++x) {
            const float* px = &out[(y * 32 + x) * 3];
            const float grey = px[1];
            EXPECT_NEAR(px[0], grey, 0.2f * linearOf(20000) + 1e-3) << x << "," << y;
            EXPECT_NEAR(px[2], grey, 0.2f * linearOf(20000) + 1e-3) << x << "," << y;
            if (x < 13 || x > 18) { // away from the edge every channel is exact
                EXPECT_NEAR(px[0], grey, 1e-5);
                EXPECT_NEAR(px[2], grey, 1e-5);
            }
        }
    }
}

TEST(Demosaic, QuadPathsTakeTheirSamples)
{
    const Mosaic m(6, 5, [](int c, double x, double y) {
        return 1000 + 997 * c + 131 * x + 71 * y + (int(x * 7 + y * 3) % 5) * 40;
    });
    const auto fast = reconstruct(kAll[1], m, 5, 5);
    for (std::size_t j = 0; j < 5; ++j) {
        for (std::size_t i = 0; i < 5; ++i) {
            const std::size_t at = j * m.stride + i;
            const float* px = &fast[(j * 5 + i) * 3];
            EXPECT_FLOAT_EQ(px[0], linearOf(m.planes[0][at]));
            EXPECT_FLOAT_EQ(px[1], 0.5f * (linearOf(m.planes[1][at]) + linearOf(m.planes[2][at])));
            EXPECT_FLOAT_EQ(px[2], linearOf(m.planes[3][at]));
        }
    }
}

// The premium half-size path places every colour at the quad's centre, so a
// ramp comes out as the ramp's value there (the fast path is off by half a
// pixel in red and blue).
TEST(Demosaic, PremiumQuadsAreCositedAtTheQuadCentre)
{
    auto code = [](int c, double x, double y) { return 3000 + 500 * c + 200 * x + 120 * y; };
    const Mosaic m(10, 8, code);
    const auto out = reconstruct(kAll[2], m, 10, 8);
    for (std::size_t j = 1; j + 1 < 8; ++j) {
        for (std::size_t i = 1; i + 1 < 10; ++i) {
            const double cx = 2.0 * i + 0.5, cy = 2.0 * j + 0.5;
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(out[(j * 10 + i) * 3 + c], linearOf(code(c, cx, cy)), 2e-5)
                    << i << "," << j << " colour " << c;
            }
        }
    }
}

// The decoder splits a frame into row strips on several threads: the rows of
// a strip must not depend on where the strip starts.
TEST(Demosaic, StripsGiveTheSameBytesAsOneCall)
{
    const Mosaic m(12, 10, [](int c, double x, double y) {
        return 2000 + (int(x * 37 + y * 91 + c * 13) % 97) * 300;
    });
    for (const Reconstruction& r : kAll) {
        const std::size_t w = r.fullSize ? 23 : 12, h = r.fullSize ? 19 : 10;
        const auto whole = reconstruct(r, m, w, h);
        std::vector<float> strips(whole.size(), -1.0f);
        for (std::size_t y0 = 0; y0 < h; y0 += 3) {
            const std::size_t y1 = std::min(h, y0 + 3);
            r.rows(m.view(), kLevels, w, y0, y1, strips.data() + y0 * w * 3, w * 3);
        }
        EXPECT_EQ(strips, whole) << r.name;
    }
}

TEST(Demosaic, TinyMosaicsAreHandled)
{
    const Mosaic m(1, 1, [](int c, double, double) { return 5000 + 1000 * c; });
    for (const Reconstruction& r : kAll) {
        const std::size_t w = r.fullSize ? 2 : 1;
        const auto out = reconstruct(r, m, w, w);
        for (float v : out) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 16.0f);
        }
    }
}

TEST(Demosaic, QuadRowsThroughMatrixAreQuadRowsThenThePipeline)
{
    // Codes on both sides of black and white, in rows longer than the vector
    // loops' blocks with pixels left over.
    const Mosaic m(
        21, 3, [](int c, double x, double y) { return int(x * 997 + y * 131 + c * 7919) % 65536; });
    const RecordedLook recorded{800, 5600.0f, 0.0f, 0.0f};
    for (Output output : {Output::SceneLinear, Output::SceneLinearAces}) {
        const Pipeline pipeline(recorded, 1600, 3200.0f, 5.0f, 0.5f, R3DSDK::ImageColorRec2020,
                                R3DSDK::ImageGammaLinear, output);
        ASSERT_TRUE(pipeline.isMatrixOnly());
        std::vector<float> twoPasses = reconstruct(kAll[1], m, 21, 3);
        pipeline.apply(twoPasses.data(), twoPasses.size() / 3);
        std::vector<float> onePass(twoPasses.size(), -1.0f);
        quadRowsThroughMatrix(m.view(), kLevels, pipeline.matrix(), 21, 0, 3, onePass.data(),
                              21 * 3);
        EXPECT_EQ(onePass, twoPasses);
    }
    EXPECT_FALSE(Pipeline(recorded, 800, 5600.0f, 0.0f, 0.0f, R3DSDK::ImageColorRec709,
                          R3DSDK::ImageGammaBT1886, Output::Encoded)
                     .isMatrixOnly());
}
