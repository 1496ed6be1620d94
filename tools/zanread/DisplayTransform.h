// How the samples of a decoded frame become display sRGB, for a person to
// look at: the frame's own colour description says how its samples encode
// light, and that is undone before the picture is shown.
//
//   1. Transfer curve. The decode's "RED/Decode/ImageGammaCurve" attribute
//      names the curve the samples carry, when the frame has one; it is
//      preferred to the transfer-function label because it also covers the
//      curves without a host name (Log3G10, HDR2084, ...) and because
//      half-float decodes are scene-linear whatever curve the reader holds.
//      Without it the host's transfer-function name is used (Linear, Rec709,
//      sRGB, RedLog, RedLogFilm); with neither the samples count as linear.
//   2. Primaries. The frame's primaries when set; otherwise those of its
//      primary colour-space name or of its "RED/Decode/ImageColorSpace"
//      attribute. Linear RGB in them becomes linear Rec.709 through a 3x3
//      matrix with Bradford adaptation to D65. Camera RGB has no published
//      primaries and is shown as it is.
//   3. Tone map. Values up to 0.8 pass unchanged; above that a soft
//      shoulder, 0.8 + 0.2 * t / (1 + t) with t = (x - 0.8) / 0.2, rolls
//      highlights off towards 1 without a hard clip (diffuse white 1.0
//      shows as 0.9, 4.0 as 0.988), keeping the slope 1 at the knee so
//      that mid-tones are untouched. Negative values and NaN become 0.
//   4. The sRGB curve, rounded to 8 bits.
#pragma once

#include <r3dimaging/ColorSpaces.h>
#include <r3dimaging/Matrix3.h>

#include <ZanFB/FrameBuffer.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zanread {

class DisplayTransform
{
  public:
    // gammaCurve: an R3D SDK gamma-curve value; primaries: the frame's, or
    // none for samples already in Rec.709 (or camera RGB).
    DisplayTransform(int gammaCurve, const std::optional<r3dimaging::Chromaticities>& primaries);

    static DisplayTransform forFrame(const ZanFB::FrameBuffer& frame);

    int gammaCurve() const noexcept { return m_curve; }
    bool convertsPrimaries() const noexcept { return m_convert; }

    // Encoded RGB samples (integer codes scaled to 0..1, or floats) to
    // scene-linear Rec.709, in place.
    void toLinearRec709(float* rgb, std::size_t pixels) const;

    static float toneMap(float linear);
    // Scene-linear Rec.709 to an 8-bit display sRGB code.
    static std::uint8_t displayCode(float linear);

  private:
    float decode(float encoded) const;

    int m_curve = 0;
    bool m_linear = true;
    bool m_convert = false;
    float m_matrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // decodeCurve sampled over [0, 1], where integer samples lie.
    std::vector<float> m_table;
};

} // namespace zanread
