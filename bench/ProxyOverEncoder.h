// How near zanread's proxies come to the encoder's own limit: the time of
// zanread's ProRes HQ proxy 1920 wide from the 4096x2160 meta clip, over
// the time FFmpeg's ProRes encoder alone takes on zanread's own frames of
// that proxy, decoded back to raw yuv422p10le and fed to it from memory
// with the same threads, in turns with zanread's runs.
#pragma once

#include "Fixtures.h"
#include "Summary.h"

namespace rozbench {

// Not measured (with a note) when zanread is not built.
Figure measureProxyOverEncoder(const BuildTree& tree, const FixtureClips& clips,
                               const std::string& workDirectory, int repetitions);

} // namespace rozbench
