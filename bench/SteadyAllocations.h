// Heap allocations per frame once a reader is warm, and which part of the
// frame's road makes them.
#pragma once

#include "Fixtures.h"
#include "Summary.h"

#include <vector>

namespace rozbench {

// steady_allocs (quarter resolution, default pixel type) with a breakdown
// in its note, and the same count at full resolution 16-bit planar.
std::vector<Figure> measureSteadyAllocations(const FixtureClips& clips, int frames);

} // namespace rozbench
