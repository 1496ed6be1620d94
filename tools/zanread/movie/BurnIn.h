// Burn-in for editorial proxies: the clip name at the bottom left and the
// timecode at the bottom right of a display picture, in a 5x7 pixel font
// scaled with the picture (one font pixel per 480 pixels of width), light
// grey on a darkened strip so that it reads over any picture. Lower-case
// letters are drawn as capitals; characters without a glyph as '?'.
#pragma once

#include "DisplayPicture.h"

#include <string>

namespace zanread {

void burnIn(DisplayPicture& picture, const std::string& left, const std::string& right);

} // namespace zanread
