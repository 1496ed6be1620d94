/*
 * Times two half-resolution exports of the same clip, one to a ProRes movie and one to EXR images,
 * and reports the movie's frame rate as the figure. The two take turns within each repetition, so
 * a slow spell of the machine touches both medians. The image export appears only as side B and in
 * the note, and a failed run leaves the figure without a value.
 */
#include "ProxyFps.h"

#include "Interleave.h"
#include "ProcessRunner.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace rozbench {

Figure measureProxyFps(const BuildTree& tree, const FixtureClips& clips,
                       const std::string& workDirectory, int repetitions)
{
    Figure figure;
    figure.name = "proxy_fps";
    if (tree.zanread.empty()) {
        figure.note = "zanread is not built in " + tree.binDir + ": not measured";
        return figure;
    }
    const fs::path out = fs::path(workDirectory) / "proxy";
    const std::string log = (fs::path(workDirectory) / "proxy.log").string();
    // The same decodes, to a movie or to images.
    const auto run = [&](const std::string& output, std::vector<std::string> options) {
        // Each export starts from an empty directory, so it never meets the files of the run
        // before. This happens ahead of timedSuccess and is not part of the measured time.
        fs::remove_all(out);
        fs::create_directories(out);
        std::vector<std::string> command = {tree.zanread,
                                            "--plugin-dir",
                                            fs::path(tree.pluginModule).parent_path().string(),
                                            "export",
                                            clips.metaClip,
                                            (out / output).string(),
                                            "--set",
                                            "VideoDecodeMode=DECODE_HALF_RES_GOOD"};
        command.insert(command.end(), options.begin(), options.end());
        // The log lies beside the output directory, so the clearing above spares it; each run
        // truncates it, and after a failure it holds the failed run's output.
        return timedSuccess(command, log);
    };
    try {
        std::cerr << "  zanread export, " << clips.metaFrames << " frames to ProRes and EXR"
                  << std::flush;
        std::vector<double> movie, images;
        for (int i = 0; i < repetitions; ++i) {
            movie.push_back(run("proxy.mov", {"--codec", "prores", "--width", "1920"}));
            images.push_back(run("frame.####.exr", {}));
            std::cerr << '.' << std::flush;
        }
        std::cerr << '\n';
        // Reached only when all runs succeeded; an exception skips it and leaves the last output
        // on disk.
        fs::remove_all(out);
        const double movieSeconds = median(movie), imageSeconds = median(images);
        // For example, 240 frames in a median of 4 s give 60 frames per second.
        figure.value = clips.metaFrames / movieSeconds;
        figure.a = Side{"ProRes HQ 1920 wide", movieSeconds};
        figure.b = Side{"EXR half res", imageSeconds};
        char note[160];
        std::snprintf(note, sizeof note,
                      "%d frames of 4096x2160 at half res: ProRes HQ at 1920 wide in %.2f s, "
                      "EXR in %.2f s (%.1f fps)",
                      clips.metaFrames, movieSeconds, imageSeconds,
                      clips.metaFrames / imageSeconds);
        figure.note = note;
    } catch (const std::exception& error) {
        std::cerr << '\n';
        figure.note = error.what();
    }
    return figure;
}

} // namespace rozbench
