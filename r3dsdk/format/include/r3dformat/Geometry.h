// How a picture is cut into Bayer planes and coded bands.
#pragma once

#include "r3dformat/Clip.h"

namespace r3dformat {

// Fills planeWidth, planeHeight, bandRows, bandCount and levels from the
// header's width and height: bands of 128 plane rows for large pictures,
// fewer (still a multiple of 32) for small ones, one band when the plane
// is shorter than 32 rows; five wavelet levels.
void fillGeometry(Header& header);

// Null when the header's geometry is consistent and within limits,
// otherwise what is wrong with it.
const char* geometryProblem(const Header& header);

} // namespace r3dformat
