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
    double ratio() const { return b > 0 ? a / b : 0; }
};

class Interleaver
{
  public:
    explicit Interleaver(int repetitions) : m_repetitions(repetitions) {}

    // Seconds per iteration (wall clock) of one run of the named benchmark,
    // Google Benchmark choosing the iteration count. Throws
    // std::runtime_error when the benchmark reports an error.
    double runOnce(const std::string& name) const;

    PairTimes pair(const std::string& a, const std::string& b) const;
    double single(const std::string& name) const;

  private:
    int m_repetitions;
};

double median(std::vector<double> values);

} // namespace rozbench
