// zanread export on all the cores it may use against the same export held
// to one core: how well parallel readers and the SDK's threads together use
// the machine.
#pragma once

#include "Fixtures.h"
#include "Summary.h"

namespace rozbench {

// Frames per second of `frames` frames at half resolution; the figure is
// the many-core rate over the one-core rate, against 0.6 times the cores
// used. Not measured (with a note) when zanread is not built.
Figure measureExportScaling(const BuildTree& tree, const FixtureClips& clips,
                            const std::string& workDirectory, int repetitions);

} // namespace rozbench
