// White balance from Kelvin and tint, as gains on camera RGB.
#pragma once

#include "r3dimaging/Matrix3.h"

namespace r3dimaging {

// Tint units per unit of Duv (CIE 1960 uv distance from the Planckian locus):
// tint 100 moves the illuminant by 0.02.
inline constexpr double kTintPerDuv = 5000.0;

struct Chromaticity
{
    double x, y;
};

// Illuminant chromaticity: the Planckian locus (Kang et al. 2002, Kelvin
// limited to 1667..100000, the fit's upper cubic carried on above 25000), moved perpendicular to it
// in CIE 1960 uv by Duv = tint / kTintPerDuv (positive Duv is the green side). A positive tint so
// names a greener light, and correcting for it makes the picture more magenta,
// as a higher Kelvin names a bluer light and correcting for it makes it warmer.
Chromaticity illuminantOf(double kelvin, double tint);

// Gains (R, G, B) on camera RGB that turn a picture balanced for the recorded
// white into one balanced for (kelvin, tint): the camera RGB of the recorded
// white divided by that of the chosen illuminant, normalised to green 1.
// Exactly (1, 1, 1) when kelvin and tint equal the recorded ones.
Vector3 whiteBalanceGains(double recordedKelvin, double recordedTint, double kelvin, double tint);

} // namespace r3dimaging
