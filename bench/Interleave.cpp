/*
 * Turns runs of registered benchmarks into medians that can be compared. Each sample comes from
 * runOnce, which has Google Benchmark run one name and collects its time through a reporter
 * instead of printed text. The pair and single functions repeat that call, keep the samples and
 * reduce them with median; settledPair goes on in rounds until settleRound finds its estimate at
 * rest. The benchmarks have to be registered beforehand, and progress goes to std::cerr.
 */
#include "Interleave.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace rozbench {

namespace {

// Keeps the per-iteration time of the runs it is shown, prints nothing.
class CaptureReporter : public benchmark::BenchmarkReporter
{
  public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Aggregate rows, such as a mean over repetitions, are not runs of their own and would
            // add extra samples.
            if (run.run_type != Run::RT_Iteration) {
                continue;
            }
            if (run.error_occurred) {
                error = run.benchmark_name() + ": " + run.error_message;
            } else if (run.iterations > 0) {
                // The accumulated time is in seconds over all iterations, whatever display unit
                // the benchmark chose: 0.5 s over 200 iterations gives 0.0025.
                seconds.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
            }
        }
    }
    std::vector<double> seconds;
    std::string error;
};

} // namespace

bool settleRound(PairTimes& times, double ratio, double difference, int round,
                 const Agreement& agreement)
{
    // Round 1 has no earlier estimate to compare with. With an agreement of 0.005, a ratio of 1.2
    // may have moved by up to 0.006.
    const bool still = round > 1 &&
                       std::abs(ratio - times.pairedRatio) <= agreement.ratio * ratio &&
                       std::abs(difference - times.pairedDifference) <= agreement.difference;
    times.pairedRatio = ratio;
    times.pairedDifference = difference;
    times.rounds = round;
    times.settled = still && round >= agreement.minRounds;
    return times.settled;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the middle two: 1, 2, 3, 10 gives 2.5, so one slow run hardly shows.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Interleaver::runOnce(const std::string& name) const
{
    CaptureReporter reporter;
    // Registered names gain "/min_time:.../real_time"; the slash ends ours.
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter, "^" + name + "/");
    if (!reporter.error.empty()) {
        throw std::runtime_error(reporter.error);
    }
    // A name that is only a leading part, such as "sdk/mode", matches several benchmarks, and an
    // unregistered one matches none; both end here.
    if (ran != 1 || reporter.seconds.size() != 1) {
        throw std::runtime_error("no single benchmark named " + name);
    }
    return reporter.seconds.front();
}

PairTimes Interleaver::pair(const std::string& a, const std::string& b) const
{
    std::cerr << "  " << a << " against " << b << std::flush;
    std::vector<double> as, bs;
    for (int i = 0; i < m_repetitions; ++i) {
        as.push_back(runOnce(a));
        bs.push_back(runOnce(b));
        std::cerr << '.' << std::flush;
    }
    std::cerr << '\n';
    return {median(as), median(bs)};
}

PairTimes Interleaver::settledPair(const std::string& a, const std::string& b,
                                   const Agreement& agreement) const
{
    std::cerr << "  " << a << " against " << b << ", in rounds:" << std::flush;
    std::vector<double> as, bs, ratios, differences;
    PairTimes times;
    for (int round = 1; round <= agreement.maxRounds; ++round) {
        for (int i = 0; i < m_repetitions; ++i) {
            // A then B, then B then A: whatever favours the second of two
            // runs falls on both sides alike.
            double ta, tb;
            if (i % 2 == 0) {
                ta = runOnce(a);
                tb = runOnce(b);
            } else {
                tb = runOnce(b);
                ta = runOnce(a);
            }
            // These vectors outlive the round, so each estimate covers all turns so far: with 5
            // repetitions, round 3 takes its median over 15.
            as.push_back(ta);
            bs.push_back(tb);
            ratios.push_back(ta / tb);
            differences.push_back(ta - tb);
        }
        const double ratio = median(ratios), difference = median(differences);
        std::cerr << ' ' << ratio << std::flush;
        // The estimate is stored in times even when the answer is false, so running out of rounds
        // still leaves the last round's figures there.
        if (settleRound(times, ratio, difference, round, agreement)) {
            break;
        }
    }
    std::cerr << (times.settled ? ", settled\n" : ", did not settle\n");
    times.a = median(as);
    times.b = median(bs);
    return times;
}

double Interleaver::single(const std::string& name) const
{
    std::cerr << "  " << name << std::flush;
    std::vector<double> times;
    for (int i = 0; i < m_repetitions; ++i) {
        times.push_back(runOnce(name));
        std::cerr << '.' << std::flush;
    }
    std::cerr << '\n';
    return median(times);
}

} // namespace rozbench
