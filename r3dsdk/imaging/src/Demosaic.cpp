// Full-size demosaic by the gradient-corrected linear filters of Malvar, He
// and Cutler (ICASSP 2004): bilinear interpolation of the missing colour plus
// a share of the Laplacian of the colour present, which follows edges that all
// channels share. The filters are 5x5, so each output row needs the mosaic
// rows two above and two below; they are levelled into floats once each, in a
// ring of five rows padded by two columns on both sides.
#include "Clamp.h"
#include "Levels.h"

#include "r3dimaging/Demosaic.h"

#include <algorithm>
#include <array>
#include <vector>

namespace r3dimaging {

namespace {

constexpr std::ptrdiff_t kPad = 2;

// Mirrors an index into [0, n) about the edge samples (-1 -> 1, n -> n - 2),
// which keeps the parity and so the colour of the Bayer site. n >= 2.
std::ptrdiff_t mirror(std::ptrdiff_t i, std::ptrdiff_t n)
{
    for (int guard = 0; guard < 4 && (i < 0 || i >= n); ++guard) {
        i = i < 0 ? -i : 2 * (n - 1) - i;
    }
    return std::clamp<std::ptrdiff_t>(i, 0, n - 1);
}

class MosaicRows
{
  public:
    MosaicRows(const BayerView& bayer, const LevelMap& level)
        : m_bayer(bayer), m_level(level), m_width(std::ptrdiff_t(2 * bayer.width)),
          m_height(std::ptrdiff_t(2 * bayer.height)),
          m_storage(std::size_t(5 * (m_width + 2 * kPad)))
    {}

    // Makes mosaic row y available (as row y of the ring) and returns it,
    // indexed from -kPad to width + kPad - 1.
    const float* load(std::ptrdiff_t y)
    {
        float* row = slot(y);
        const std::ptrdiff_t src = mirror(y, m_height);
        const std::size_t offset = std::size_t(src / 2) * m_bayer.stride;
        const bool even = (src & 1) == 0;
        const std::uint16_t* left = (even ? m_bayer.r : m_bayer.g2) + offset;
        const std::uint16_t* right = (even ? m_bayer.g1 : m_bayer.b) + offset;
        for (std::size_t i = 0; i < m_bayer.width; ++i) {
            row[2 * i] = m_level(left[i]);
            row[2 * i + 1] = m_level(right[i]);
        }
        for (std::ptrdiff_t k = 1; k <= kPad; ++k) {
            row[-k] = row[mirror(-k, m_width)];
            row[m_width - 1 + k] = row[mirror(m_width - 1 + k, m_width)];
        }
        return row;
    }
    const float* row(std::ptrdiff_t y) { return slot(y); }

  private:
    float* slot(std::ptrdiff_t y)
    {
        const std::ptrdiff_t s = ((y % 5) + 5) % 5;
        return m_storage.data() + s * (m_width + 2 * kPad) + kPad;
    }

    const BayerView& m_bayer;
    const LevelMap& m_level;
    std::ptrdiff_t m_width, m_height;
    std::vector<float> m_storage;
};

// The five rows around the output row, each indexed by column.
struct Window
{
    const float *u2, *u1, *c, *d1, *d2;

    // Green at a red or blue site.
    float greenAtRb(std::ptrdiff_t x) const
    {
        return (4.0f * c[x] + 2.0f * (c[x - 1] + c[x + 1] + u1[x] + d1[x]) -
                (c[x - 2] + c[x + 2] + u2[x] + d2[x])) *
               0.125f;
    }
    // Red or blue at a green site whose left and right neighbours carry it.
    float fromRow(std::ptrdiff_t x) const
    {
        return (5.0f * c[x] + 4.0f * (c[x - 1] + c[x + 1]) - (c[x - 2] + c[x + 2]) -
                (u1[x - 1] + u1[x + 1] + d1[x - 1] + d1[x + 1]) + 0.5f * (u2[x] + d2[x])) *
               0.125f;
    }
    // Red or blue at a green site whose upper and lower neighbours carry it.
    float fromColumn(std::ptrdiff_t x) const
    {
        return (5.0f * c[x] + 4.0f * (u1[x] + d1[x]) - (u2[x] + d2[x]) -
                (u1[x - 1] + u1[x + 1] + d1[x - 1] + d1[x + 1]) + 0.5f * (c[x - 2] + c[x + 2])) *
               0.125f;
    }
    // Blue at a red site, or red at a blue one (its diagonal neighbours).
    float fromDiagonals(std::ptrdiff_t x) const
    {
        return (6.0f * c[x] + 2.0f * (u1[x - 1] + u1[x + 1] + d1[x - 1] + d1[x + 1]) -
                1.5f * (c[x - 2] + c[x + 2] + u2[x] + d2[x])) *
               0.125f;
    }
};

} // namespace

void demosaicRows(const BayerView& bayer, const Levels& levels, std::size_t outWidth,
                  std::size_t y0, std::size_t y1, float* out, std::size_t outStrideFloats)
{
    if (bayer.width == 0 || bayer.height == 0) {
        return;
    }
    const LevelMap level(levels);
    const float top = level.top();
    const auto width = std::ptrdiff_t(std::min(outWidth, 2 * bayer.width));
    y1 = std::min(y1, 2 * bayer.height);
    if (y0 >= y1) {
        return;
    }
    MosaicRows rows(bayer, level);
    const auto first = std::ptrdiff_t(y0);
    for (std::ptrdiff_t y = first - kPad; y < first + kPad; ++y) {
        rows.load(y);
    }
    auto clip = [top](float v) { return clampBranchFree(v, 0.0f, top); };

    for (std::size_t yy = y0; yy < y1; ++yy) {
        const auto y = std::ptrdiff_t(yy);
        rows.load(y + kPad);
        const Window w{rows.row(y - 2), rows.row(y - 1), rows.row(y), rows.row(y + 1),
                       rows.row(y + 2)};
        float* o = out + (yy - y0) * outStrideFloats;
        const bool redRow = (y & 1) == 0;
        // The sites alternate along a row, so pixels go in pairs, the first
        // at an even column: no test per pixel in the loop that does the work.
        const std::ptrdiff_t pairsEnd = width & ~std::ptrdiff_t(1);
        if (redRow) {
            for (std::ptrdiff_t x = 0; x < pairsEnd; x += 2) {
                float* p = o + 3 * x;
                p[0] = clip(w.c[x]); // red site
                p[1] = clip(w.greenAtRb(x));
                p[2] = clip(w.fromDiagonals(x));
                p[3] = clip(w.fromRow(x + 1)); // green site
                p[4] = clip(w.c[x + 1]);
                p[5] = clip(w.fromColumn(x + 1));
            }
        } else {
            for (std::ptrdiff_t x = 0; x < pairsEnd; x += 2) {
                float* p = o + 3 * x;
                p[0] = clip(w.fromColumn(x)); // green site
                p[1] = clip(w.c[x]);
                p[2] = clip(w.fromRow(x));
                p[3] = clip(w.fromDiagonals(x + 1)); // blue site
                p[4] = clip(w.greenAtRb(x + 1));
                p[5] = clip(w.c[x + 1]);
            }
        }
        for (std::ptrdiff_t x = pairsEnd; x < width; ++x) {
            float r, g, b;
            const bool evenColumn = (x & 1) == 0;
            if (redRow == evenColumn) { // a red or a blue site
                const float own = w.c[x], green = w.greenAtRb(x), other = w.fromDiagonals(x);
                g = green;
                r = redRow ? own : other;
                b = redRow ? other : own;
            } else { // a green site
                g = w.c[x];
                r = redRow ? w.fromRow(x) : w.fromColumn(x);
                b = redRow ? w.fromColumn(x) : w.fromRow(x);
            }
            o[3 * x] = clip(r);
            o[3 * x + 1] = clip(g);
            o[3 * x + 2] = clip(b);
        }
    }
}

} // namespace r3dimaging
