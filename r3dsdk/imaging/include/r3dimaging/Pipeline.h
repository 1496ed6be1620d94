// Everything after demosaic: remove the recorded exposure, white balance,
// exposure compensation, ISO, exposure adjust, [IPP2's creative stage: CDL
// and creative 3D LUT in REDWideGamutRGB/Log3G10], camera RGB
// (REDWideGamutRGB) -> output space, saturation, tone map, highlight
// roll-off, transfer curve, contrast. Built once per decode call, then applied to row strips on any
// number of threads at once.
#pragma once

#include "r3dimaging/Cdl.h"
#include "r3dimaging/TransferCurves.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace r3dimaging {

class CurveTable;
class CubeLut;

// The look the clip was recorded with (its header's ISO, Kelvin, tint, exposure).
struct RecordedLook
{
    std::uint32_t iso;
    float kelvin, tint, exposure;
};

// ACES half-float type / other half-float type / integer types.
enum class Output
{
    SceneLinearAces,
    SceneLinear,
    Encoded
};

// IPP2's output settings; constructed, they change nothing. The tone map and
// roll-off act on the Encoded output only, whatever its curve: which
// decodes apply them is the colour version's business, not the pipeline's.
struct OutputRendering
{
    float exposureAdjust = 0; // stops
    int toneMap = 3;          // R3DSDK::ToneMap, ToneMap_None
    int rollOff = 0;          // R3DSDK::RollOff, RollOff_None
};

// Legacy's look; constructed, it changes nothing. Saturation scales each
// pixel's distance from its own luminance (of the output's primaries) in
// linear light; contrast scales an encoded value's distance from the code of
// 18 % grey, y' = grey + (y - grey) (1 + contrast), on the Encoded output
// only. Which decodes apply them is the colour version's business.
struct LegacyLook
{
    float saturation = 1;   // 0 grey, 1 as it is
    float contrast = 0;     // -1 flat grey, 0 as it is, 1 twice the slope
    PdlogCurve customPdlog; // the curve of kGammaCustomPDlog
};

// IPP2's creative stage; constructed, it changes nothing. Between primary
// development and the output transform, on REDWideGamutRGB encoded as
// Log3G10: the CDL (an identity one is left out), then the creative 3D LUT,
// whose output is taken as REDWideGamutRGB/Log3G10 too. Which decodes apply
// it is the colour version's business. The LUT must outlive the pipeline.
struct CreativeLook
{
    Cdl cdl;
    const CubeLut* lut = nullptr; // null: none

    bool isEmpty() const { return cdl.isIdentity() && !lut; }
};

class Pipeline
{
  public:
    // colorSpace and gammaCurve are the R3DSDK enum values (as int).
    Pipeline(const RecordedLook& recorded, std::uint32_t iso, float kelvin, float tint,
             float exposure, int colorSpace, int gammaCurve, Output output,
             const OutputRendering& rendering = {}, const LegacyLook& look = {},
             const CreativeLook& creative = {});

    // False for an unknown colour space, gamma curve, tone map or roll-off
    // value, a setting (the CDL's too) that is not a finite number, or on the Encoded output
    // a custom PDlog curve whose white code is not above its black one or
    // whose gamma is not positive.
    bool valid() const { return m_valid; }

    // In place on interleaved RGB floats; Encoded output clamped to [0, 1].
    // Allocates nothing; an invalid pipeline leaves the pixels as they are.
    void apply(float* rgb, std::size_t pixels) const;

    // Whether apply does nothing but the matrix: a valid pipeline without
    // a creative stage, a curve or contrast (the scene-linear outputs with
    // the default look).
    bool isMatrixOnly() const
    {
        return m_valid && !m_creative && !m_encode && !m_hlgDisplayLight && m_contrast == 0.0f;
    }

    // Row-major camera RGB -> output matrix with every gain folded in; with
    // a creative stage, the gains come before it, and this is the matrix
    // after it.
    const std::array<float, 9>& matrix() const { return m_matrix; }

  private:
    // Primary development's gains, Log3G10, the CDL, the LUT, back to linear light.
    void applyCreative(float* chunk, std::size_t count) const;
    // The transfer curve (with the tone map and roll-off) of the Encoded output.
    void encode(float* chunk, std::size_t count) const;
    void applyHlg(float* chunk, std::size_t count) const;
    void applyContrast(float* chunk, std::size_t count) const;

    bool m_valid = false;
    std::array<float, 9> m_matrix{};
    // The creative stage: the gains before it, and what it applies.
    bool m_creative = false;
    std::array<float, 3> m_gains{};
    Cdl m_cdl;
    bool m_applyCdl = false;
    const CubeLut* m_lut = nullptr;
    const CurveTable* m_curve = nullptr;          // a static table or m_ownCurve; null: no curve
    std::shared_ptr<const CurveTable> m_ownCurve; // a curve of this decode's own
    bool m_encode = false;
    float m_contrast = 0;
    float m_greyCode = 0; // the curve's code of 18 % grey, contrast's pivot
    // HLG: display light per component, then the luminance's gain, then
    // m_curve is the OETF.
    const CurveTable* m_hlgDisplayLight = nullptr;
    const CurveTable* m_hlgGain = nullptr;
    std::array<float, 3> m_luminance{}; // of the output's primaries
};

} // namespace r3dimaging
