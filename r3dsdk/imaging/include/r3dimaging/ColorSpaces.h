// Primaries and white points of the output colour spaces, by R3DSDK
// ImageColorSpace value.
#pragma once

namespace r3dimaging {

// CIE 1931 xy of white, red, green and blue.
struct Chromaticities
{
    double wx, wy, rx, ry, gx, gy, bx, by;
};

// P3-D65, added in RED's 9.0, by number: the 8.4 shape's header lacks its name.
inline constexpr int kColorDciP3D65 = 18;

// Id under which chromaticitiesOf answers ACES AP0 (not an SDK colour space).
inline constexpr int kAcesAp0Id = -1;

// Null for camera RGB (no conversion) and for values that are not colour spaces.
const Chromaticities* chromaticitiesOf(int colorSpace);
const Chromaticities& acesAp0();
// The sensor's native RGB, and so camera RGB.
const Chromaticities& redWideGamutRgb();
// True for every SDK colour-space value, camera RGB included.
bool isKnownColorSpace(int colorSpace);

} // namespace r3dimaging
