// The benchmarks the figures are made of, registered with Google Benchmark
// under the names below so that each can also be run alone
// (--benchmark_filter) for profiling.
#pragma once

#include "Fixtures.h"

#include <functional>
#include <string>
#include <vector>

namespace rozbench {

// Decode modes timed one by one for the record of decode times.
struct ModeBenchmark
{
    std::string mode;     // the value name
    std::string oneTrack; // benchmark name on the one-track clip
    std::string hdrx;     // on the HDRx clip, blended
};

// Registers every benchmark on the clips; minTime is Google Benchmark's
// minimum run time of one measurement, in seconds.
void registerBenchmarks(const FixtureClips& clips, double minTime);

const std::vector<ModeBenchmark>& modeBenchmarks();

// One frame of a registered decode benchmark ("reader/quarter",
// "sdk/quarter", ...) on the benchmark's own state, for measurements that
// interleave two of them frame by frame. Throws std::invalid_argument for a
// name that is not one.
using FrameStep = std::function<void()>;
FrameStep frameStep(const std::string& name);

} // namespace rozbench
