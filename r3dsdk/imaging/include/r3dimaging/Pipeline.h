// Everything after demosaic: remove the recorded exposure, white balance,
// exposure compensation, ISO, camera RGB (REDWideGamutRGB) -> output space,
// transfer curve. Built once per decode call, then applied to row strips on
// any number of threads at once.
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

class Pipeline
{
  public:
    // colorSpace and gammaCurve are the R3DSDK enum values (as int).
    Pipeline(const RecordedLook& recorded, std::uint32_t iso, float kelvin, float tint,
             float exposure, int colorSpace, int gammaCurve, Output output);

    // False for an unknown colour space or gamma curve value, or a setting
    // that is not a finite number.
    bool valid() const { return m_valid; }

    // In place on interleaved RGB floats; Encoded output clamped to [0, 1].
    // Allocates nothing; an invalid pipeline leaves the pixels as they are.
    void apply(float* rgb, std::size_t pixels) const;

    // Row-major camera RGB -> output matrix with every gain folded in.
    const std::array<float, 9>& matrix() const { return m_matrix; }

  private:
    bool m_valid = false;
    std::array<float, 9> m_matrix{};
    const CurveTable* m_curve = nullptr; // static table, not owned; null: no curve
    bool m_encode = false;
};

} // namespace r3dimaging
