// The hashes an ASC MHL history holds: XXH64 of a file's bytes (seed 0, as
// 16 lowercase hex digits of its big-endian value) for the files, and the
// C4 id (SHA-512, then "c4" and 88 base-58 digits) for the manifests.
#pragma once

#include <string>

namespace zanread {

// Throws std::runtime_error naming path when it cannot be read.
std::string xxh64OfFile(const std::string& path);

std::string c4IdOf(const std::string& bytes);

} // namespace zanread
