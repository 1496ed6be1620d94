// IPP2's output tone map and highlight roll-off, by R3DSDK ToneMap and
// RollOff value. RED publishes neither curve; these are the stand-in's own
// (docs/image-pipeline.md): simple, monotonic, continuous, odd below zero,
// acting on scene-linear values before the transfer curve.
#pragma once

namespace r3dimaging {

// Where the tone map pivots: 18 % grey stays where it is.
inline constexpr double kToneMapPivot = 0.18;

bool isKnownToneMap(int toneMap);
bool isKnownRollOff(int rollOff);

// A contrast curve in log2 around the pivot:
//   L = log2(x / pivot),  L' = L + (k - 1) s tanh(L / s),  x' = pivot 2^L'
// with slope k at grey (Low 1.1, Medium 1.2, High 1.35; None: identity) and
// slope 1 far from it, s = 2.5 stops. Unknown values give x back.
double toneMap(int toneMap, double linear);
double inverseToneMap(int toneMap, double mapped);
// The contrast k at grey, 1 for None.
double toneMapContrast(int toneMap);

// A highlight shoulder towards display white `white` (the scene-linear value
// the curve shows as its top code): u = x / white, knee k (Hard 0.9, Medium
// 0.8, Soft 0.7, Very Soft 0.6), u' = u up to the knee, above it
//   u' = k + (1 - k) (1 - exp(-(u - k) / (1 - k))),
// which leaves the knee with slope 1 and approaches white without reaching
// it. None leaves x as it is: the output's clamp is its hard clip. Unknown
// values give x back.
double rollOff(int rollOff, double linear, double white);
// The inverse; infinite at and above white.
double inverseRollOff(int rollOff, double shown, double white);
// The knee as a share of white, 1 for None.
double rollOffKnee(int rollOff);

} // namespace r3dimaging
