// Where the chart's elements are and what they show. Every rectangle is a
// fraction of the picture, so the chart looks the same at every size.
#include "Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace r3dclip {

namespace {

struct PatchColour
{
    const char* name;
    Rgb linear;
};

// A classic 24-patch colour checker: the usual published sRGB values of
// its patches, decoded to linear light and taken from Rec.709 primaries
// to RWG (both D65, so no adaptation). Row by row, left to right.
constexpr PatchColour kPatches[24] = {
    {"dark skin", {0.1290f, 0.0870f, 0.0718f}},    {"light skin", {0.4241f, 0.3104f, 0.2642f}},
    {"blue sky", {0.1693f, 0.2111f, 0.2855f}},     {"foliage", {0.1112f, 0.1312f, 0.0841f}},
    {"blue flower", {0.2479f, 0.2520f, 0.3664f}},  {"bluish green", {0.2961f, 0.4636f, 0.4155f}},
    {"orange", {0.4420f, 0.2159f, 0.1135f}},       {"purplish blue", {0.1185f, 0.1456f, 0.2879f}},
    {"moderate red", {0.3380f, 0.1389f, 0.1427f}}, {"purple", {0.0916f, 0.0666f, 0.1191f}},
    {"yellow green", {0.3689f, 0.4201f, 0.1916f}}, {"orange yellow", {0.5385f, 0.3429f, 0.1623f}},
    {"blue", {0.0681f, 0.0862f, 0.2187f}},         {"green", {0.1464f, 0.2425f, 0.1291f}},
    {"red", {0.2500f, 0.0683f, 0.0655f}},          {"yellow", {0.6401f, 0.5023f, 0.2124f}},
    {"magenta", {0.3323f, 0.1563f, 0.2554f}},      {"cyan", {0.1207f, 0.2356f, 0.3022f}},
    {"white 9.5", {0.8955f, 0.8950f, 0.8907f}},    {"neutral 8", {0.5776f, 0.5776f, 0.5776f}},
    {"neutral 6.5", {0.3515f, 0.3515f, 0.3515f}},  {"neutral 5", {0.1943f, 0.1941f, 0.1923f}},
    {"neutral 3.5", {0.0908f, 0.0908f, 0.0908f}},  {"black 2", {0.0343f, 0.0343f, 0.0343f}},
};
constexpr int kColumns = 6, kRows = 4;

int at(double fraction, int size)
{
    return int(std::lround(fraction * size));
}

Rect fractionRect(double x0, double y0, double x1, double y1, int width, int height)
{
    return {at(x0, width), at(y0, height), at(x1, width), at(y1, height)};
}

bool inside(const Rect& r, int x, int y)
{
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

Rect patchGrid(int width, int height)
{
    return fractionRect(0.04, 0.06, 0.64, 0.68, width, height);
}

// Integer hash of a photosite and frame, for the noise pattern: the same
// ClipSpec always gives the same picture.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t frame, std::uint32_t channel)
{
    std::uint32_t h =
        x * 0x8da6b343u ^ y * 0xd8163841u ^ frame * 0xcb1ab31fu ^ channel * 0x9e3779b9u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

float unitNoise(int x, int y, int frame, int channel)
{
    return float(hash(std::uint32_t(x), std::uint32_t(y), std::uint32_t(frame),
                      std::uint32_t(channel)) >>
                 8) /
           float(1u << 24);
}

} // namespace

std::vector<Patch> chartPatches(int width, int height)
{
    const Rect grid = patchGrid(width, height);
    const double cellW = double(grid.x1 - grid.x0) / kColumns;
    const double cellH = double(grid.y1 - grid.y0) / kRows;
    std::vector<Patch> patches;
    patches.reserve(std::size(kPatches));
    for (int i = 0; i < int(std::size(kPatches)); ++i) {
        const int c = i % kColumns, r = i / kColumns;
        // A gap of an eighth of a cell on each side keeps the demosaic of
        // one patch from bleeding into the next one's centre.
        const double x0 = grid.x0 + (c + 0.125) * cellW, x1 = grid.x0 + (c + 0.875) * cellW;
        const double y0 = grid.y0 + (r + 0.125) * cellH, y1 = grid.y0 + (r + 0.875) * cellH;
        Patch p{kPatches[i].name,    kPatches[i].linear, int(std::floor(x0)),
                int(std::floor(y0)), int(std::ceil(x1)), int(std::ceil(y1))};
        patches.push_back(std::move(p));
    }
    return patches;
}

Rect chartHighlight(int width, int height)
{
    return fractionRect(0.70, 0.08, 0.94, 0.38, width, height);
}

Rect chartRamp(int width, int height)
{
    return fractionRect(0.04, 0.74, 0.96, 0.85, width, height);
}

Rect chartMovingBar(int width, int height, int frame)
{
    const int barWidth = std::max(2, width / 20);
    const int travel = std::max(1, width - barWidth);
    // Whole quads, so that every Bayer plane sees the bar move.
    const int step = std::max(2, (travel / 32) & ~1);
    const int x0 = int((long long)frame * step % travel) & ~1;
    const Rect band = fractionRect(0, 0.88, 1, 0.97, width, height);
    return {x0, band.y0, x0 + barWidth, std::max(band.y1, band.y0 + 1)};
}

Scene::Scene(const ClipSpec& spec)
    : pattern_(spec.pattern), width_(spec.width), height_(spec.height),
      patches_(chartPatches(spec.width, spec.height)), patchGrid_(patchGrid(width_, height_)),
      highlight_(chartHighlight(width_, height_)), ramp_(chartRamp(width_, height_))
{}

Rgb Scene::at(int x, int y, int frame) const
{
    switch (pattern_) {
    case Pattern::Chart:
        return chartAt(x, y, frame);
    case Pattern::Ramp: {
        const float v = width_ > 1 ? kRampTop * float(x) / float(width_ - 1) : 0.0f;
        return {v, v, v};
    }
    case Pattern::Noise:
        return {2.0f * unitNoise(x, y, frame, 0), 2.0f * unitNoise(x, y, frame, 1),
                2.0f * unitNoise(x, y, frame, 2)};
    }
    return {0, 0, 0};
}

Rgb Scene::chartAt(int x, int y, int frame) const
{
    if (inside(patchGrid_, x, y)) {
        // The patch of this cell, if (x, y) is inside it rather than in the gap.
        const int c = std::min(kColumns - 1, (x - patchGrid_.x0) * kColumns /
                                                 std::max(1, patchGrid_.x1 - patchGrid_.x0));
        const int r = std::min(kRows - 1, (y - patchGrid_.y0) * kRows /
                                              std::max(1, patchGrid_.y1 - patchGrid_.y0));
        for (int i : {r * kColumns + c, r * kColumns + c - 1, r * kColumns + c + 1}) {
            if (i >= 0 && i < int(patches_.size())) {
                const Patch& p = patches_[std::size_t(i)];
                if (inside(Rect{p.x0, p.y0, p.x1, p.y1}, x, y)) {
                    return p.linear;
                }
            }
        }
        return {kBackground, kBackground, kBackground};
    }
    if (inside(highlight_, x, y)) {
        return {kHighlight, kHighlight, kHighlight};
    }
    if (inside(ramp_, x, y)) {
        const int span = std::max(1, ramp_.x1 - ramp_.x0 - 1);
        const float v = kRampTop * float(x - ramp_.x0) / float(span);
        return {v, v, v};
    }
    if (inside(chartMovingBar(width_, height_, frame), x, y)) {
        return {kMovingBar, kMovingBar, kMovingBar};
    }
    return {kBackground, kBackground, kBackground};
}

Rgb chartScene(const ClipSpec& spec, int x, int y, int frame)
{
    return Scene(spec).at(x, y, frame);
}

} // namespace r3dclip
