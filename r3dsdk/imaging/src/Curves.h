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
    // Display white: the scene-linear value of a neutral shown at the top
    // code (where a highlight roll-off heads), 1 for every curve but the HDR ones.
    double white = 1.0;
};

inline constexpr int kCurveCount = 19;

// Log3G10: 18 % grey at 1/3, ten stops above it to 1.0, linear below -c.
//   y = (x + c) g below -c, else a log10(b (x + c) + 1)
inline constexpr double kLog3G10A = 0.224282, kLog3G10B = 155.975327, kLog3G10C = 0.01,
                        kLog3G10G = 15.1927;

const CurveFormula* curveFormulaOf(int gammaCurve);
const CurveFormula* curveFormulasBegin();
const CurveFormula* curveFormulasEnd();

} // namespace r3dimaging
