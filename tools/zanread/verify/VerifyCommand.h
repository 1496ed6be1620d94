// verify SOURCES: every frame of every clip checked with the SDK's frame
// check, one row a clip; with --mhl each folder's ASC MHL history gets a
// generation that re-hashes its files against the earlier ones.
#pragma once

#include "CommandLine.h"

#include <ostream>

namespace zanread {

// 0 when every clip is intact and every history holds; 1 otherwise.
int runVerify(const Invocation& invocation, std::ostream& out);

// export --mhl: the files written, each added to its folder's ASC MHL
// history as a generation of its own, said on err. Throws
// std::runtime_error when a history cannot be read or written.
void sealWrittenFiles(const std::vector<std::string>& paths, std::ostream& err);

} // namespace zanread
