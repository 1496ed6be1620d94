// The band codec alone, our checked decoder against OpenJPH (the decoder
// before it), on the bands of one frame of the one-track fixture clip
// decoded in parallel as the SDK decodes them, at each reduction of the
// decode modes: the cost of the checked decoder per mode, measured in
// pairs within one run.
#pragma once

#include "Fixtures.h"

#include <string>

namespace rozbench {

// The reductions the decode modes decode bands at: 0 for full and half
// resolution (half resolution reconstructs each Bayer quad as a pixel), 1
// quarter, 2 eighth, 3 sixteenth.
inline constexpr int kCodecReductions = 4;

// Benchmark names: "codec/checked/reduce_N" and "codec/openjph/reduce_N".
std::string codecBenchmark(bool checked, int reduce);

void registerBandCodecBenchmarks(const FixtureClips& clips, double minTime);

} // namespace rozbench
