// Everything after demosaic: remove the recorded exposure, white balance,
// exposure compensation, ISO, exposure adjust, camera RGB (REDWideGamutRGB)
// -> output space, tone map, highlight roll-off, transfer curve. Built once per decode call, then
// applied to row strips on any number of threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace r3dimaging {

class CurveTable;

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

class Pipeline
{
  public:
    // colorSpace and gammaCurve are the R3DSDK enum values (as int).
    Pipeline(const RecordedLook& recorded, std::uint32_t iso, float kelvin, float tint,
             float exposure, int colorSpace, int gammaCurve, Output output,
             const OutputRendering& rendering = {});

    // False for an unknown colour space, gamma curve, tone map or roll-off
    // value, or a setting that is not a finite number.
    bool valid() const { return m_valid; }

    // In place on interleaved RGB floats; Encoded output clamped to [0, 1].
    // Allocates nothing; an invalid pipeline leaves the pixels as they are.
    void apply(float* rgb, std::size_t pixels) const;

    // Row-major camera RGB -> output matrix with every gain folded in.
    const std::array<float, 9>& matrix() const { return m_matrix; }

  private:
    void applyHlg(float* chunk, std::size_t count) const;

    bool m_valid = false;
    std::array<float, 9> m_matrix{};
    const CurveTable* m_curve = nullptr; // static table, not owned; null: no curve
    bool m_encode = false;
    // HLG: display light per component, then the luminance's gain, then
    // m_curve is the OETF.
    const CurveTable* m_hlgDisplayLight = nullptr;
    const CurveTable* m_hlgGain = nullptr;
    std::array<float, 3> m_luminance{}; // of the output's primaries
};

} // namespace r3dimaging
