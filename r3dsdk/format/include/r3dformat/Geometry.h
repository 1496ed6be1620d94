// How a picture is cut into Bayer planes and coded bands.
#pragma once

#include "r3dformat/Clip.h"

namespace r3dformat {

// Fills planeWidth, planeHeight, bandRows, bandCount and levels from the
// header's width and height: bands of 128 plane rows for large pictures,
// 64 or 96 for smaller ones, one band when the plane is shorter than 64
// rows; five wavelet levels, fewer for planes at most
// 16 samples wide (the smallest power of two not below the plane width).
void fillGeometry(Header& header);

// Null when the header's geometry is consistent and within limits,
// otherwise what is wrong with it.
const char* geometryProblem(const Header& header);

} // namespace r3dformat
