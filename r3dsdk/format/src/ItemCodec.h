// Items as bytes: the same encoding for clip items and frame items.
#pragma once

#include "r3dformat/Clip.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace r3dformat {

// Appends one item. Throws std::invalid_argument for an empty or too long
// key, or a string value over the limit.
void appendItem(std::vector<unsigned char>& out, const Item& item);

// Parses exactly `count` items filling exactly `size` bytes. False for
// anything malformed or over a limit; `out` then holds what was parsed.
bool parseItems(const unsigned char* data, std::size_t size, std::uint32_t count,
                std::vector<Item>& out);

} // namespace r3dformat
