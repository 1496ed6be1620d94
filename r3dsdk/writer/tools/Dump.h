// What `r3dclip dump` shows: the header, every item and the frame table.
#pragma once

#include <cstdio>
#include <string>

namespace r3dclip {
// Writes the clip's description to `out` as text or JSON. False (with the
// reason in `error`) when the clip cannot be opened.
bool dumpClip(const std::string& path, bool json, std::FILE* out, std::string& error);
} // namespace r3dclip
