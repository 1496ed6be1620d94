// Half-size reconstructions: one output pixel per Bayer quad.
#include "Levels.h"

#include "r3dimaging/Demosaic.h"

#include <algorithm>
#include <vector>

namespace r3dimaging {

void quadRows(const BayerView& bayer, const Levels& levels, std::size_t outWidth, std::size_t y0,
              std::size_t y1, float* out, std::size_t outStrideFloats)
{
    const LevelMap level(levels);
    outWidth = std::min(outWidth, bayer.width);
    y1 = std::min(y1, bayer.height);
    for (std::size_t y = y0; y < y1; ++y) {
        const std::size_t row = y * bayer.stride;
        const std::uint16_t *r = bayer.r + row, *g1 = bayer.g1 + row, *g2 = bayer.g2 + row,
                            *b = bayer.b + row;
        float* o = out + (y - y0) * outStrideFloats;
        for (std::size_t x = 0; x < outWidth; ++x) {
            o[3 * x] = level(r[x]);
            o[3 * x + 1] = 0.5f * (level(g1[x]) + level(g2[x]));
            o[3 * x + 2] = level(b[x]);
        }
    }
}

namespace {

// Plane row y (clamped to the plane) levelled into floats, with one sample of
// padding on each side repeating the edge. Each plane is a single colour, so
// repeating its edge keeps the colour.
void loadPaddedRow(const std::uint16_t* plane, const BayerView& v, std::ptrdiff_t y,
                   const LevelMap& level, float* padded)
{
    y = std::min(std::max<std::ptrdiff_t>(y, 0), std::ptrdiff_t(v.height) - 1);
    const std::uint16_t* src = plane + std::size_t(y) * v.stride;
    for (std::size_t i = 0; i < v.width; ++i) {
        padded[i + 1] = level(src[i]);
    }
    padded[0] = padded[1];
    padded[v.width + 1] = padded[v.width];
}

// Bilinear sample a quarter quad away from sample x of row `near`, towards
// column x + dx and row `far`: weights 9/16, 3/16, 3/16, 1/16.
inline float towards(const float* near, const float* far, std::size_t x, int dx)
{
    return (9.0f * near[x] + 3.0f * (near[x + dx] + far[x]) + far[x + dx]) * (1.0f / 16.0f);
}

} // namespace

void quadRowsPremium(const BayerView& bayer, const Levels& levels, std::size_t outWidth,
                     std::size_t y0, std::size_t y1, float* out, std::size_t outStrideFloats)
{
    if (bayer.width == 0 || bayer.height == 0) {
        return;
    }
    const LevelMap level(levels);
    outWidth = std::min(outWidth, bayer.width);
    y1 = std::min(y1, bayer.height);
    // Two rows per plane: the quad's own and the one its centre leans to.
    const std::size_t padded = bayer.width + 2;
    std::vector<float> rows(8 * padded);
    float *rNear = &rows[0], *rFar = rNear + padded, *g1Near = rFar + padded,
          *g1Far = g1Near + padded, *g2Near = g1Far + padded, *g2Far = g2Near + padded,
          *bNear = g2Far + padded, *bFar = bNear + padded;
    // The quad's centre lies a quarter quad from each of its samples: right
    // and down of R, left and down of G1, right and up of G2, left and up of B.
    for (std::size_t yy = y0; yy < y1; ++yy) {
        const auto y = std::ptrdiff_t(yy);
        loadPaddedRow(bayer.r, bayer, y, level, rNear);
        loadPaddedRow(bayer.r, bayer, y + 1, level, rFar);
        loadPaddedRow(bayer.g1, bayer, y, level, g1Near);
        loadPaddedRow(bayer.g1, bayer, y + 1, level, g1Far);
        loadPaddedRow(bayer.g2, bayer, y, level, g2Near);
        loadPaddedRow(bayer.g2, bayer, y - 1, level, g2Far);
        loadPaddedRow(bayer.b, bayer, y, level, bNear);
        loadPaddedRow(bayer.b, bayer, y - 1, level, bFar);
        float* o = out + (yy - y0) * outStrideFloats;
        for (std::size_t x = 0; x < outWidth; ++x) {
            const std::size_t at = x + 1;
            o[3 * x] = towards(rNear, rFar, at, 1);
            o[3 * x + 1] = 0.5f * (towards(g1Near, g1Far, at, -1) + towards(g2Near, g2Far, at, 1));
            o[3 * x + 2] = towards(bNear, bFar, at, -1);
        }
    }
}

} // namespace r3dimaging
