/*
 * Exports the frames of a clip as one image file each, or passes the whole job to runMovieExport
 * when the output name is a movie's. The output name is checked before a reader is opened. That
 * reader's info then settles the settings and the frame range, and decodeFrames runs the writing
 * lambda for each frame on the thread that decoded it.
 */
#include "Commands.h"
#include "DisplayPicture.h"
#include "ImageFile.h"
#include "Interrupt.h"
#include "OutputPattern.h"
#include "ParallelFrames.h"
#include "Progress.h"
#include "ProxyExport.h"

#include <filesystem>
#include <iostream>

#include <unistd.h>

namespace zanread {

int runExport(const Invocation& invocation, const PluginSession& plugin, std::ostream& out)
{
    if (isMoviePath(invocation.arguments[1])) {
        return runMovieExport(invocation, plugin, out);
    }
    if (invocation.movie.anyGiven()) {
        chooseMovie(invocation.movie, invocation.arguments[1]); // refuses them for images
    }
    checkStillColour(invocation.colour);
    catchInterrupts();
    const std::string& clip = invocation.arguments[0];
    const OutputPattern pattern(invocation.arguments[1]);
    imageFormatOf(pattern.text()); // refuse an unknown extension before decoding

    std::unique_ptr<ZanMovie::MovieReader> first = plugin.openReader(clip, invocation.settings);
    const ImageSettings settings = imageSettings(invocation, first->info(), pattern.text());
    FrameRange range = framesToRead(invocation, first->info(), clip);
    // Cut after the range is known, so that commands given the same range divide it alike: frames
    // 1-10 with shard 1/3 become 4-6. An empty slice leaves the frame list empty and the export
    // still returns 0.
    if (invocation.shard) {
        range = shardOf(range, *invocation.shard);
    }
    std::vector<int> frames;
    for (int frame = range.first; frame <= range.last; ++frame) {
        frames.push_back(frame);
    }

    Progress progress(std::cerr, ::isatty(STDERR_FILENO) != 0, range.count(),
                      "written to " + pattern.text());
    decodeFrames(
        frames, invocation.jobs > 0 ? invocation.jobs : defaultJobs(), std::move(first),
        [&] { return plugin.openReader(clip, invocation.settings); },
        [&](std::size_t, int frame, const ZanFB::FrameBuffer& decoded) {
            const std::string path = pattern.pathFor(frame);
            // A bare file name has an empty parent, which create_directories would refuse. A
            // directory that already exists is no error.
            const std::filesystem::path directory = std::filesystem::path(path).parent_path();
            if (!directory.empty()) {
                std::filesystem::create_directories(directory);
            }
            writeImageAs(decoded, path, settings, invocation.colour);
            progress.frameDone();
        });
    progress.finish();
    out.flush();
    return 0;
}

} // namespace zanread
