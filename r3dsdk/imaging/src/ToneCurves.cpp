/*
 * Shapes linear light in two steps, a contrast curve around a grey pivot and a highlight shoulder
 * that approaches white, and inverts each. An unknown id behaves like a setting that changes
 * nothing, so callers that must refuse one have to ask isKnownToneMap or isKnownRollOff first.
 * Rendering runs toneMap before rollOff, so undoing it takes inverseRollOff first.
 */
#include "r3dimaging/ToneCurves.h"

#include <R3DSDK.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace r3dimaging {

namespace {

// How many stops around grey the contrast reaches before it fades back to 1.
constexpr double kToneMapSpan = 2.5;

struct ToneMapEntry
{
    int id;
    double contrast; // slope at grey in log2 / log2
};

constexpr ToneMapEntry kToneMaps[] = {
    {R3DSDK::ToneMap_Low, 1.1},
    {R3DSDK::ToneMap_Medium, 1.2},
    {R3DSDK::ToneMap_High, 1.35},
    {R3DSDK::ToneMap_None, 1.0},
};

struct RollOffEntry
{
    int id;
    double knee; // share of white where the shoulder starts; 1: none
};

constexpr RollOffEntry kRollOffs[] = {
    {R3DSDK::RollOff_None, 1.0}, {R3DSDK::RollOff_Hard, 0.9},      {R3DSDK::RollOff_Medium, 0.8},
    {R3DSDK::RollOff_Soft, 0.7}, {R3DSDK::RollOff_Very_Soft, 0.6},
};

template <typename Entry, std::size_t N> const Entry* find(const Entry (&table)[N], int id)
{
    const auto it = std::find_if(std::begin(table), std::end(table),
                                 [id](const Entry& e) { return e.id == id; });
    return it == std::end(table) ? nullptr : &*it;
}

// Here l is stops from the pivot. The slope is k at 0 and fades to 1, leaving a fixed offset far
// out: contrast 1.35 ends up 0.35 * 2.5 = 0.875 stops away.
double logMapped(double l, double k)
{
    return l + (k - 1.0) * kToneMapSpan * std::tanh(l / kToneMapSpan);
}

} // namespace

bool isKnownToneMap(int id)
{
    return find(kToneMaps, id) != nullptr;
}

bool isKnownRollOff(int id)
{
    return find(kRollOffs, id) != nullptr;
}

double toneMapContrast(int id)
{
    const ToneMapEntry* e = find(kToneMaps, id);
    return e ? e->contrast : 1.0;
}

double rollOffKnee(int id)
{
    const RollOffEntry* e = find(kRollOffs, id);
    return e ? e->knee : 1.0;
}

double toneMap(int id, double x)
{
    const double k = toneMapContrast(id);
    if (k == 1.0 || x == 0.0 || !std::isfinite(x)) {
        return x;
    }
    // The curve works on the magnitude and puts the sign back afterwards, so it is odd, and the
    // pivot maps to itself.
    const double l = std::log2(std::abs(x) / kToneMapPivot);
    return std::copysign(kToneMapPivot * std::exp2(logMapped(l, k)), x);
}

double inverseToneMap(int id, double y)
{
    const double k = toneMapContrast(id);
    if (k == 1.0 || y == 0.0 || !std::isfinite(y)) {
        return y;
    }
    // L' is L moved by less than (k - 1) s either way, and increasing in L:
    // bisection inside that bracket.
    const double target = std::log2(std::abs(y) / kToneMapPivot);
    // The extra stop keeps the solution strictly inside the bracket despite rounding.
    const double reach = std::abs(k - 1.0) * kToneMapSpan + 1.0;
    double lo = target - reach, hi = target + reach;
    // For contrast 1.35 the bracket starts 3.75 stops wide and needs about 52 halvings; the cap
    // ends the loop if rounding stops it shrinking.
    for (int i = 0; i < 200 && hi - lo > 1e-15 * std::max(1.0, std::abs(target)); ++i) {
        const double mid = 0.5 * (lo + hi);
        (logMapped(mid, k) < target ? lo : hi) = mid;
    }
    return std::copysign(kToneMapPivot * std::exp2(0.5 * (lo + hi)), y);
}

double rollOff(int id, double x, double white)
{
    const double k = rollOffKnee(id);
    const double u = x / white;
    // The negated test also returns NaN unchanged, and k >= 1 must leave here because 1 - k is a
    // divisor below.
    if (k >= 1.0 || !(u > k)) {
        return x;
    }
    // The shoulder leaves the knee with slope 1, so there is no kink. With knee 0.8 and white 1,
    // an input of 1 gives 0.8 + 0.2 * (1 - 1/e), about 0.926.
    return white * (k + (1.0 - k) * -std::expm1(-(u - k) / (1.0 - k)));
}

double inverseRollOff(int id, double y, double white)
{
    const double k = rollOffKnee(id);
    const double u = y / white;
    if (k >= 1.0 || !(u > k)) {
        return y;
    }
    // The shoulder only approaches white, so no finite input gives this value; above white the
    // logarithm below would be NaN.
    if (u >= 1.0) {
        return HUGE_VAL;
    }
    return white * (k - (1.0 - k) * std::log1p(-(u - k) / (1.0 - k)));
}

} // namespace r3dimaging
