// Transfer curves by R3DSDK ImageGammaCurve value. Scene-linear 1.0 is
// diffuse white. encodeCurve and decodeCurve are exact (double precision)
// and unclamped; Pipeline uses a table built from them.
#pragma once

namespace r3dimaging {

// The curves RED added in 9.0, by number: the 8.4 shape's header does not
// name them, and this library is built against the shaped header.
inline constexpr int kGammaHybridLogGamma = 19;
inline constexpr int kGamma2_2 = 20;
inline constexpr int kGamma2_6 = 21;

bool isKnownCurve(int gammaCurve);
// Scene-linear -> encoded (unclamped). Unknown curves give the input back.
double encodeCurve(int gammaCurve, double linear);
// Encoded -> scene-linear, the inverse of encodeCurve.
double decodeCurve(int gammaCurve, double encoded);

// The scene-linear value of a neutral that a curve shows at its top code:
// 10 for HLG (1000 cd/m2), 100 for HDR2084 (10000 cd/m2), 1 for the others.
double curveWhite(int gammaCurve);

// ITU-R BT.2100's HLG OETF (scene light E in [0, 1] -> signal) and its
// inverse; negative light counts as none.
double hlgOetf(double e);
double hlgInverseOetf(double signal);
// The inverse OOTF of a 1000 cd/m2 HLG display as a gain on each component:
// E = F * gain(Y), F and Y display light in scene-linear units (1 = 100
// cd/m2), Y the luminance of the output's primaries. encodeCurve's HLG is
// hlgOetf(x * gain(x)), the neutral case.
double hlgInverseOotfGain(double luminance);

// Fast single-precision evaluation of encodeCurve clamped to [0, 1], through
// a table over a log-spaced domain; what Pipeline::apply uses.
class CurveTable;
const CurveTable* curveTableOf(int gammaCurve); // null for unknown curves
float encodeClamped(const CurveTable& table, float linear);

} // namespace r3dimaging
