// Burn-in for editorial proxies: a text in each corner of a display
// picture, inside title safe (an inset of 5 % of the picture's width and
// height on every side), in a 5x7 pixel font sized for the movie: one font
// pixel per 216 lines of the movie's height (5 at 1080, 3 at 720, at least
// 1), smaller where a text would not fit half the title-safe width. Light
// grey on a darkened box, so that it reads over any picture. Lower-case
// letters are drawn as capitals; characters without a glyph as '?'.
#pragma once

#include "BurnInFields.h"
#include "DisplayPicture.h"
#include "Framing.h"

namespace zanread {

// picture: as decoded, before it is scaled to the movie's height.
void burnIn(DisplayPicture& picture, int movieHeight, const BurnInLayout::Texts& texts);
// The same inside the part of the picture the movie shows (a fill crops
// it), which becomes shownHeight lines of the movie.
void burnIn(DisplayPicture& picture, const PixelRect& shown, int shownHeight,
            const BurnInLayout::Texts& texts);

// The font's scale for a movie movieHeight lines high.
int burnInScale(int movieHeight);

} // namespace zanread
