#include "SceneColour.h"

#include "OcioConfig.h"

#include <ZanFB/ColorSpace.h>

#include <cmath>

namespace zanread {

namespace OCIO = OCIO_NAMESPACE;
namespace CS = ZanFB::ColorSpace;

const Chromaticities kRec709Primaries = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
const Chromaticities kRec2020Primaries = {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290};
const Chromaticities kAcesAp0Primaries = {0.7347, 0.2653,  0.0,     1.0,
                                          0.0001, -0.0770, 0.32168, 0.33767};
const Chromaticities kRedWideGamutPrimaries = {0.780308, 0.304253,  0.121595, 1.493994,
                                               0.095612, -0.084589, 0.3127,   0.3290};
const Chromaticities kAcesAp1Primaries = {0.713, 0.293, 0.165,   0.830,
                                          0.128, 0.044, 0.32168, 0.33767};
// The cinema projector's primaries with the D65 white of displays.
const Chromaticities kP3D65Primaries = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290};

namespace {

const Chromaticities kAdobeRgbPrimaries = {0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.3290};
// SMPTE RP 431-2: the cinema projector's primaries and its own white.
const Chromaticities kDciP3Primaries = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351};
// ROMM RGB (ISO 22028-2), white D50.
const Chromaticities kProPhotoPrimaries = {0.7347, 0.2653, 0.1596, 0.8404,
                                           0.0366, 0.0001, 0.3457, 0.3585};

constexpr const char* kGammaAttribute = "RED/Decode/ImageGammaCurve";
constexpr const char* kColorSpaceAttribute = "RED/Decode/ImageColorSpace";

// How samples encode light: each curve by the decode's setting name and the
// host's name, and the OpenColorIO transform that undoes it (null: linear).
struct CurveEntry
{
    const char* name;
    const char* decodeName;
    const std::string& (*hostName)();
    OCIO::TransformRcPtr (*linearise)();
};

// A Cineon-style log: y = logSlope * log10(linSlope * x + linOffset) + logOffset.
OCIO::TransformRcPtr inverseLog(double logSlope, double logOffset, double linSlope,
                                double linOffset)
{
    auto log = OCIO::LogAffineTransform::Create();
    log->setBase(10.0);
    log->setLogSideSlopeValue({logSlope, logSlope, logSlope});
    log->setLogSideOffsetValue({logOffset, logOffset, logOffset});
    log->setLinSideSlopeValue({linSlope, linSlope, linSlope});
    log->setLinSideOffsetValue({linOffset, linOffset, linOffset});
    log->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
    return log;
}

// pow((x + offset) / (1 + offset), gamma) with its linear toe: decodes sRGB
// and the BT.709 OETF.
OCIO::TransformRcPtr moncurve(double gamma, double offset)
{
    auto curve = OCIO::ExponentWithLinearTransform::Create();
    curve->setGamma({gamma, gamma, gamma, 1.0});
    curve->setOffset({offset, offset, offset, 0.0});
    return curve;
}

// A display's pure power law: the inverse of its encoding x^(1/gamma).
OCIO::TransformRcPtr power(double gamma)
{
    auto curve = OCIO::ExponentTransform::Create();
    curve->setValue({gamma, gamma, gamma, 1.0});
    return curve;
}

OCIO::TransformRcPtr displayGamma()
{
    return power(2.4);
}

OCIO::TransformRcPtr log3G10()
{
    // a * log10(b * (x + c) + 1), straight below x = -c with the log's slope there.
    constexpr double a = 0.224282, b = 155.975327, c = 0.01;
    auto log = OCIO::LogCameraTransform::Create({-c, -c, -c});
    log->setBase(10.0);
    log->setLogSideSlopeValue({a, a, a});
    log->setLinSideSlopeValue({b, b, b});
    log->setLinSideOffsetValue({b * c + 1, b * c + 1, b * c + 1});
    log->setLogSideOffsetValue({0.0, 0.0, 0.0});
    log->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
    return log;
}

// ITU-R BT.2100 hybrid log-gamma, as a 1000 cd/m² display shows it, with
// 1.0 at 100 cd/m² as for HDR2084. OpenColorIO 2.1 has no HLG curve, so
// the inverse OETF is a table of the formula (as its own HLG display is),
// fine enough that interpolation stays within 3e-7 of the scene light it
// gives (1 at the top of the signal). The OOTF, which raises each pixel by
// its BT.2100 luminance to the power 0.2 (system gamma 1.2), is
// OpenColorIO's Rec.2100 surround function.
OCIO::TransformRcPtr hybridLogGamma()
{
    constexpr double a = 0.17883277, b = 1 - 4 * a;
    const double c = 0.5 - a * std::log(4 * a);
    constexpr unsigned long kEntries = 4096;
    constexpr double kPeak = 1000.0, kWhite = 100.0, kSystemGamma = 1.2;
    auto table = OCIO::Lut1DTransform::Create(kEntries, false);
    table->setInterpolation(OCIO::INTERP_LINEAR);
    for (unsigned long i = 0; i < kEntries; ++i) {
        const double signal = static_cast<double>(i) / (kEntries - 1);
        const double scene =
            signal <= 0.5 ? signal * signal / 3 : (std::exp((signal - c) / a) + b) / 12;
        const auto value = static_cast<float>(scene);
        table->setValue(i, value, value, value);
    }
    auto group = OCIO::GroupTransform::Create();
    group->appendTransform(table);
    const double ootf[] = {kSystemGamma};
    group->appendTransform(
        OCIO::FixedFunctionTransform::Create(OCIO::FIXED_FUNCTION_REC2100_SURROUND, ootf, 1));
    const double gain = kPeak / kWhite;
    const double m44[16] = {gain, 0, 0, 0, 0, gain, 0, 0, 0, 0, gain, 0, 0, 0, 0, 1};
    auto toWhite = OCIO::MatrixTransform::Create();
    toWhite->setMatrix(m44);
    group->appendTransform(toWhite);
    return group;
}

const std::string& noHostName()
{
    static const std::string none;
    return none;
}

const CurveEntry kCurves[] = {
    {"Linear", "ImageGammaLinear", CS::Linear, [] { return OCIO::TransformRcPtr(); }},
    {"Rec709", "ImageGammaRec709", CS::Rec709, [] { return moncurve(1.0 / 0.45, 0.099); }},
    {"sRGB", "ImageGammaSRGB", CS::sRGB, [] { return moncurve(2.4, 0.055); }},
    {"BT1886", "ImageGammaBT1886", noHostName, displayGamma},
    {"Log3G10", "ImageGammaLog3G10", noHostName, log3G10},
    // Log3G12 is odd-symmetric; integer samples hold only its positive half.
    {"Log3G12", "ImageGammaLog3G12", noHostName,
     [] { return inverseLog(0.184904, 0.0, 347.189667, 1.0); }},
    // Cineon: black at 95 and white at 685 of 1023, 0.002 density a code.
    {"REDlogFilm", "ImageGammaREDlogFilm", CS::RedLogFilm,
     [] {
         const double k = std::pow(10.0, (95.0 - 685.0) / 300.0);
         return inverseLog(300.0 / 1023.0, 685.0 / 1023.0, 1.0 - k, k);
     }},
    {"REDlog", "ImageGammaREDlog", CS::RedLog,
     [] {
         const double k = std::pow(10.0, -1023.0 / 511.0);
         return inverseLog(511.0 / 1023.0, 1.0, 1.0 - k, k);
     }},
    {"HDR2084", "ImageGammaHDR2084", noHostName,
     [] { return builtinTransform("CURVE - ST-2084_to_LINEAR"); }},
    {"HybridLogGamma", "ImageGammaHybridLogGamma", noHostName, hybridLogGamma},
    {"Gamma2_2", "ImageGamma2_2", noHostName, [] { return power(2.2); }},
    {"Gamma2_6", "ImageGamma2_6", noHostName, [] { return power(2.6); }},
    {"REDspace", "ImageGammaREDspace", noHostName, displayGamma},
    {"REDgamma", "ImageGammaREDgamma", noHostName, displayGamma},
    {"REDgamma2", "ImageGammaREDgamma2", noHostName, displayGamma},
    {"REDgamma3", "ImageGammaREDgamma3", noHostName, displayGamma},
    {"REDgamma4", "ImageGammaREDgamma4", noHostName, displayGamma},
};

struct PrimariesEntry
{
    const char* decodeName;
    const std::string& (*hostName)();
    const Chromaticities* primaries; // null: camera RGB
};

// Only the spaces whose primaries the reader may leave unset; every other
// space comes with its primaries on the frame.
const PrimariesEntry kPrimaries[] = {
    {"ImageColorREDWideGamutRGB", CS::RedWideGamut, &kRedWideGamutPrimaries},
    {"ImageColorRec709", CS::Rec709, &kRec709Primaries},
    {"ImageColorSRGB", CS::sRGB, &kRec709Primaries},
    {"ImageColorREDspace", CS::RedSpace, &kRec709Primaries},
    {"ImageColorRec2020", CS::Rec2020, &kRec2020Primaries},
    {"ImageColorAdobe1998", CS::AdobeRGB, &kAdobeRgbPrimaries},
    {"ImageColorDCIP3", noHostName, &kDciP3Primaries},
    {"ImageColorDCIP3D65", noHostName, &kP3D65Primaries},
    {"ImageColorProPhotoRGB", noHostName, &kProPhotoPrimaries},
    {"ACES", CS::ACES, &kAcesAp0Primaries},
    {"ImageColorCameraRGB", noHostName, nullptr},
};

// The built-ins for a curve on a gamut, to ACES2065-1.
struct BuiltinEntry
{
    const char* curve;
    const Chromaticities* primaries;
    const char* style;
};

const BuiltinEntry kBuiltins[] = {
    {"Log3G10", &kRedWideGamutPrimaries, "RED_LOG3G10-RWG_to_ACES2065-1"},
    {"REDlogFilm", &kRedWideGamutPrimaries, "RED_REDLOGFILM-RWG_to_ACES2065-1"},
    {"Linear", &kAcesAp0Primaries, "IDENTITY"},
};

std::string attributeText(const ZanFB::FrameBuffer& frame, const char* name)
{
    const ZanFB::FBAttribute* attribute = frame.findAttribute(name);
    return attribute ? attribute->valueAsString() : std::string();
}

// The decode's name decides when the frame has one; the host's name only
// for a frame without it.
template <class Entry, std::size_t N>
const Entry* lookUp(const Entry (&table)[N], const std::string& decodeName,
                    const std::string& hostName)
{
    for (const Entry& entry : table) {
        if (decodeName.empty() ? !hostName.empty() && hostName == entry.hostName()
                               : decodeName == entry.decodeName) {
            return &entry;
        }
    }
    return nullptr;
}

// The reader stores primaries as float: equal to a published set within that.
bool samePrimaries(const Chromaticities& a, const Chromaticities& b)
{
    const double x[] = {a.redX, a.redY, a.greenX, a.greenY, a.blueX, a.blueY, a.whiteX, a.whiteY};
    const double y[] = {b.redX, b.redY, b.greenX, b.greenY, b.blueX, b.blueY, b.whiteX, b.whiteY};
    for (int i = 0; i < 8; ++i) {
        if (std::abs(x[i] - y[i]) > 1e-5) {
            return false;
        }
    }
    return true;
}

std::array<double, 3> xyzOf(double x, double y)
{
    return {x / y, 1.0, (1.0 - x - y) / y};
}

OCIO::TransformRcPtr matrixTransform(const Matrix3& m)
{
    const double m44[16] = {m[0][0], m[0][1], m[0][2], 0, m[1][0], m[1][1], m[1][2], 0,
                            m[2][0], m[2][1], m[2][2], 0, 0,       0,       0,       1};
    auto transform = OCIO::MatrixTransform::Create();
    transform->setMatrix(m44);
    return transform;
}

} // namespace

std::optional<Chromaticities> describedPrimaries(const ZanFB::FrameBuffer& frame)
{
    const std::vector<float>& p = frame.primaries(); // white, red, green, blue
    if (p.size() == 8) {
        return Chromaticities{p[2], p[3], p[4], p[5], p[6], p[7], p[0], p[1]};
    }
    const PrimariesEntry* named = lookUp(kPrimaries, "", frame.primaryColorSpace());
    if (named == nullptr) {
        named = lookUp(kPrimaries, attributeText(frame, kColorSpaceAttribute), "");
    }
    if (named == nullptr || named->primaries == nullptr) {
        return std::nullopt;
    }
    return *named->primaries;
}

Matrix3 multiply(const Matrix3& a, const Matrix3& b)
{
    Matrix3 m{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k) {
                m[r][c] += a[r][k] * b[k][c];
            }
        }
    }
    return m;
}

Matrix3 inverse(const Matrix3& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The cofactor of m[j][i], over the determinant.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            r[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    }
    return r;
}

Matrix3 rgbToXyz(const Chromaticities& p)
{
    const auto r = xyzOf(p.redX, p.redY), g = xyzOf(p.greenX, p.greenY),
               b = xyzOf(p.blueX, p.blueY), w = xyzOf(p.whiteX, p.whiteY);
    const Matrix3 columns = {{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
    const Matrix3 inv = inverse(columns);
    Matrix3 m{};
    for (int c = 0; c < 3; ++c) {
        const double scale = inv[c][0] * w[0] + inv[c][1] * w[1] + inv[c][2] * w[2];
        for (int row = 0; row < 3; ++row) {
            m[row][c] = columns[row][c] * scale;
        }
    }
    return m;
}

Matrix3 bradford(double fromX, double fromY, double toX, double toY)
{
    const Matrix3 cone = {
        {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const auto from = xyzOf(fromX, fromY), to = xyzOf(toX, toY);
    Matrix3 scale{};
    for (int i = 0; i < 3; ++i) {
        const double f = cone[i][0] * from[0] + cone[i][1] * from[1] + cone[i][2] * from[2];
        const double t = cone[i][0] * to[0] + cone[i][1] * to[1] + cone[i][2] * to[2];
        scale[i][i] = t / f;
    }
    return multiply(inverse(cone), multiply(scale, cone));
}

SceneColour sceneColourOf(const ZanFB::FrameBuffer& frame)
{
    SceneColour scene;
    const CurveEntry* curve =
        lookUp(kCurves, attributeText(frame, kGammaAttribute), frame.transferFunction());
    if (curve == nullptr) {
        curve = &kCurves[0];
    }
    scene.curve = curve->name;
    scene.primaries = describedPrimaries(frame);
    const Chromaticities primaries = scene.primaries.value_or(kRec709Primaries);

    for (const BuiltinEntry& entry : kBuiltins) {
        if (scene.curve == entry.curve && samePrimaries(primaries, *entry.primaries)) {
            scene.builtin = entry.style;
            scene.toAces = builtinTransform(entry.style);
            return scene;
        }
    }

    auto group = OCIO::GroupTransform::Create();
    if (OCIO::TransformRcPtr linearise = curve->linearise()) {
        group->appendTransform(linearise);
    }
    if (!samePrimaries(primaries, kAcesAp0Primaries)) {
        const Matrix3 toXyzD65 = multiply(
            bradford(primaries.whiteX, primaries.whiteY, 0.3127, 0.3290), rgbToXyz(primaries));
        group->appendTransform(matrixTransform(toXyzD65));
        OCIO::TransformRcPtr xyzToAces = builtinTransform("UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD");
        xyzToAces->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
        group->appendTransform(xyzToAces);
    }
    scene.toAces = group;
    return scene;
}

bool sameSceneColour(const ZanFB::FrameBuffer& a, const ZanFB::FrameBuffer& b)
{
    const SceneColour first = sceneColourOf(a), second = sceneColourOf(b);
    return first.curve == second.curve && first.builtin == second.builtin &&
           first.primaries == second.primaries;
}

} // namespace zanread
