/*
 * Builds lookup tables that fold tone map, roll-off and transfer curve into one function of
 * scene-linear input. The shared tables sit in static arrays indexed by curve row, tone map and
 * roll-off, so the indices are checked before a slot is touched. HLG is split into three tables,
 * applied in the order display light, gain, OETF, because its gain depends on a whole pixel's
 * luminance.
 */
#include "RenderTables.h"

#include "Curves.h"

#include "r3dimaging/ToneCurves.h"
#include "r3dimaging/TransferCurves.h"

#include <R3DSDK.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <mutex>

namespace r3dimaging {

namespace {

// Tone maps are 0..3, roll-offs 0..4.
constexpr int kToneMapCount = 4, kRollOffCount = 5;

struct LazyTable
{
    std::once_flag built;
    std::unique_ptr<CurveTable> table;
};

template <typename Build> const CurveTable* lazily(LazyTable& lazy, Build build)
{
    // Concurrent callers wait here until the table is complete. If build throws, the flag stays
    // unset and the next call tries again.
    std::call_once(lazy.built, [&] { lazy.table = build(); });
    return lazy.table.get();
}

bool known(int toneMap, int rollOff)
{
    // The range tests keep the array indices in bounds whatever the isKnown functions accept.
    return isKnownToneMap(toneMap) && isKnownRollOff(rollOff) && toneMap >= 0 &&
           toneMap < kToneMapCount && rollOff >= 0 && rollOff < kRollOffCount;
}

// The scene-linear value before the curve, and the inverse of that, for
// finding where a curve's step lands.
double rendered(int toneMap, int rollOff, double white, double x)
{
    return r3dimaging::rollOff(rollOff, r3dimaging::toneMap(toneMap, x), white);
}

} // namespace

const CurveTable* renderTableOf(int gammaCurve, int toneMap, int rollOff)
{
    const CurveFormula* c = curveFormulaOf(gammaCurve);
    if (!c || !known(toneMap, rollOff)) {
        return nullptr;
    }
    if (toneMap == R3DSDK::ToneMap_None && rollOff == R3DSDK::RollOff_None) {
        return curveTableOf(gammaCurve);
    }
    static LazyTable tables[kCurveCount][kToneMapCount][kRollOffCount];
    // The index is the curve's row in the formula array, not its id.
    return lazily(tables[c - curveFormulasBegin()][toneMap][rollOff], [&] {
        const double white = c->white;
        // The table's input precedes the tone map, so the step (0.018 for Rec.709) is carried back
        // through the roll-off first, then the tone map.
        const double jumpAt =
            c->jumpAt > 0.0 ? inverseToneMap(toneMap, inverseRollOff(rollOff, c->jumpAt, white))
                            : 0.0;
        return std::make_unique<CurveTable>(
            [c, toneMap, rollOff, white](double x) {
                return c->encode(rendered(toneMap, rollOff, white, x));
            },
            jumpAt);
    });
}

std::unique_ptr<CurveTable> renderTableFor(const PdlogCurve& curve, int toneMap, int rollOff)
{
    if (!known(toneMap, rollOff)) {
        return nullptr;
    }
    return std::make_unique<CurveTable>(
        [curve, toneMap, rollOff](double x) {
            return pdlogEncode(curve, rendered(toneMap, rollOff, 1.0, x));
        },
        0.0);
}

const CurveTable* hlgDisplayLightTableOf(int toneMap, int rollOff)
{
    if (!known(toneMap, rollOff)) {
        return nullptr;
    }
    static LazyTable tables[kToneMapCount][kRollOffCount];
    return lazily(tables[toneMap][rollOff], [&] {
        // White is 10 here, and the gain at luminance 10 is 0.1, which brings peak to 1 for the
        // OETF.
        const double white = curveWhite(kGammaHybridLogGamma);
        return std::make_unique<CurveTable>(
            [toneMap, rollOff, white](double x) { return rendered(toneMap, rollOff, white, x); },
            0.0, 0.0f, float(white));
    });
}

const CurveTable& hlgGainTable()
{
    static LazyTable table;
    return *lazily(table, [] {
        // The formula is infinite at 0; the FLT_MAX limit keeps black times gain at 0 instead of
        // NaN.
        return std::make_unique<CurveTable>(
            [](double y) { return hlgInverseOotfGain(std::abs(y)); }, 0.0, 0.0f, FLT_MAX);
    });
}

const CurveTable& hlgOetfTable()
{
    static LazyTable table;
    return *lazily(table, [] {
        return std::make_unique<CurveTable>([](double e) { return hlgOetf(e); }, 0.0);
    });
}

} // namespace r3dimaging
