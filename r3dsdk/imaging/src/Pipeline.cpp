#include "r3dimaging/Pipeline.h"

#include "CurveTable.h"
#include "Curves.h"
#include "RenderTables.h"

#include "r3dimaging/ColorSpaces.h"
#include "r3dimaging/CubeLut.h"
#include "r3dimaging/Matrix3.h"
#include "r3dimaging/ToneCurves.h"
#include "r3dimaging/TransferCurves.h"
#include "r3dimaging/WhiteBalance.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace r3dimaging {

namespace {

// Saturation in linear light: s I + (1 - s) 1 w^T, w the luminance of the
// output's primaries (summing to 1), so that a neutral stays as it is.
Matrix3 saturationMatrix(double saturation, const Chromaticities& primaries)
{
    const Matrix3 toXyz = rgbToXyz(primaries);
    Matrix3 m{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m.m[i][j] = (1.0 - saturation) * toXyz.m[1][j] + (i == j ? saturation : 0.0);
        }
    }
    return m;
}

// Log3G10 unclamped, for the creative stage: values above 1 (more than ten
// stops over grey) and below 0 reach the CDL as they are.
const CurveTable& log3g10Table()
{
    static const CurveTable table([](double x) { return encodeCurve(kGammaLog3G10, x); }, 0.0,
                                  -std::numeric_limits<float>::max(),
                                  std::numeric_limits<float>::max());
    return table;
}

// Log3G10's inverse, computed: its exponential bends too fast for a table
// to stay within a fraction of a code in the highlights.
inline float log3g10Decode(float y)
{
    constexpr float kExponentScale = float(3.321928094887362 / kLog3G10A); // log2(10) / a
    constexpr float b = float(kLog3G10B), c = float(kLog3G10C), g = float(kLog3G10G);
    return y < 0.0f ? y / g - c : (std::exp2(y * kExponentScale) - 1.0f) / b - c;
}

} // namespace

Pipeline::Pipeline(const RecordedLook& recorded, std::uint32_t iso, float kelvin, float tint,
                   float exposure, int colorSpace, int gammaCurve, Output output,
                   const OutputRendering& rendering, const LegacyLook& look,
                   const CreativeLook& creative)
{
    const bool finite = std::isfinite(kelvin) && std::isfinite(tint) && std::isfinite(exposure) &&
                        std::isfinite(recorded.kelvin) && std::isfinite(recorded.tint) &&
                        std::isfinite(recorded.exposure) &&
                        std::isfinite(rendering.exposureAdjust) && std::isfinite(look.saturation) &&
                        std::isfinite(look.contrast) && creative.cdl.isFinite();
    if (!finite || iso == 0 || !isKnownColorSpace(colorSpace) || !isKnownCurve(gammaCurve) ||
        !isKnownToneMap(rendering.toneMap) || !isKnownRollOff(rendering.rollOff)) {
        return;
    }

    // Camera RGB is REDWideGamutRGB; the ACES type always delivers AP0.
    Matrix3 toOutput = identity3();
    const Chromaticities* target =
        output == Output::SceneLinearAces ? &acesAp0() : chromaticitiesOf(colorSpace);
    if (target) {
        toOutput = rgbToRgb(redWideGamutRgb(), *target);
    }
    if (look.saturation != 1.0f) {
        toOutput = multiply(saturationMatrix(look.saturation, target ? *target : redWideGamutRgb()),
                            toOutput);
    }

    // Gains are per channel and commute, so the recorded exposure's removal,
    // white balance, exposure compensation, ISO and exposure adjust become one
    // diagonal. ISO is relative to the clip's own: twice the ISO is one stop.
    const double isoGain = recorded.iso > 0 ? double(iso) / double(recorded.iso) : 1.0;
    const double level =
        std::exp2(double(exposure) - double(recorded.exposure) + double(rendering.exposureAdjust)) *
        isoGain;
    Vector3 gains = whiteBalanceGains(recorded.kelvin, recorded.tint, kelvin, tint);
    for (double& g : gains) {
        g *= level;
    }
    // The creative stage works between the gains and the output's matrix.
    m_creative = !creative.isEmpty();
    const Matrix3 total = m_creative ? toOutput : multiply(toOutput, diagonal(gains));
    for (int c = 0; c < 3; ++c) {
        m_gains[c] = float(gains[c]);
        if (m_creative && !std::isfinite(m_gains[c])) {
            return;
        }
    }
    m_cdl = creative.cdl;
    m_applyCdl = !creative.cdl.isIdentity();
    m_lut = creative.lut;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m_matrix[3 * i + j] = float(total.m[i][j]);
            // Settings far outside any camera's range (a tint of millions,
            // exposure of hundreds of stops) leave nothing sensible to apply.
            if (!std::isfinite(m_matrix[3 * i + j])) {
                return;
            }
        }
    }

    m_encode = output == Output::Encoded;
    if (m_encode && gammaCurve == kGammaHybridLogGamma) {
        const Matrix3 toXyz = rgbToXyz(target ? *target : redWideGamutRgb());
        for (int c = 0; c < 3; ++c) {
            m_luminance[c] = float(toXyz.m[1][c]);
        }
        m_hlgDisplayLight = hlgDisplayLightTableOf(rendering.toneMap, rendering.rollOff);
        m_hlgGain = &hlgGainTable();
        m_curve = &hlgOetfTable();
        if (!m_hlgDisplayLight) {
            return;
        }
    } else if (m_encode && gammaCurve == kGammaCustomPDlog) {
        const PdlogCurve& c = look.customPdlog;
        const bool finiteCurve =
            std::isfinite(c.blackCode) && std::isfinite(c.whiteCode) && std::isfinite(c.gamma);
        if (!finiteCurve || !(c.whiteCode > c.blackCode) || !(c.gamma > 0.0)) {
            return;
        }
        m_ownCurve = renderTableFor(c, rendering.toneMap, rendering.rollOff);
        m_curve = m_ownCurve.get();
    } else if (m_encode) {
        m_curve = renderTableOf(gammaCurve, rendering.toneMap, rendering.rollOff);
    }
    m_valid = !m_encode || m_curve != nullptr;
    if (m_valid && m_encode && look.contrast != 0.0f) {
        // The pivot: where the road without contrast takes a neutral 18 % grey.
        float grey[3] = {float(kToneMapPivot), float(kToneMapPivot), float(kToneMapPivot)};
        encode(grey, 1);
        m_greyCode = grey[1];
        m_contrast = look.contrast;
    }
}

void Pipeline::applyContrast(float* chunk, std::size_t count) const
{
    const float slope = 1.0f + m_contrast, grey = m_greyCode;
    for (std::size_t i = 0; i < 3 * count; ++i) {
        chunk[i] = clampBranchFree(grey + (chunk[i] - grey) * slope, 0.0f, 1.0f);
    }
}

// BT.2100's inverse OOTF scales the three components of a pixel alike, by a
// gain of their luminance; the tone map and roll-off come before it, in
// display light.
void Pipeline::applyHlg(float* chunk, std::size_t count) const
{
    const CurveTable& light = *m_hlgDisplayLight;
    const CurveTable& gainOf = *m_hlgGain;
    const CurveTable& oetf = *m_curve;
    const float w0 = m_luminance[0], w1 = m_luminance[1], w2 = m_luminance[2];
    for (std::size_t i = 0; i < 3 * count; ++i) {
        chunk[i] = light(chunk[i]);
    }
    for (std::size_t p = 0; p < count; ++p) {
        float* px = chunk + 3 * p;
        const float gain = gainOf(w0 * px[0] + w1 * px[1] + w2 * px[2]);
        px[0] *= gain;
        px[1] *= gain;
        px[2] *= gain;
    }
    for (std::size_t i = 0; i < 3 * count; ++i) {
        chunk[i] = oetf(chunk[i]);
    }
}

void Pipeline::encode(float* chunk, std::size_t count) const
{
    if (m_hlgDisplayLight) {
        applyHlg(chunk, count);
    } else if (m_encode) {
        const CurveTable& curve = *m_curve;
        for (std::size_t i = 0; i < 3 * count; ++i) {
            chunk[i] = curve(chunk[i]);
        }
    }
}

void Pipeline::applyCreative(float* chunk, std::size_t count) const
{
    const CurveTable& log = log3g10Table();
    const float g0 = m_gains[0], g1 = m_gains[1], g2 = m_gains[2];
    for (std::size_t p = 0; p < count; ++p) {
        float* px = chunk + 3 * p;
        px[0] = log(px[0] * g0);
        px[1] = log(px[1] * g1);
        px[2] = log(px[2] * g2);
    }
    if (m_applyCdl) {
        applyCdl(m_cdl, chunk, count);
    }
    if (m_lut) {
        m_lut->apply(chunk, count);
    }
    for (std::size_t i = 0; i < 3 * count; ++i) {
        chunk[i] = log3g10Decode(chunk[i]);
    }
}

void Pipeline::apply(float* rgb, std::size_t pixels) const
{
    if (!m_valid) {
        return;
    }
    const float m0 = m_matrix[0], m1 = m_matrix[1], m2 = m_matrix[2];
    const float m3 = m_matrix[3], m4 = m_matrix[4], m5 = m_matrix[5];
    const float m6 = m_matrix[6], m7 = m_matrix[7], m8 = m_matrix[8];
    // In chunks, so that the curve pass finds the matrix pass's output in cache.
    constexpr std::size_t kChunk = 1024;
    for (std::size_t start = 0; start < pixels; start += kChunk) {
        const std::size_t count = std::min(kChunk, pixels - start);
        float* chunk = rgb + 3 * start;
        if (m_creative) {
            applyCreative(chunk, count);
        }
        for (std::size_t p = 0; p < count; ++p) {
            float* px = chunk + 3 * p;
            const float r = px[0], g = px[1], b = px[2];
            px[0] = m0 * r + m1 * g + m2 * b;
            px[1] = m3 * r + m4 * g + m5 * b;
            px[2] = m6 * r + m7 * g + m8 * b;
        }
        encode(chunk, count);
        if (m_contrast != 0.0f) {
            applyContrast(chunk, count);
        }
    }
}

} // namespace r3dimaging
