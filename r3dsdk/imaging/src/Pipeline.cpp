#include "r3dimaging/Pipeline.h"

#include "CurveTable.h"

#include "r3dimaging/ColorSpaces.h"
#include "r3dimaging/Matrix3.h"
#include "r3dimaging/TransferCurves.h"
#include "r3dimaging/WhiteBalance.h"

#include <algorithm>
#include <cmath>

namespace r3dimaging {

Pipeline::Pipeline(const RecordedLook& recorded, std::uint32_t iso, float kelvin, float tint,
                   float exposure, int colorSpace, int gammaCurve, Output output)
{
    const bool finite = std::isfinite(kelvin) && std::isfinite(tint) && std::isfinite(exposure) &&
                        std::isfinite(recorded.kelvin) && std::isfinite(recorded.tint) &&
                        std::isfinite(recorded.exposure);
    if (!finite || iso == 0 || !isKnownColorSpace(colorSpace) || !isKnownCurve(gammaCurve)) {
        return;
    }

    // Camera RGB is REDWideGamutRGB; the ACES type always delivers AP0.
    Matrix3 toOutput = identity3();
    const Chromaticities* target =
        output == Output::SceneLinearAces ? &acesAp0() : chromaticitiesOf(colorSpace);
    if (target) {
        toOutput = rgbToRgb(redWideGamutRgb(), *target);
    }

    // Gains are per channel and commute, so the recorded exposure's removal,
    // white balance, exposure compensation and ISO become one diagonal.
    const double isoGain = recorded.iso > 0 ? double(iso) / double(recorded.iso) : 1.0;
    const double level = std::exp2(double(exposure) - double(recorded.exposure)) * isoGain;
    Vector3 gains = whiteBalanceGains(recorded.kelvin, recorded.tint, kelvin, tint);
    for (double& g : gains) {
        g *= level;
    }
    const Matrix3 total = multiply(toOutput, diagonal(gains));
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
    if (m_encode) {
        m_curve = curveTableOf(gammaCurve);
    }
    m_valid = !m_encode || m_curve != nullptr;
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
        for (std::size_t p = 0; p < count; ++p) {
            float* px = chunk + 3 * p;
            const float r = px[0], g = px[1], b = px[2];
            px[0] = m0 * r + m1 * g + m2 * b;
            px[1] = m3 * r + m4 * g + m5 * b;
            px[2] = m6 * r + m7 * g + m8 * b;
        }
        if (m_encode) {
            const CurveTable& curve = *m_curve;
            for (std::size_t i = 0; i < 3 * count; ++i) {
                chunk[i] = curve(chunk[i]);
            }
        }
    }
}

} // namespace r3dimaging
