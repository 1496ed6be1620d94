#include "CurveTable.h"

#include "Curves.h"

#include "r3dimaging/TransferCurves.h"

#include <memory>
#include <mutex>

namespace r3dimaging {

CurveTable::CurveTable(double (*encode)(double)) : m_knots(2 * kKnotsPerSign)
{
    for (std::size_t i = 0; i < kKnotsPerSign; ++i) {
        const std::uint32_t bits =
            std::min(kLowBits + (std::uint32_t(i) << kFractionBits), kHighBits);
        float x;
        std::memcpy(&x, &bits, sizeof x);
        m_knots[i] = float(encode(double(x)));
        m_knots[kKnotsPerSign + i] = float(encode(-double(x)));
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
    std::call_once(lazy.built, [&] { lazy.table = std::make_unique<CurveTable>(c->encode); });
    return lazy.table.get();
}

float encodeClamped(const CurveTable& table, float linear)
{
    return table(linear);
}

} // namespace r3dimaging
