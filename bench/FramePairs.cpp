#include "FramePairs.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <vector>

namespace rozbench {

namespace {

constexpr int kBlockFrames = 8;
constexpr int kMinBlockPairs = 2;

using Clock = std::chrono::steady_clock;

// Runs one block of frames, keeping the time of every frame but the first.
void runBlock(const FrameStep& step, std::vector<double>& seconds)
{
    for (int i = 0; i < kBlockFrames; ++i) {
        const Clock::time_point start = Clock::now();
        step();
        const std::chrono::duration<double> took = Clock::now() - start;
        if (i > 0) {
            seconds.push_back(took.count());
        }
    }
}

} // namespace

PairTimes framePair(const FrameStep& a, const FrameStep& b, double roundSeconds,
                    const Agreement& agreement)
{
    std::vector<double> as, bs;
    PairTimes times;
    bool aFirst = true;
    // A round of warming first, not counted: the first frames of either
    // side came out slower by up to a quarter, whichever side they were.
    for (int round = 0; round <= agreement.maxRounds; ++round) {
        const Clock::time_point roundStart = Clock::now();
        for (int pairs = 0;
             pairs < kMinBlockPairs ||
             std::chrono::duration<double>(Clock::now() - roundStart).count() < roundSeconds;
             ++pairs) {
            runBlock(aFirst ? a : b, aFirst ? as : bs);
            runBlock(aFirst ? b : a, aFirst ? bs : as);
            aFirst = !aFirst;
        }
        if (round == 0) {
            as.clear();
            bs.clear();
            continue;
        }
        const double ma = median(as), mb = median(bs);
        const double ratio = ma / mb, difference = ma - mb;
        std::cerr << ' ' << ratio << std::flush;
        times.a = ma;
        times.b = mb;
        if (settleRound(times, ratio, difference, round, agreement)) {
            break;
        }
    }
    return times;
}

} // namespace rozbench
