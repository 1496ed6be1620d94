// Transfer curves by R3DSDK ImageGammaCurve value. Scene-linear 1.0 is
// diffuse white. encodeCurve and decodeCurve are exact (double precision)
// and unclamped; Pipeline uses a table built from them.
#pragma once

namespace r3dimaging {

// Curves by number, so that this header needs no SDK header: Legacy's
// printing-density logs, IPP2's log of the creative stage and its HDR and
// display curves.
inline constexpr int kGammaPDlog685 = 4;
inline constexpr int kGammaPDlog985 = 5;
inline constexpr int kGammaCustomPDlog = 6;
inline constexpr int kGammaLog3G10 = 18; // IPP2's creative stage works on it
inline constexpr int kGammaHybridLogGamma = 19;
inline constexpr int kGamma2_2 = 20;
inline constexpr int kGamma2_6 = 21;

// Every curve's value is known, kGammaCustomPDlog's too, whose curve comes
// with the decode (PdlogCurve): encodeCurve and decodeCurve give the input
// back for it, as for an unknown value.
bool isKnownCurve(int gammaCurve);
// Scene-linear -> encoded (unclamped). Unknown curves give the input back.
double encodeCurve(int gammaCurve, double linear);
// Encoded -> scene-linear, the inverse of encodeCurve.
double decodeCurve(int gammaCurve, double encoded);

// A Cineon-style printing-density log on a 10-bit scale: linear 0 lands on
// blackCode, linear 1 (diffuse white) on whiteCode, with 0.002 density a
// code and the negative's gamma, so 500 gamma codes a decade:
//   y = (white + 500 gamma log10(x (1 - k) + k)) / 1023,
//   k = 10^((black - white) / (500 gamma)).
// Below 0 it goes on along its tangent at 0. PDlog685 is
// {95, 685, 0.6}, PDlog985 {95, 985, 0.6}.
struct PdlogCurve
{
    double blackCode = 0, whiteCode = 0, gamma = 0;
};
double pdlogEncode(const PdlogCurve& curve, double linear);
double pdlogDecode(const PdlogCurve& curve, double encoded);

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
