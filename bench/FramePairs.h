// Two ways of getting a frame timed against each other frame by frame: in
// blocks of a few frames that take turns (A B, then B A), so that both
// meet the same moment of a busy machine, and measured in rounds until the
// estimate over all frames so far stops moving.
#pragma once

#include "Interleave.h"
#include "ReaderBenchmarks.h"

namespace rozbench {

// a and b are the medians of the frames' times (the first frame of each
// block left out: it meets the other side's caches), pairedRatio a / b and
// pairedDifference a - b; rounds as settledPair's.
PairTimes framePair(const FrameStep& a, const FrameStep& b, double roundSeconds,
                    const Agreement& agreement = Agreement());

} // namespace rozbench
