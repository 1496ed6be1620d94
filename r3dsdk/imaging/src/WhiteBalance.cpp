#include "r3dimaging/WhiteBalance.h"

#include "r3dimaging/ColorSpaces.h"

#include <algorithm>
#include <cmath>

namespace r3dimaging {

namespace {

// Kang's fit covers 1667..25000 K. Above it the upper cubic, a polynomial in
// 1/T, goes on smoothly and monotonically to (0.2404, 0.2351) as T grows
// without bound, within 0.001 of where the locus itself ends (0.2399,
// 0.2342): good enough for RED's white balance up to 100000 K.
constexpr double kKelvinMin = 1667.0, kKelvinMax = 100000.0;

// Kang, Moon, Hong, Lee, Cho, Kim (2002): cubic splines of the Planckian locus.
Chromaticity planckian(double kelvin)
{
    // Kelvin beyond the splines' range takes the colour of the nearer end: 1000 K is treated as
    // 1667 K.
    const double t = std::clamp(kelvin, kKelvinMin, kKelvinMax);
    const double t1 = 1e3 / t, t2 = t1 * t1, t3 = t2 * t1;
    // For 5000 K, t1 is 0.2 and x comes to about 0.3450, from which the last branch below gives y
    // of about 0.3516.
    const double x = t <= 4000.0 ? -0.2661239 * t3 - 0.2343589 * t2 + 0.8776956 * t1 + 0.179910
                                 : -3.0258469 * t3 + 2.1070379 * t2 + 0.2226347 * t1 + 0.240390;
    const double x2 = x * x, x3 = x2 * x;
    double y;
    if (t <= 2222.0) {
        y = -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683;
    } else if (t <= 4000.0) {
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    } else {
        y = 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
    }
    return {x, y};
}

struct Uv
{
    double u, v;
};

Uv toUv(Chromaticity c)
{
    const double d = -2.0 * c.x + 12.0 * c.y + 3.0;
    return {4.0 * c.x / d, 6.0 * c.y / d};
}

Chromaticity fromUv(Uv p)
{
    const double d = 2.0 * p.u - 8.0 * p.v + 4.0;
    return {3.0 * p.u / d, 2.0 * p.v / d};
}

Vector3 cameraRgbOf(Chromaticity c)
{
    // Inverted once, on the first call, and shared by later ones.
    static const Matrix3 xyzToCamera = invert(rgbToXyz(redWideGamutRgb()));
    return multiply(xyzToCamera, xyToXyz(c.x, c.y));
}

} // namespace

Chromaticity illuminantOf(double kelvin, double tint)
{
    const Chromaticity onLocus = planckian(kelvin);
    if (tint == 0.0) {
        return onLocus;
    }
    // The locus direction from a small step in Kelvin, within the clamped range.
    const double t = std::clamp(kelvin, kKelvinMin + 10.0, kKelvinMax - 10.0);
    // Clamping t first keeps these points 20 K apart. At 30000 K both would otherwise land on
    // 25000 K and len would be 0.
    const Uv a = toUv(planckian(t - 10.0)), b = toUv(planckian(t + 10.0));
    double nu = -(b.v - a.v), nv = b.u - a.u;
    if (nv < 0.0) { // the normal towards the green side (larger v)
        nu = -nu;
        nv = -nv;
    }
    // Dividing by the length makes duv a true distance in uv, independent of the 20 K step.
    const double len = std::hypot(nu, nv);
    const double duv = tint / kTintPerDuv;
    const Uv p = toUv(onLocus);
    return fromUv({p.u + duv * nu / len, p.v + duv * nv / len});
}

Vector3 whiteBalanceGains(double recordedKelvin, double recordedTint, double kelvin, double tint)
{
    const Vector3 recorded = cameraRgbOf(illuminantOf(recordedKelvin, recordedTint));
    const Vector3 chosen = cameraRgbOf(illuminantOf(kelvin, tint));
    Vector3 gains{};
    for (int c = 0; c < 3; ++c) {
        // Recorded over chosen: if the chosen white holds twice as much red relative to green, red
        // is halved. Green's own gain is 1, so overall level is left to the caller.
        gains[c] = (recorded[c] / recorded[1]) / (chosen[c] / chosen[1]);
    }
    return gains;
}

} // namespace r3dimaging
