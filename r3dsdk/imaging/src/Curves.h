// The table of transfer-curve formulas, shared by the exact functions and the
// fast tables built from them.
#pragma once

namespace r3dimaging {

struct CurveFormula
{
    int id; // R3DSDK::ImageGammaCurve value
    double (*encode)(double);
    double (*decode)(double);
    // Where the curve steps (its published constants do not quite meet), or 0.
    double jumpAt = 0.0;
};

inline constexpr int kCurveCount = 14;

const CurveFormula* curveFormulaOf(int gammaCurve);
const CurveFormula* curveFormulasBegin();
const CurveFormula* curveFormulasEnd();

} // namespace r3dimaging
