/*
 * Times one zanread export pinned with taskset to up to 8 CPUs and again to a single one, and
 * reports how many times faster the first is. The CPUs come from the process's own affinity mask,
 * so a restricted process pins only to CPUs it may use. Runs of the two kinds alternate and their
 * medians are compared; an exception while exporting ends as a note in the figure.
 */
#include "ExportScaling.h"

#include "Interleave.h"
#include "ProcessRunner.h"

#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace rozbench {

namespace {

std::vector<int> allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    // If the call fails the list stays empty, which measureExportScaling reports as not measured.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                cpus.push_back(cpu);
            }
        }
    }
    return cpus;
}

std::string cpuList(const std::vector<int>& cpus, std::size_t count)
{
    std::string list;
    for (std::size_t i = 0; i < count && i < cpus.size(); ++i) {
        // CPUs 2, 3 and 5 with count 2 give "2,3", the form taskset -c takes.
        list += (i ? "," : "") + std::to_string(cpus[i]);
    }
    return list;
}

} // namespace

Figure measureExportScaling(const BuildTree& tree, const FixtureClips& clips,
                            const std::string& workDirectory, int repetitions)
{
    Figure figure;
    figure.name = "export_scaling";
    figure.goal = Goal::AtLeast;
    if (tree.zanread.empty()) {
        figure.note = "zanread is not built in " + tree.binDir + ": not measured";
        return figure;
    }
    const std::vector<int> cpus = allowedCpus();
    if (cpus.empty()) {
        figure.note = "the process's CPU set cannot be read: not measured";
        return figure;
    }
    // With 16 CPUs allowed, used is 8 and the target 4.8; with 4 allowed the target is 2.4.
    const std::size_t used = std::min<std::size_t>(cpus.size(), 8);
    figure.target = 0.6 * static_cast<double>(used);

    const int frames = clips.exportFrames;
    const fs::path out = fs::path(workDirectory) / "export";
    const std::string log = (fs::path(workDirectory) / "export.log").string();
    // Both runs are the same command; only the CPUs the process may use
    // differ. On a machine of more than 8 cores the many-core run is held to
    // the 8 it counts as used.
    auto run = [&](std::size_t cores) {
        // Clears the frames of the run before, so that each run starts without output files.
        fs::remove_all(out);
        const std::vector<std::string> command = {
            "taskset",
            "-c",
            cpuList(cpus, cores),
            tree.zanread,
            "--plugin-dir",
            fs::path(tree.pluginModule).parent_path().string(),
            "export",
            clips.oneTrack,
            (out / "frame.####.exr").string(),
            "--frames",
            "1-" + std::to_string(frames),
            "--set",
            "VideoDecodeMode=DECODE_HALF_RES_GOOD",
            "-j",
            std::to_string(used)};
        return timedSuccess(command, log);
    };

    try {
        std::cerr << "  zanread export, " << used << " cores against 1" << std::flush;
        std::vector<double> many, one;
        for (int i = 0; i < repetitions; ++i) {
            many.push_back(run(used));
            one.push_back(run(1));
            std::cerr << '.' << std::flush;
        }
        std::cerr << '\n';
        fs::remove_all(out);
        const double manySeconds = median(many), oneSeconds = median(one);
        // Both sides export the same frames, so the frame count cancels out: 10 s on one core
        // against 2 s on many gives 5.
        figure.value = oneSeconds / manySeconds; // the ratio of frames per second
        figure.a = Side{"-j " + std::to_string(used) + " on " + std::to_string(used) + " cores",
                        manySeconds};
        figure.b = Side{"-j " + std::to_string(used) + " on 1 core", oneSeconds};
        // substr cuts each rate to five characters without rounding: 12.345678 becomes 12.34.
        figure.note = std::to_string(frames) + " frames half res to EXR: " +
                      std::to_string(frames / manySeconds).substr(0, 5) + " fps against " +
                      std::to_string(frames / oneSeconds).substr(0, 5) + " fps";
    } catch (const std::exception& error) {
        std::cerr << '\n';
        figure.note = error.what();
    }
    return figure;
}

} // namespace rozbench
