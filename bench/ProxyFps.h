// zanread's editorial proxies: frames per second of a ProRes HQ movie at
// 1920 wide from the 4096x2160 meta clip, beside the same half-resolution
// decodes written as an EXR sequence.
#pragma once

#include "Fixtures.h"
#include "Summary.h"

namespace rozbench {

// Not measured (with a note) when zanread is not built.
Figure measureProxyFps(const BuildTree& tree, const FixtureClips& clips,
                       const std::string& workDirectory, int repetitions);

} // namespace rozbench
