// The metadata a reader attaches to the frames of a clip, as one table: a
// row per frame (its number, its identifier and every "RED/frame/" item)
// and, once, the clip's own items. Written as CSV, JSON or text lines.
//
// CSV (RFC 4180): the clip block first, one "name,value" record an item,
// then an empty record, then the table: one header row ("frame",
// "identifier", then the frame items' names) and a record a frame. JSON:
// {"clip": {name: value, ...}, "frames": [{"frame": 1, "identifier": ...,
// name: value or null, ...}, ...]}.
#pragma once

#include "Description.h"

#include <ZanFB/FrameBuffer.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zanread {

using NamedTexts = std::vector<std::pair<std::string, std::string>>;

struct FrameLabels
{
    int frame = 0;
    std::string identifier;
    NamedTexts items; // the "RED/frame/" attributes, in the frame's order
};

struct MetadataTable
{
    // The movie description's attributes but the decode settings
    // ("RED/Decode/...") and the first frame's items ("RED/frame/..."):
    // "File", the clip's "RED/" items, "R3DSDK/Version".
    NamedTexts clip;
    // Frame item names in the order they first appear, frame by frame.
    std::vector<std::string> columns;
    std::vector<FrameLabels> frames; // in frame order

    static NamedTexts clipItemsOf(const ZanFB::FrameBuffer& proxy);
    static FrameLabels labelsOf(int frame, const ZanFB::FrameBuffer& decoded);
    // Sets columns from the frames.
    void collectColumns();

    void writeCsv(std::ostream& out) const;
    Json toJson() const;
    // "clip:" and "frame N:" blocks of "  name = value" lines.
    void writeText(std::ostream& out) const;
};

} // namespace zanread
