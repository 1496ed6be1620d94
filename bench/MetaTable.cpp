/*
 * Times whole runs of zanread's meta command and turns their median into frames per second. A
 * missing program or a failed run still yields a Figure, without a value and with the reason in
 * its note.
 */
#include "MetaTable.h"

#include "Interleave.h"
#include "ProcessRunner.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace rozbench {

Figure measureMetaTable(const BuildTree& tree, const FixtureClips& clips,
                        const std::string& workDirectory, int repetitions)
{
    Figure figure;
    figure.name = "meta_frames_per_s";
    figure.goal = Goal::AtLeast;
    figure.target = clips.metaFrames; // the whole clip in a second
    if (tree.zanread.empty()) {
        figure.note = "zanread is not built in " + tree.binDir + ": not measured";
        return figure;
    }
    const std::string table = (fs::path(workDirectory) / "meta.csv").string();
    const std::vector<std::string> command = {
        tree.zanread, "--plugin-dir", fs::path(tree.pluginModule).parent_path().string(),
        "meta",       clips.metaClip, "--csv"};
    try {
        std::cerr << "  zanread meta, " << clips.metaFrames << " frames" << std::flush;
        std::vector<double> seconds;
        for (int i = 0; i < repetitions; ++i) {
            // Each run truncates and rewrites the same table file. A failing run throws, which
            // drops the times gathered before it.
            seconds.push_back(timedSuccess(command, table));
            std::cerr << '.' << std::flush;
        }
        std::cerr << '\n';
        // The local variable hides the function within its own initializer, so the call has to be
        // qualified.
        const double median = rozbench::median(seconds);
        // For example, 240 frames in a median of 0.8 s give 300 frames per second.
        figure.value = clips.metaFrames / median;
        figure.a = Side{"zanread meta --csv", median};
        char note[128];
        std::snprintf(note, sizeof note, "%d frames of 4096x2160, 20 items each, in %.3f s",
                      clips.metaFrames, median);
        figure.note = note;
    } catch (const std::exception& error) {
        std::cerr << '\n';
        figure.note = error.what();
    }
    return figure;
}

} // namespace rozbench
