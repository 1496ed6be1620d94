// The band decoder alone, on the bands of one frame of the one-track
// fixture clip decoded in parallel as the SDK decodes them, at each
// reduction of the decode modes: for profiling the decoder
// (--benchmark_filter=codec/).
#pragma once

#include "Fixtures.h"

#include <string>

namespace rozbench {

// The reductions the decode modes decode bands at: 0 for full and half
// resolution (half resolution reconstructs each Bayer quad as a pixel), 1
// quarter, 2 eighth, 3 sixteenth.
inline constexpr int kCodecReductions = 4;

// Benchmark names: "codec/reduce_N".
std::string codecBenchmark(int reduce);

void registerBandCodecBenchmarks(const FixtureClips& clips, double minTime);

} // namespace rozbench
