#include "CurveTable.h"

#include "Curves.h"

#include "r3dimaging/TransferCurves.h"

#include <cmath>
#include <memory>
#include <mutex>

namespace r3dimaging {

namespace {

float floatOf(std::uint32_t bits)
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

std::uint32_t bitsOf(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

} // namespace

CurveTable::CurveTable(const CurveFormula& curve) : CurveTable(curve.encode, curve.jumpAt)
{}

CurveTable::CurveTable(const std::function<double(double)>& f, double jumpAt, float lo, float hi)
    : m_knots(2 * kKnotsPerSign), m_lo(lo), m_hi(hi)
{
    auto knotX = [](std::size_t i) {
        return floatOf(std::min(kLowBits + (std::uint32_t(i) << kFractionBits), kHighBits));
    };
    for (std::size_t i = 0; i < kKnotsPerSign; ++i) {
        const double x = knotX(i);
        m_knots[i] = float(f(x));
        m_knots[kKnotsPerSign + i] = float(f(-x));
    }
    if (jumpAt > 0.0) {
        // The first float on the step's upper side: every float below it takes
        // the lower branch of the formula, every float from it the upper one.
        float at = float(jumpAt);
        if (double(at) < jumpAt) {
            at = std::nextafter(at, 2.0f * at);
        }
        const std::size_t knot = (bitsOf(at) - kLowBits) >> kFractionBits;
        const double below = f(std::nextafter(jumpAt, 0.0));
        m_jump = Jump{knot,
                      knotX(knot),
                      at,
                      knotX(knot + 1),
                      m_knots[knot],
                      float(below),
                      float(f(double(at))),
                      m_knots[knot + 1]};
    }
}

namespace {

// Each curve's table (120 kB) is built on its first use, once, whichever
// thread gets there first.
struct LazyTable
{
    std::once_flag built;
    std::unique_ptr<CurveTable> table;
};

} // namespace

const CurveTable* curveTableOf(int gammaCurve)
{
    static LazyTable tables[kCurveCount];
    const CurveFormula* c = curveFormulaOf(gammaCurve);
    if (!c) {
        return nullptr;
    }
    LazyTable& lazy = tables[c - curveFormulasBegin()];
    std::call_once(lazy.built, [&] { lazy.table = std::make_unique<CurveTable>(*c); });
    return lazy.table.get();
}

float encodeClamped(const CurveTable& table, float linear)
{
    return table(linear);
}

} // namespace r3dimaging
