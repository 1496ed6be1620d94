// verify SOURCES: every frame of every clip checked with the SDK's frame
// check, one row a clip; with --mhl each folder's ASC MHL history gets a
// generation that re-hashes its files against the earlier ones.
#pragma once

#include "CommandLine.h"

#include <ostream>

namespace zanread {

// 0 when every clip is intact and every history holds; 1 otherwise.
int runVerify(const Invocation& invocation, std::ostream& out);

} // namespace zanread
