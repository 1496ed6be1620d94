// 3x3 matrices in double precision for building colour conversions.
#pragma once

#include "r3dimaging/ColorSpaces.h"

#include <array>

namespace r3dimaging {

struct Matrix3
{
    double m[3][3];
};

using Vector3 = std::array<double, 3>;

Matrix3 identity3();
Matrix3 multiply(const Matrix3& a, const Matrix3& b); // a * b
Vector3 multiply(const Matrix3& a, const Vector3& v);
Matrix3 diagonal(const Vector3& d);
// Inverse; a singular matrix gives all zeros.
Matrix3 invert(const Matrix3& m);

// XYZ (Y = 1 for white) of a chromaticity.
Vector3 xyToXyz(double x, double y);

// RGB -> XYZ by SMPTE RP 177: columns are the primaries' XYZ scaled so that
// RGB (1, 1, 1) gives the white's XYZ with Y = 1.
Matrix3 rgbToXyz(const Chromaticities& c);
// Bradford chromatic adaptation of XYZ from one white to another.
Matrix3 bradford(double srcWx, double srcWy, double dstWx, double dstWy);
// RGB in `from` -> RGB in `to`, with Bradford adaptation when the whites differ.
Matrix3 rgbToRgb(const Chromaticities& from, const Chromaticities& to);

} // namespace r3dimaging
