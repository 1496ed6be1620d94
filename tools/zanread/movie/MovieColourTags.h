// The primaries and curve a movie is tagged with, by the display its code
// values are for: BT.709 for Rec.1886 on Rec.709, BT.2020 primaries for
// Rec.1886 on Rec.2020, the sRGB curve for sRGB. Rec.1886 is tagged as
// BT.709's curve, as video is; a display found in none of these (a
// config's) keeps BT.709.
#pragma once

#include "DisplayTransform.h"
#include "MovieEncoder.h"

namespace zanread {

MovieColourTags movieColourTagsFor(const DisplayDescription& display);

} // namespace zanread
