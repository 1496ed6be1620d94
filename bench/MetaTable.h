// zanread meta on a 240-frame 4096x2160 clip: how many frames a second the
// per-frame metadata table is built at, start-up included.
#pragma once

#include "Fixtures.h"
#include "Summary.h"

namespace rozbench {

// Frames per second of `zanread meta --csv` over the whole meta clip, the
// median of `repetitions` runs, against the clip's frame count: the table
// of a 240-frame clip in under a second. Not measured (with a note) when
// zanread is not built.
Figure measureMetaTable(const BuildTree& tree, const FixtureClips& clips,
                        const std::string& workDirectory, int repetitions);

} // namespace rozbench
