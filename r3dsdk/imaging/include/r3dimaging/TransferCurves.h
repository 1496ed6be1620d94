// Transfer curves by R3DSDK ImageGammaCurve value. Scene-linear 1.0 is
// diffuse white. encodeCurve and decodeCurve are exact (double precision)
// and unclamped; Pipeline uses a table built from them.
#pragma once

namespace r3dimaging {

bool isKnownCurve(int gammaCurve);
// Scene-linear -> encoded (unclamped). Unknown curves give the input back.
double encodeCurve(int gammaCurve, double linear);
// Encoded -> scene-linear, the inverse of encodeCurve.
double decodeCurve(int gammaCurve, double encoded);

// Fast single-precision evaluation of encodeCurve clamped to [0, 1], through
// a table over a log-spaced domain; what Pipeline::apply uses.
class CurveTable;
const CurveTable* curveTableOf(int gammaCurve); // null for unknown curves
float encodeClamped(const CurveTable& table, float linear);

} // namespace r3dimaging
