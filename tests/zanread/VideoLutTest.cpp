// The movies' output transform against the textbook tetrahedral
// interpolation, to the bit, whatever vector loop the processor gets.
#include "VideoLut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using zanread::VideoLut;

constexpr int n = VideoLut::kSize;

// Tables with points a little outside 0..1 (so that codes clamp) and places
// that are whole points, the grid's far edge, and random.
VideoLut randomTables()
{
    std::mt19937 random(29);
    std::uniform_real_distribution<float> value(-0.05f, 1.05f);
    std::uniform_real_distribution<float> where(0.0f, float(n - 1));
    VideoLut lut;
    lut.grid.resize(std::size_t(n) * n * n);
    for (VideoLut::Point& point : lut.grid) {
        point = VideoLut::Point{value(random), value(random), value(random), 0.0f};
    }
    lut.place.resize(65536);
    for (std::size_t bits = 0; bits < lut.place.size(); ++bits) {
        lut.place[bits] = bits % 7 == 0    ? float(bits % n)
                          : bits % 11 == 0 ? float(n - 1)
                                           : where(random);
    }
    return lut;
}

// One pixel as OpenColorIO's tetrahedral interpolation computes it: the
// cell's corners weighed by the fractions in the order they compare.
void expectedCodes(const VideoLut& lut, const std::uint16_t* half, std::uint16_t* codes)
{
    float f[3];
    int i[3];
    for (int c = 0; c < 3; ++c) {
        f[c] = lut.place[half[c]];
        i[c] = std::min(int(f[c]), n - 2);
        f[c] -= float(i[c]);
    }
    const auto at = [&](int dr, int dg, int db) {
        return lut.grid[std::size_t((i[0] + dr) * n + i[1] + dg) * n + i[2] + db];
    };
    const float dr = f[0], dg = f[1], db = f[2];
    VideoLut::Point first, second;
    float w0, w1, w2, w3;
    if (dr > dg) {
        if (dg > db) {
            first = at(1, 0, 0), second = at(1, 1, 0), w0 = 1 - dr, w1 = dr - dg, w2 = dg - db,
            w3 = db;
        } else if (dr > db) {
            first = at(1, 0, 0), second = at(1, 0, 1), w0 = 1 - dr, w1 = dr - db, w2 = db - dg,
            w3 = dg;
        } else {
            first = at(0, 0, 1), second = at(1, 0, 1), w0 = 1 - db, w1 = db - dr, w2 = dr - dg,
            w3 = dg;
        }
    } else if (db > dg) {
        first = at(0, 0, 1), second = at(0, 1, 1), w0 = 1 - db, w1 = db - dg, w2 = dg - dr, w3 = dr;
    } else if (db > dr) {
        first = at(0, 1, 0), second = at(0, 1, 1), w0 = 1 - dg, w1 = dg - db, w2 = db - dr, w3 = dr;
    } else {
        first = at(0, 1, 0), second = at(1, 1, 0), w0 = 1 - dg, w1 = dg - dr, w2 = dr - db, w3 = db;
    }
    const VideoLut::Point near = at(0, 0, 0), far = at(1, 1, 1);
    for (int c = 0; c < 3; ++c) {
        const float v = w0 * near[c] + w1 * first[c] + w2 * second[c] + w3 * far[c];
        const float clamped = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
        codes[c] = std::uint16_t(clamped * 65535.0f + 0.5f);
    }
}

} // namespace

TEST(VideoLut, CodesAreTheTetrahedralInterpolationsToTheBit)
{
    const VideoLut lut = randomTables();
    // Rows of every length up to past two of the widest vector loop's
    // blocks, and a long one; pixels whose channels share a value (tied
    // fractions) among them.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> bits(0, 65535);
    for (std::size_t pixels : {1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 40, 1000}) {
        std::vector<std::uint16_t> half(pixels * 3);
        for (std::size_t p = 0; p < pixels; ++p) {
            for (int c = 0; c < 3; ++c) {
                half[3 * p + c] = std::uint16_t(bits(random));
            }
            if (p % 3 == 0) {
                half[3 * p + 1] = half[3 * p];
            }
            if (p % 5 == 0) {
                half[3 * p + 2] = half[3 * p + 1];
            }
        }
        std::vector<std::uint16_t> codes(pixels * 3 + 1, 0xdead);
        lut.toCodes(half.data(), pixels, codes.data());
        for (std::size_t p = 0; p < pixels; ++p) {
            std::uint16_t expected[3];
            expectedCodes(lut, &half[3 * p], expected);
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(codes[3 * p + c], expected[c])
                    << "pixel " << p << " of " << pixels << ", channel " << c;
            }
        }
        EXPECT_EQ(codes.back(), 0xdead) << "nothing written past the row of " << pixels;
    }
}
