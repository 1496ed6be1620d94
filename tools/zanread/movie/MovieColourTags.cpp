/*
 * Looks a display up in a small table, matching its primaries and its encoding together, and
 * returns the FFmpeg colour numbers paired with them.
 */
#include "MovieColourTags.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace zanread {
namespace {

struct StreamColour
{
    const Chromaticities* primaries;
    DisplayEncoding encoding;
    MovieColourTags tags;
};

const StreamColour kStreamColours[] = {
    {&kRec709Primaries, DisplayEncoding::Bt1886, {AVCOL_PRI_BT709, AVCOL_TRC_BT709}},
    {&kRec2020Primaries, DisplayEncoding::Bt1886, {AVCOL_PRI_BT2020, AVCOL_TRC_BT709}},
    {&kRec709Primaries, DisplayEncoding::Srgb, {AVCOL_PRI_BT709, AVCOL_TRC_IEC61966_2_1}},
};

} // namespace

MovieColourTags movieColourTagsFor(const DisplayDescription& display)
{
    for (const StreamColour& colour : kStreamColours) {
        if (display.primaries == *colour.primaries && display.encoding == colour.encoding) {
            return colour.tags;
        }
    }
    // Row 0 doubles as the fallback, so it must stay first: sRGB encoding on Rec.2020 primaries
    // matches no row and ends here.
    return kStreamColours[0].tags;
}

} // namespace zanread
