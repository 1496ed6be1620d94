// The transfer curves. Published curves follow their standards; REDspace and
// the REDgamma family are this SDK's own: a log shoulder
//   y = log10(1 + b x) / log10(1 + b xTop)
// that is smooth, monotonic, 0 at 0, 1 at xTop, odd for negative input.
#include "r3dimaging/TransferCurves.h"

#include "Curves.h"

#include <R3DSDK.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace r3dimaging {

namespace {

double signedPow(double x, double p)
{
    return std::copysign(std::pow(std::abs(x), p), x);
}

// --- ITU-R BT.709 OETF. Its published constants leave a tiny step at the knee;
// the decode knee is the encode knee's image, so both directions agree.
constexpr double kRec709Knee = 0.018;
double rec709Encode(double x)
{
    return x < kRec709Knee ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099;
}
double rec709Decode(double y)
{
    return y < 4.5 * kRec709Knee ? y / 4.5 : std::pow((y + 0.099) / 1.099, 1.0 / 0.45);
}

// --- IEC 61966-2-1 sRGB.
constexpr double kSrgbKnee = 0.0031308;
double srgbEncode(double x)
{
    return x <= kSrgbKnee ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}
double srgbDecode(double y)
{
    return y <= 12.92 * kSrgbKnee ? y / 12.92 : std::pow((y + 0.055) / 1.055, 2.4);
}

// --- ITU-R BT.1886 inverse EOTF with Lw = 1, Lb = 0 (odd below zero).
double bt1886Encode(double x)
{
    return signedPow(x, 1.0 / 2.4);
}
double bt1886Decode(double y)
{
    return signedPow(y, 2.4);
}

// --- SMPTE ST 2084 (PQ), scene-linear 1.0 taken as 100 cd/m2 of 10000.
// Negative light has no code: it encodes as 0 light.
constexpr double kPqM1 = 2610.0 / 16384.0, kPqM2 = 2523.0 / 4096.0 * 128.0;
constexpr double kPqC1 = 3424.0 / 4096.0, kPqC2 = 2413.0 / 4096.0 * 32.0,
                 kPqC3 = 2392.0 / 4096.0 * 32.0;
constexpr double kPqScale = 100.0 / 10000.0;
double pqEncode(double x)
{
    const double ym = std::pow(std::max(x, 0.0) * kPqScale, kPqM1);
    return std::pow((kPqC1 + kPqC2 * ym) / (1.0 + kPqC3 * ym), kPqM2);
}
double pqDecode(double y)
{
    const double e = std::pow(std::max(y, 0.0), 1.0 / kPqM2);
    const double den = kPqC2 - kPqC3 * e;
    if (den <= 0.0) {
        return HUGE_VAL; // beyond the curve's asymptote
    }
    return std::pow(std::max(e - kPqC1, 0.0) / den, 1.0 / kPqM1) / kPqScale;
}

// --- ITU-R BT.2100 HLG as the inverse EOTF of a nominal 1000 cd/m2 display
// (Lw = 1000, Lb = 0, system gamma 1.2), scene-linear 1.0 taken as 100 cd/m2
// as for PQ: display light x / 10 of peak, the inverse OOTF, then the OETF.
// On a neutral the inverse OOTF is E = (x / 10)^(1 / 1.2); Pipeline applies
// it from the luminance of the output's primaries (hlgInverseOotfGain).
// Negative light has no code: it encodes as 0 light.
constexpr double kHlgA = 0.17883277, kHlgB = 1.0 - 4.0 * kHlgA;
const double kHlgC = 0.5 - kHlgA * std::log(4.0 * kHlgA);
constexpr double kHlgGamma = 1.2, kHlgPeak = 10.0;
double hlgEncode(double x)
{
    return hlgOetf(std::pow(std::max(x, 0.0) / kHlgPeak, 1.0 / kHlgGamma));
}
double hlgDecode(double y)
{
    return kHlgPeak * std::pow(hlgInverseOetf(y), kHlgGamma);
}

// --- Pure power inverse EOTFs (Lw = 1, Lb = 0), odd below zero like BT1886.
template <int TenthsOfGamma> double powerEncode(double x)
{
    return signedPow(x, 10.0 / TenthsOfGamma);
}
template <int TenthsOfGamma> double powerDecode(double y)
{
    return signedPow(y, TenthsOfGamma / 10.0);
}

// --- Log3G10 (Curves.h)
constexpr double kG10A = kLog3G10A, kG10B = kLog3G10B, kG10C = kLog3G10C, kG10G = kLog3G10G;
double log3g10Encode(double x)
{
    const double s = x + kG10C;
    return s < 0.0 ? s * kG10G : kG10A * std::log10(kG10B * s + 1.0);
}
double log3g10Decode(double y)
{
    return y < 0.0 ? y / kG10G - kG10C : (std::pow(10.0, y / kG10A) - 1.0) / kG10B - kG10C;
}

// --- Log3G12: 18 % grey at 1/3, twelve stops above it to 1.0, odd.
constexpr double kG12A = 0.184904, kG12B = 347.189667;
double log3g12Encode(double x)
{
    return std::copysign(kG12A * std::log10(kG12B * std::abs(x) + 1.0), x);
}
double log3g12Decode(double y)
{
    return std::copysign((std::pow(10.0, std::abs(y) / kG12A) - 1.0) / kG12B, y);
}

// --- Cineon-style log curves: y = (white + slope * log10(x (1 - k) + k)) / 1023
// on a 10-bit scale, k the linear value that lands on code 0 before the offset.
// Below 0 they continue along their tangent at 0, so that every input has a
// finite, invertible code.
struct CineonLog
{
    double white, slope, k; // k: the linear value of code 0 / black
};
// A printing-density log: 0.002 density per code, the negative's gamma.
CineonLog printingDensity(const PdlogCurve& c)
{
    const double slope = c.gamma / 0.002;
    return {c.whiteCode, slope, std::pow(10.0, (c.blackCode - c.whiteCode) / slope)};
}
// REDlogFilm and PDlog685: black 95, white 685, gamma 0.6; PDlog985 keeps
// less room above white.
constexpr PdlogCurve kPdlog685{95.0, 685.0, 0.6};
constexpr PdlogCurve kPdlog985{95.0, 985.0, 0.6};
const CineonLog kRedLogFilm = printingDensity(kPdlog685);
const CineonLog kPdlog985Log = printingDensity(kPdlog985);
// REDlog (legacy): full 10-bit range, 511 codes per decade.
const CineonLog kRedLog{1023.0, 511.0, std::pow(10.0, -1023.0 / 511.0)};

double cineonEncode(const CineonLog& c, double x)
{
    const double y0 = (c.white + c.slope * std::log10(c.k)) / 1023.0;
    if (x < 0.0) {
        const double tangent = c.slope * (1.0 - c.k) / (c.k * std::log(10.0) * 1023.0);
        return y0 + tangent * x;
    }
    return (c.white + c.slope * std::log10(x * (1.0 - c.k) + c.k)) / 1023.0;
}
double cineonDecode(const CineonLog& c, double y)
{
    const double y0 = (c.white + c.slope * std::log10(c.k)) / 1023.0;
    if (y < y0) {
        const double tangent = c.slope * (1.0 - c.k) / (c.k * std::log(10.0) * 1023.0);
        return (y - y0) / tangent;
    }
    return (std::pow(10.0, (y * 1023.0 - c.white) / c.slope) - c.k) / (1.0 - c.k);
}
double redLogFilmEncode(double x)
{
    return cineonEncode(kRedLogFilm, x);
}
double redLogFilmDecode(double y)
{
    return cineonDecode(kRedLogFilm, y);
}
double redLogEncode(double x)
{
    return cineonEncode(kRedLog, x);
}
double redLogDecode(double y)
{
    return cineonDecode(kRedLog, y);
}
double pdlog985Encode(double x)
{
    return cineonEncode(kPdlog985Log, x);
}
double pdlog985Decode(double y)
{
    return cineonDecode(kPdlog985Log, y);
}

// --- The SDK's own curves: a log shoulder reaching 1.0 at xTop. b sets how
// far up 18 % grey sits (in brackets):
struct Shoulder
{
    double b, xTop;
};
constexpr Shoulder kRedSpace{13.38, 1.0};   // display-referred, clips at white (0.46)
constexpr Shoulder kRedGamma{29.52, 2.0};   // one stop of highlights (0.45)
constexpr Shoulder kRedGamma2{42.68, 4.0};  // two stops, softer contrast (0.42)
constexpr Shoulder kRedGamma3{113.7, 8.0};  // three stops (0.45)
constexpr Shoulder kRedGamma4{208.2, 16.0}; // four stops, all the sensor holds (0.45)

template <const Shoulder& S> double shoulderEncode(double x)
{
    return std::copysign(std::log10(1.0 + S.b * std::abs(x)) / std::log10(1.0 + S.b * S.xTop), x);
}
template <const Shoulder& S> double shoulderDecode(double y)
{
    const double top = std::log10(1.0 + S.b * S.xTop);
    return std::copysign((std::pow(10.0, std::abs(y) * top) - 1.0) / S.b, y);
}

double identity(double x)
{
    return x;
}

constexpr CurveFormula kCurves[] = {
    {R3DSDK::ImageGammaLinear, identity, identity},
    {R3DSDK::ImageGammaRec709, rec709Encode, rec709Decode, kRec709Knee},
    {R3DSDK::ImageGammaREDspace, shoulderEncode<kRedSpace>, shoulderDecode<kRedSpace>},
    {R3DSDK::ImageGammaREDlog, redLogEncode, redLogDecode},
    {kGammaPDlog685, redLogFilmEncode, redLogFilmDecode},
    {kGammaPDlog985, pdlog985Encode, pdlog985Decode},
    {R3DSDK::ImageGammaREDgamma, shoulderEncode<kRedGamma>, shoulderDecode<kRedGamma>},
    {R3DSDK::ImageGammaSRGB, srgbEncode, srgbDecode},
    {R3DSDK::ImageGammaREDlogFilm, redLogFilmEncode, redLogFilmDecode},
    {R3DSDK::ImageGammaREDgamma2, shoulderEncode<kRedGamma2>, shoulderDecode<kRedGamma2>},
    {R3DSDK::ImageGammaREDgamma3, shoulderEncode<kRedGamma3>, shoulderDecode<kRedGamma3>},
    {R3DSDK::ImageGammaREDgamma4, shoulderEncode<kRedGamma4>, shoulderDecode<kRedGamma4>},
    {R3DSDK::ImageGammaHDR2084, pqEncode, pqDecode, 0.0, 1.0 / kPqScale},
    {R3DSDK::ImageGammaBT1886, bt1886Encode, bt1886Decode},
    {R3DSDK::ImageGammaLog3G12, log3g12Encode, log3g12Decode},
    {R3DSDK::ImageGammaLog3G10, log3g10Encode, log3g10Decode},
    {kGammaHybridLogGamma, hlgEncode, hlgDecode, 0.0, kHlgPeak},
    {kGamma2_2, powerEncode<22>, powerDecode<22>},
    {kGamma2_6, powerEncode<26>, powerDecode<26>},
};

static_assert(std::size(kCurves) == kCurveCount);

} // namespace

double hlgOetf(double e)
{
    e = std::max(e, 0.0);
    return e <= 1.0 / 12.0 ? std::sqrt(3.0 * e) : kHlgA * std::log(12.0 * e - kHlgB) + kHlgC;
}

double hlgInverseOetf(double y)
{
    y = std::max(y, 0.0);
    return y <= 0.5 ? y * y / 3.0 : (std::exp((y - kHlgC) / kHlgA) + kHlgB) / 12.0;
}

double hlgInverseOotfGain(double luminance)
{
    // E = (F / Lw) (Y / Lw)^((1 - gamma) / gamma), F and Y in units of peak.
    const double y = std::max(luminance, 0.0) / kHlgPeak;
    return std::pow(y, (1.0 - kHlgGamma) / kHlgGamma) / kHlgPeak;
}

double curveWhite(int gammaCurve)
{
    const CurveFormula* c = curveFormulaOf(gammaCurve);
    return c ? c->white : 1.0;
}

const CurveFormula* curveFormulaOf(int gammaCurve)
{
    const auto it =
        std::find_if(std::begin(kCurves), std::end(kCurves),
                     [gammaCurve](const CurveFormula& c) { return c.id == gammaCurve; });
    return it == std::end(kCurves) ? nullptr : &*it;
}

const CurveFormula* curveFormulasBegin()
{
    return std::begin(kCurves);
}

const CurveFormula* curveFormulasEnd()
{
    return std::end(kCurves);
}

bool isKnownCurve(int gammaCurve)
{
    return curveFormulaOf(gammaCurve) != nullptr || gammaCurve == kGammaCustomPDlog;
}

double pdlogEncode(const PdlogCurve& curve, double linear)
{
    return cineonEncode(printingDensity(curve), linear);
}

double pdlogDecode(const PdlogCurve& curve, double encoded)
{
    return cineonDecode(printingDensity(curve), encoded);
}

double encodeCurve(int gammaCurve, double linear)
{
    const CurveFormula* c = curveFormulaOf(gammaCurve);
    return c ? c->encode(linear) : linear;
}

double decodeCurve(int gammaCurve, double encoded)
{
    const CurveFormula* c = curveFormulaOf(gammaCurve);
    return c ? c->decode(encoded) : encoded;
}

} // namespace r3dimaging
