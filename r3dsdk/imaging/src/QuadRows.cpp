// Half-size reconstructions: one output pixel per Bayer quad.
#include "Levels.h"

#include "r3dimaging/Demosaic.h"

#include <algorithm>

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

// One plane, sampled with its indices clamped to the plane (each plane is a
// single colour, so clamping keeps the colour).
class PlaneReader
{
  public:
    PlaneReader(const std::uint16_t* p, const BayerView& v, const LevelMap& l)
        : m_p(p), m_w(std::ptrdiff_t(v.width)), m_h(std::ptrdiff_t(v.height)),
          m_stride(std::ptrdiff_t(v.stride)), m_level(l)
    {}
    float at(std::ptrdiff_t x, std::ptrdiff_t y) const
    {
        x = std::clamp<std::ptrdiff_t>(x, 0, m_w - 1);
        y = std::clamp<std::ptrdiff_t>(y, 0, m_h - 1);
        return m_level(m_p[y * m_stride + x]);
    }
    // Bilinear sample a quarter quad away from the sample at (x, y), towards
    // (x + dx, y + dy): weights 9/16, 3/16, 3/16, 1/16.
    float towards(std::ptrdiff_t x, std::ptrdiff_t y, int dx, int dy) const
    {
        return (9.0f * at(x, y) + 3.0f * (at(x + dx, y) + at(x, y + dy)) + at(x + dx, y + dy)) *
               (1.0f / 16.0f);
    }

  private:
    const std::uint16_t* m_p;
    std::ptrdiff_t m_w, m_h, m_stride;
    const LevelMap& m_level;
};

} // namespace

void quadRowsPremium(const BayerView& bayer, const Levels& levels, std::size_t outWidth,
                     std::size_t y0, std::size_t y1, float* out, std::size_t outStrideFloats)
{
    const LevelMap level(levels);
    const PlaneReader r(bayer.r, bayer, level), g1(bayer.g1, bayer, level),
        g2(bayer.g2, bayer, level), b(bayer.b, bayer, level);
    outWidth = std::min(outWidth, bayer.width);
    y1 = std::min(y1, bayer.height);
    // The quad's centre lies a quarter quad from each of its samples: right
    // and down of R, left and down of G1, right and up of G2, left and up of B.
    for (std::size_t yy = y0; yy < y1; ++yy) {
        const auto y = std::ptrdiff_t(yy);
        float* o = out + (yy - y0) * outStrideFloats;
        for (std::size_t xx = 0; xx < outWidth; ++xx) {
            const auto x = std::ptrdiff_t(xx);
            o[3 * xx] = r.towards(x, y, 1, 1);
            o[3 * xx + 1] = 0.5f * (g1.towards(x, y, -1, 1) + g2.towards(x, y, 1, -1));
            o[3 * xx + 2] = b.towards(x, y, -1, -1);
        }
    }
}

} // namespace r3dimaging
