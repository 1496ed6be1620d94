/*
 * Builds colour conversions from small matrix operations that return by value. A conversion
 * between two RGB spaces goes from source RGB to XYZ, through a Bradford step if the whites
 * differ, then through the inverse of the target's own RGB-to-XYZ matrix. Vectors are columns, so
 * in a product the rightmost matrix acts first.
 */
#include "r3dimaging/Matrix3.h"

#include <cmath>

namespace r3dimaging {

namespace {

// Cone response space of the Bradford transform.
constexpr Matrix3 kBradford{
    {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};

} // namespace

Matrix3 identity3()
{
    return diagonal({1.0, 1.0, 1.0});
}

Matrix3 diagonal(const Vector3& d)
{
    return Matrix3{{{d[0], 0.0, 0.0}, {0.0, d[1], 0.0}, {0.0, 0.0, d[2]}}};
}

Matrix3 multiply(const Matrix3& a, const Matrix3& b)
{
    Matrix3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                sum += a.m[i][k] * b.m[k][j];
            }
            r.m[i][j] = sum;
        }
    }
    return r;
}

Vector3 multiply(const Matrix3& a, const Vector3& v)
{
    Vector3 r{};
    for (int i = 0; i < 3; ++i) {
        r[i] = a.m[i][0] * v[0] + a.m[i][1] * v[1] + a.m[i][2] * v[2];
    }
    return r;
}

Matrix3 invert(const Matrix3& a)
{
    const auto& m = a.m;
    Matrix3 cof{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // Cyclic indices give the signed cofactor directly.
            cof.m[j][i] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
        }
    }
    const double det = m[0][0] * cof.m[0][0] + m[0][1] * cof.m[1][0] + m[0][2] * cof.m[2][0];
    // The finiteness test also catches NaN, for example from a chromaticity with y = 0. A tiny but
    // non-zero determinant is still divided by.
    if (det == 0.0 || !std::isfinite(det)) {
        return Matrix3{};
    }
    for (auto& row : cof.m) {
        for (double& v : row) {
            v /= det;
        }
    }
    return cof;
}

// y must not be zero. For x = 0.3127, y = 0.329 this gives about (0.9505, 1, 1.0891).
Vector3 xyToXyz(double x, double y)
{
    return {x / y, 1.0, (1.0 - x - y) / y};
}

Matrix3 rgbToXyz(const Chromaticities& c)
{
    const Vector3 r = xyToXyz(c.rx, c.ry), g = xyToXyz(c.gx, c.gy), b = xyToXyz(c.bx, c.by);
    const Matrix3 primaries{{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
    // Solves primaries * scale = white, so the scaled columns add up to the white. A primary with
    // negative y, like AP0's blue, gets a negative scale here.
    const Vector3 scale = multiply(invert(primaries), xyToXyz(c.wx, c.wy));
    return multiply(primaries, diagonal(scale));
}

Matrix3 bradford(double srcWx, double srcWy, double dstWx, double dstWy)
{
    const Vector3 src = multiply(kBradford, xyToXyz(srcWx, srcWy));
    const Vector3 dst = multiply(kBradford, xyToXyz(dstWx, dstWy));
    const Matrix3 scale = diagonal({dst[0] / src[0], dst[1] / src[1], dst[2] / src[2]});
    // Read from the right: into cone responses, scaled by the ratio of the whites, and back to
    // XYZ. The source white therefore lands on the destination white.
    return multiply(invert(kBradford), multiply(scale, kBradford));
}

Matrix3 rgbToRgb(const Chromaticities& from, const Chromaticities& to)
{
    Matrix3 toXyz = rgbToXyz(from);
    if (from.wx != to.wx || from.wy != to.wy) {
        // Adaptation works on XYZ, so it multiplies from the left, after the RGB-to-XYZ step.
        toXyz = multiply(bradford(from.wx, from.wy, to.wx, to.wy), toXyz);
    }
    return multiply(invert(rgbToXyz(to)), toXyz);
}

} // namespace r3dimaging
