// roz_bench: the plug-in's cost side by side with the SDK's and with a
// copying reader's, measured in pairs that take turns, and printed as one
// table of ratios (see docs/performance.md).
//
//   roz_bench [--work-dir DIR] [--summary FILE.json] [--repetitions N]
//             [--min-time SECONDS] [--export-repetitions N] [--no-export]
//             [--reuse-clips] [--pairs-only]
//   roz_bench [--work-dir DIR] [--min-time SECONDS] [--reuse-clips]
//             --benchmark_filter=REGEX [benchmark flags]
//
// --pairs-only measures only the reader-against-SDK and probing pairs, the
// figures made to repeat between runs. The second form runs the named
// benchmarks the usual Google Benchmark way,
// for profiling one of them. --reuse-clips keeps fixture clips an earlier
// run wrote in the work directory.
#include "AllocationCounter.h"
#ifdef ROZ_BENCH_BAND_CODEC
#include "BandCodecBenchmarks.h"
#endif
#include "ExportScaling.h"
#include "Fixtures.h"
#include "FramePairs.h"
#ifdef ROZ_BENCH_BAND_CODEC
#include "FrameReads.h"
#endif
#include "Interleave.h"
#include "MetaTable.h"
#include "ProxyFps.h"
#include "ProxyOverEncoder.h"
#include "ReaderBenchmarks.h"
#include "SteadyAllocations.h"
#include "Summary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace rozbench;

namespace {

// The defaults describe the full run that ends in a table; benchmarkFlags switches main to running
// the named benchmarks instead.
struct Options
{
    std::string workDir;
    std::string summary;
    int repetitions = 7;
    double minTime = 0.2;
    // Also the repetitions of the meta table and proxy figures, not just of export scaling.
    int exportRepetitions = 3;
    bool exportScaling = true;
    bool reuseClips = false;
    bool pairsOnly = false;
    bool benchmarkFlags = false;
};

// Leaves with status 2, which tells a bad command line from a failed run, where main returns 1.
// std::exit does not unwind the stack, so call this only while no local object needs its
// destructor run, as during parsing.
[[noreturn]] void usage(const std::string& why)
{
    std::cerr << "roz_bench: " << why << "\n"
              << "usage: roz_bench [--work-dir DIR] [--summary FILE.json] [--repetitions N]\n"
                 "                 [--min-time SECONDS] [--export-repetitions N] [--no-export]\n"
                 "                 [--reuse-clips] [--pairs-only]\n"
                 "       roz_bench [--work-dir DIR] [--min-time SECONDS] [--reuse-clips]\n"
                 "                 --benchmark_filter=REGEX [benchmark flags]\n";
    std::exit(2);
}

// Our own options are taken out of argv; Google Benchmark's are left.
Options parse(int& argc, char** argv, const BuildTree& tree)
{
    Options options;
    // A default next to the binaries' directory: with binDir build/bin it is build/bench/work.
    // --work-dir replaces it.
    options.workDir = (fs::path(tree.binDir).parent_path() / "bench" / "work").string();
    // Starts with the program's name, which Google Benchmark expects in argv[0].
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Advances the loop's own i, so that the value is not read as an option on the next turn.
        // With --work-dir at 1, the value is taken from 2 and the loop goes on at 3.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage(word + " needs a value");
            }
            return argv[++i];
        };
        auto positive = [&](const std::string& text) {
            char* end = nullptr;
            const double number = std::strtod(text.c_str(), &end);
            // Refuses text with no number in it, a number with something after it such as "3x",
            // and zero or less. Written as !(number > 0) so that NaN, which compares false with
            // everything, is refused as well.
            if (end == text.c_str() || *end != '\0' || !(number > 0)) {
                usage(word + " takes a positive number, not '" + text + "'");
            }
            return number;
        };
        if (word == "--work-dir") {
            options.workDir = value();
        } else if (word == "--summary") {
            options.summary = value();
        } else if (word == "--repetitions") {
            options.repetitions = static_cast<int>(positive(value()));
        } else if (word == "--min-time") {
            options.minTime = positive(value());
        } else if (word == "--export-repetitions") {
            options.exportRepetitions = static_cast<int>(positive(value()));
        } else if (word == "--no-export") {
            options.exportScaling = false;
        } else if (word == "--reuse-clips") {
            options.reuseClips = true;
        } else if (word == "--pairs-only") {
            options.pairsOnly = true;
        } else if (word.rfind("--benchmark_", 0) == 0) {
            // Matches at the start of the word only. The flag's value has to be joined with "=",
            // because a separate word would end up in the unknown-argument branch.
            options.benchmarkFlags = true;
            rest.push_back(argv[i]);
        } else {
            usage("unknown argument '" + word + "'");
        }
    }
    // Writing back in place fits, as no more words are kept than came in. "roz_bench --reuse-clips
    // --benchmark_filter=label" leaves argc at 2, with the filter in argv[1].
    argc = static_cast<int>(rest.size());
    std::copy(rest.begin(), rest.end(), argv);
    return options;
}

// The names a and b only label the two sides in the table; the value and both times come from the
// PairTimes, so the names must be given in the order in which the pair was measured.
Figure ratio(const std::string& name, Goal goal, double target, const std::string& a,
             const std::string& b, const PairTimes& times, const std::string& note = "")
{
    Figure f;
    f.name = name;
    f.goal = goal;
    f.target = target;
    f.value = times.ratio();
    f.a = Side{a, times.a};
    f.b = Side{b, times.b};
    f.note = note;
    return f;
}

// For a cost with an upper bound and no second side. The value is scaled to the figure's unit
// while the side keeps plain seconds: 0.000012 s with scale 1e6 becomes 12, to be held against a
// target of 30.
Figure single(const std::string& name, double scale, double target, const std::string& what,
              double seconds, const std::string& note = "")
{
    Figure f;
    f.name = name;
    f.goal = Goal::AtMost;
    f.target = target;
    f.value = seconds * scale;
    f.a = Side{what, seconds};
    f.note = note;
    return f;
}

// Runs the measurements one after another, in the order of the table. Benchmarks are looked up by
// name, so registerBenchmarks must have run first.
std::vector<Figure> measure(const Options& options, const BuildTree& tree,
                            const FixtureClips& clips)
{
    const Interleaver run(options.repetitions);
    std::vector<Figure> figures;
    auto pair = [&](const std::string& a, const std::string& b) { return run.pair(a, b); };
    // Pairs whose sides differ by a few per cent, in rounds until the
    // estimate stops moving.
    auto settled = [&](const std::string& a, const std::string& b) {
        return run.settledPair(a, b);
    };
    auto roundsNote = [](const PairTimes& times) {
        // Gives "12 rounds" or "12 rounds, did not settle", so that a shaky estimate can be told
        // from a steady one in the table.
        return std::to_string(times.rounds) + " rounds" + (times.settled ? "" : ", did not settle");
    };
    // The reader against the bare SDK, frame by frame in blocks that take
    // turns.
    auto frames = [&](const std::string& a, const std::string& b) {
        // Progress goes to stderr and leaves stdout to the table. The flush is needed because the
        // line has no end yet and the measurement that follows takes a while.
        std::cerr << "  " << a << " against " << b << ", frame by frame, in rounds:" << std::flush;
        // Grows with --min-time but never falls below 1: the default 0.2 gives 1.0, and 0.5 gives
        // 2.5.
        const PairTimes times =
            framePair(frameStep(a), frameStep(b), std::max(1.0, 5 * options.minTime));
        std::cerr << (times.settled ? ", settled\n" : ", did not settle\n");
        return times;
    };

    const PairTimes quarter = frames("reader/quarter", "sdk/quarter");
    figures.push_back(ratio("plugin_over_sdk_quarter", Goal::AtMost, 1.02, "reader/quarter",
                            "sdk/quarter", quarter, roundsNote(quarter)));
    // A second figure from the same measurement, in microseconds: a fixed cost per frame that a
    // ratio to a long decode would hide. It uses the paired difference, not times.a less times.b.
    figures.push_back(single("quarter_overhead_us", 1e6, 30, "reader/quarter - sdk/quarter",
                             quarter.pairedDifference,
                             "difference of the medians of the same frames"));
    const PairTimes full = frames("reader/full_planar16", "sdk/full_planar16");
    figures.push_back(ratio("plugin_over_sdk_full", Goal::AtMost, 1.01, "reader/full_planar16",
                            "sdk/full_planar16", full, roundsNote(full)));
    const PairTimes hdrx = frames("reader/quarter_hdrx", "sdk/quarter_hdrx");
    figures.push_back(ratio("plugin_over_sdk_quarter_hdrx", Goal::AtMost, 1.02,
                            "reader/quarter_hdrx", "sdk/quarter_hdrx", hdrx,
                            "the same on an HDRx clip, blended; " + roundsNote(hdrx)));
    // Both sides are the reader with the same settings, so what is left between them is how the
    // clip is stored.
    const PairTimes parts = frames("reader/parts", "reader/one_file");
    figures.push_back(ratio(
        "parts_over_single", Goal::AtMost, 1.02, "reader/parts", "reader/one_file", parts,
        "quarter resolution, a clip in 4 parts against it in one file; " + roundsNote(parts)));
    const PairTimes probe = settled("probe", "load");
    figures.push_back(ratio("probe_over_load", Goal::AtMost, 1.5, "probe", "load", probe,
                            "getMovieInfo against Clip load and close; " + roundsNote(probe)));
    // The probe is timed afresh here instead of reusing its time from the pair above, so that both
    // sides of this ratio are measured in turns with each other.
    const PairTimes probeItems = settled("probe", "load_frame_items");
    figures.push_back(
        ratio("probe_over_sdk_probe", Goal::AtMost, 1.5, "probe", "load_frame_items", probeItems,
              "against load, the first frame's items and close; " + roundsNote(probeItems)));
    // --pairs-only: the figures measured to repeat, and no more.
    if (options.pairsOnly) {
        // The later figures are missing from the table and the JSON altogether, not listed as
        // unmeasured.
        return figures;
    }
    // A target below 1 asks the reader to be at least one per cent quicker than the copying
    // reader.
    figures.push_back(ratio(
        "plugin_over_copy_reader", Goal::AtMost, 0.99, "reader/full_planar16", "copy/full_planar16",
        pair("reader/full_planar16", "copy/full_planar16"), "full resolution, 16-bit planar"));
    figures.push_back(ratio("plugin_over_copy_reader_quarter", Goal::AtMost, 1.0, "reader/quarter",
                            "copy/quarter", pair("reader/quarter", "copy/quarter"),
                            "quarter resolution, default pixel type"));
#ifdef ROZ_BENCH_BAND_CODEC
    // Without the band codec in the build this row is simply absent.
    figures.push_back(measureFrameReads(clips.oneTrack, clips.exportFrames));
#endif
    figures.push_back(single("label_us", 1e6, 30, "label", run.single("label"),
                             "setAttributes and readAttrs, 200 clip and 20 frame items"));
    figures.push_back(single("identifier_ns", 1e9, 500, "identifier", run.single("identifier")));
    figures.push_back(single("audio_fill_us", 1e6, 50, "audio_fill", run.single("audio_fill"),
                             "one frame's 4-channel sound, audioFillBuffer"));
    {
        // The slower decode goes first so that the ratio reads as a speed-up: 60 ms at full
        // resolution against 10 ms at a quarter gives 6.
        const std::string full = "sdk/mode/DECODE_FULL_RES_PREMIUM";
        const std::string quarter = "sdk/mode/DECODE_QUARTER_RES_GOOD";
        figures.push_back(ratio("quarter_speedup", Goal::AtLeast, 6, full, quarter,
                                pair(full, quarter), "default pixel type"));
    }
    {
        // What zanread verify does for each frame, against the cheapest
        // decode there is.
        const std::string sixteenth = "sdk/mode/DECODE_SIXTEENTH_RES_GOOD";
        // The note turns the check's time into a rate, cut to a whole number: 0.004 s a frame
        // gives 250 frames a second.
        const PairTimes times = pair(sixteenth, "sdk/check");
        figures.push_back(ratio("check_speedup", Goal::AtLeast, 5, sixteenth, "sdk/check", times,
                                "Clip::CheckFrame, " +
                                    std::to_string(static_cast<long>(1.0 / times.b)) +
                                    " frames a second, against the sixteenth-"
                                    "resolution decode"));
    }
    if (options.exportScaling) {
        figures.push_back(
            measureExportScaling(tree, clips, options.workDir, options.exportRepetitions));
    } else {
        // The value stays empty, so the figure keeps its row and its note says why there is no
        // number.
        Figure skipped;
        skipped.name = "export_scaling";
        skipped.goal = Goal::AtLeast;
        skipped.note = "not measured: --no-export";
        figures.push_back(skipped);
    }
    // Runs with --no-export too, unlike the proxy figures below, which are then left out without a
    // row.
    figures.push_back(measureMetaTable(tree, clips, options.workDir, options.exportRepetitions));
    if (options.exportScaling) {
        figures.push_back(measureProxyFps(tree, clips, options.workDir, options.exportRepetitions));
        figures.push_back(
            measureProxyOverEncoder(tree, clips, options.workDir, options.exportRepetitions));
    }
    // The loop keeps the returned vector alive until it ends, so its figures can be moved out
    // instead of copied.
    for (Figure& f : measureSteadyAllocations(clips, 16)) {
        figures.push_back(std::move(f));
    }

    // The decode times by mode.
    for (const ModeBenchmark& mode : modeBenchmarks()) {
        // The two clips are timed in turns, but no ratio is made of them. The value is the
        // one-track time in milliseconds, 0.0125 s giving 12.5; the HDRx time shows only as side
        // b, and the goal stays None.
        const PairTimes times = pair(mode.oneTrack, mode.hdrx);
        Figure f;
        f.name = "decode_ms/" + mode.mode;
        f.value = times.a * 1e3;
        f.a = Side{"one track", times.a};
        f.b = Side{"HDRx", times.b};
        f.note = "default pixel type, SDK alone";
        figures.push_back(f);
    }
    return figures;
}

} // namespace

// The order matters: the build tree gives the default work directory, the clips have to exist
// before benchmarks are registered on them, and measure needs the registered names.
int main(int argc, char** argv)
{
    try {
        const BuildTree tree = BuildTree::locate();
        const Options options = parse(argc, argv, tree);
        // Comes after parse, so that Google Benchmark is handed its own flags and none of ours.
        benchmark::Initialize(&argc, argv);

        std::cerr << "roz_bench: fixture clips in " << options.workDir << '\n';
        const FixtureClips clips = FixtureClips::write(tree, options.workDir, options.reuseClips);
        registerBenchmarks(clips, options.minTime);
#ifdef ROZ_BENCH_BAND_CODEC
        registerBandCodecBenchmarks(clips, options.minTime);
#endif

        // In this form no figures are made, so --summary, --repetitions and the export options
        // have no effect.
        if (options.benchmarkFlags) {
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            return 0;
        }

        std::cerr << "roz_bench: " << options.repetitions
                  << " turns per pair, medians of each side\n";
        const std::vector<Figure> figures = measure(options, tree, clips);
        // The standard lets this be 0 when the number of cores cannot be told; it is passed on as
        // it is.
        const unsigned cores = std::thread::hardware_concurrency();
        printTable(std::cout, figures, cores);
        if (!options.summary.empty()) {
            writeJson(options.summary, figures, cores);
            std::cout << "Summary written to " << options.summary << '\n';
        }
        benchmark::Shutdown();
        return 0;
    } catch (const std::exception& error) {
        // Failures thrown while setting up or measuring, such as an unknown name in frameStep, end
        // here with one line on stderr. The table is printed only after every figure is in, so a
        // failed measurement leaves none.
        std::cerr << "roz_bench: " << error.what() << '\n';
        return 1;
    }
}
