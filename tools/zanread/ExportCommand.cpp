#include "Commands.h"
#include "ImageFile.h"
#include "Interrupt.h"
#include "OutputPattern.h"
#include "ParallelFrames.h"
#include "Progress.h"

#include <cstdint>
#include <filesystem>
#include <iostream>

#include <unistd.h>

namespace zanread {
namespace {

// Every file is renamed to its final name only once complete, so a file
// under that name is a finished frame; an empty one cannot be and is
// written again.
bool alreadyWritten(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return !error && size > 0;
}

} // namespace

int runExport(const Invocation& invocation, const PluginSession& plugin, std::ostream& out)
{
    catchInterrupts();
    const std::string& clip = invocation.arguments[0];
    const OutputPattern pattern(invocation.arguments[1]);
    imageFormatOf(pattern.text()); // refuse an unknown extension before decoding

    std::unique_ptr<ZanMovie::MovieReader> first = plugin.openReader(clip, invocation.settings);
    const ImageSettings settings = imageSettings(invocation, first->info(), pattern.text());
    FrameRange range = framesToRead(invocation, first->info(), clip);
    if (invocation.shard) {
        range = shardOf(range, *invocation.shard);
    }
    std::vector<int> frames;
    int present = 0;
    for (int frame = range.first; frame <= range.last; ++frame) {
        if (invocation.skipExisting && alreadyWritten(pattern.pathFor(frame))) {
            ++present;
        } else {
            frames.push_back(frame);
        }
    }

    // "12 frames written, 12 already present, to shot.####.exr in ..."
    const std::string what = invocation.skipExisting ? "written, " + std::to_string(present) +
                                                           " already present, to " + pattern.text()
                                                     : "written to " + pattern.text();
    Progress progress(std::cerr, ::isatty(STDERR_FILENO) != 0, static_cast<int>(frames.size()),
                      what);
    decodeFrames(
        frames, invocation.jobs > 0 ? invocation.jobs : defaultJobs(), std::move(first),
        [&] { return plugin.openReader(clip, invocation.settings); },
        [&](std::size_t, int frame, const ZanFB::FrameBuffer& decoded) {
            const std::string path = pattern.pathFor(frame);
            const std::filesystem::path directory = std::filesystem::path(path).parent_path();
            if (!directory.empty()) {
                std::filesystem::create_directories(directory);
            }
            writeImage(decoded, path, settings);
            progress.frameDone();
        });
    progress.finish();
    out.flush();
    return 0;
}

} // namespace zanread
