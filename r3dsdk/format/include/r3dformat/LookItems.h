// The clip items that record the look the camera applied on set for IPP2's
// creative stage. RED's keys say whether the CDL and the creative LUT are on
// by default and name the LUT's .cube sidecar and the ASC CDL file the
// camera was given; the CDL's numbers themselves, which RED keeps in its
// clip's header, are the stand-in's own items (docs/clip-format.md).
#pragma once

#include <array>
#include <optional>
#include <string>

namespace r3dformat {

inline constexpr char kCdlDefaultEnabledItem[] = "cdl_default_enabled";
inline constexpr char kCdlFilenameItem[] = "cdl_filename";
inline constexpr char kLut3dItem[] = "3d_lut";
inline constexpr char kLut3dDefaultEnabledItem[] = "3d_lut_default_enabled";
// Three numbers, red, green and blue, as "1.1 1 0.9".
inline constexpr char kCdlSlopeItem[] = "cdl_slope";
inline constexpr char kCdlOffsetItem[] = "cdl_offset";
inline constexpr char kCdlPowerItem[] = "cdl_power";
// A float.
inline constexpr char kCdlSaturationItem[] = "cdl_saturation";

// The shortest text that reads back to the same float (classic locale).
std::string numberText(float value);
// "r g b", each as numberText writes it.
std::string tripletText(const std::array<float, 3>& values);
// Three finite numbers and nothing else, or none.
std::optional<std::array<float, 3>> tripletOf(const std::string& text);

} // namespace r3dformat
