// The fixed header as bytes, both ways. No validation here: the reader
// checks the decoded values.
#pragma once

#include "FileLayout.h"
#include "r3dformat/Clip.h"

#include <cstdint>

namespace r3dformat {

// Where the variable-size sections are.
struct Sections
{
    std::uint32_t clipItemCount = 0;
    std::uint64_t clipItemsOffset = 0, clipItemsSize = 0;
    std::uint64_t frameItemsOffset = 0, frameItemsSize = 0;
    std::uint64_t bandIndexOffset = 0, bandIndexSize = 0;
    // Version 3 only.
    std::uint32_t markerCount = 0;
    std::uint64_t markersOffset = 0;
    std::uint64_t audioIndexOffset = 0;
};

void encodeHeader(const Header& header, const Sections& sections,
                  unsigned char (&out)[layout::kHeaderBytes]);
// Reads the fields after magic, version and header size: those of version
// 2, and of version 3 when `version` is 3 (version 2's parts, identity,
// sound and markers stay as a default Header has them).
void decodeHeader(const unsigned char (&in)[layout::kHeaderBytes], std::uint32_t version,
                  Header& header, Sections& sections);

} // namespace r3dformat
