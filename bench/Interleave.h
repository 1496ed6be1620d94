// Runs registered Google Benchmark benchmarks one at a time, so that the two
// sides of a comparison take turns (A, B, A, B, ...) and a slow patch of a
// noisy machine falls on both. Each figure is then a ratio of medians.
#pragma once

#include <string>
#include <vector>

namespace rozbench {

struct PairTimes
{
    double a = 0; // median seconds per iteration
    double b = 0;
    // Set by settledPair: the medians of each turn's a / b and a - b.
    double pairedRatio = 0;
    double pairedDifference = 0;
    int rounds = 0;
    bool settled = false;
    double ratio() const
    {
        if (pairedRatio > 0) {
            return pairedRatio;
        }
        return b > 0 ? a / b : 0;
    }
};

// When a pair's figures have stopped moving: a round more changes the
// estimate over all turns by no more than this. Half of what two runs of
// the bench may differ by (1 % and 5 us), so that two settled runs agree.
struct Agreement
{
    double ratio = 0.005;       // relative, on a / b
    double difference = 2.5e-6; // seconds, on a - b
    int minRounds = 3;
    int maxRounds = 16;
};

// Takes a round's estimate into times, and whether the round has settled
// the pair: the estimate moved by no more than the agreement since the
// round before, and enough rounds have run.
bool settleRound(PairTimes& times, double ratio, double difference, int round,
                 const Agreement& agreement);

class Interleaver
{
  public:
    explicit Interleaver(int repetitions) : m_repetitions(repetitions) {}

    // Seconds per iteration (wall clock) of one run of the named benchmark,
    // Google Benchmark choosing the iteration count. Throws
    // std::runtime_error when the benchmark reports an error.
    double runOnce(const std::string& name) const;

    PairTimes pair(const std::string& a, const std::string& b) const;
    // Rounds of turns until the estimate over all turns so far stops moving
    // (or the rounds run out): a and b are then the medians over every
    // turn, the paired figures the medians of each turn's ratio and
    // difference, which a slow patch of the machine moves least.
    PairTimes settledPair(const std::string& a, const std::string& b,
                          const Agreement& agreement = Agreement()) const;
    double single(const std::string& name) const;

  private:
    int m_repetitions;
};

double median(std::vector<double> values);

} // namespace rozbench
