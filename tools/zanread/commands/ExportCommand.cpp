#include "Commands.h"
#include "DisplayPicture.h"
#include "ImageFile.h"
#include "Interrupt.h"
#include "LookSource.h"
#include "OutputPattern.h"
#include "ParallelFrames.h"
#include "Progress.h"
#include "ProxyExport.h"
#include "UsageError.h"
#include "VerifyCommand.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <mutex>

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
    const Settings defaults =
        imageDefaults(invocation, imageFormatOf(pattern.text()), pattern.text());
    Settings settings = commandSettings(invocation, plugin, defaults);

    std::unique_ptr<ZanMovie::MovieReader> first = plugin.openReader(clip, settings);
    if (invocation.colour.namesOutput()) {
        first = readerShowingLook(std::move(first), invocation, plugin, clip, defaults, settings);
    }
    const ImageSettings written = imageSettings(invocation, first->info(), pattern.text());
    const std::vector<int> all = framesToRead(invocation, first->info(), clip);
    const Framing framing = framingOf(invocation, first->info());
    // Files are numbered from --start-number at the first frame asked for,
    // the same in every shard. A frame listed after a higher one would get
    // a number below that, even below 0: such a list is refused.
    if (invocation.startNumber && !std::is_sorted(all.begin(), all.end())) {
        throw UsageError("--start-number needs the frames in ascending order, not '" +
                         invocation.frames->text +
                         "': the files are numbered on from N at the first frame");
    }
    const int numberOffset =
        invocation.startNumber && !all.empty() ? *invocation.startNumber - all.front() : 0;
    std::vector<int> frames;
    int present = 0;
    for (int frame : invocation.shard ? framesInShard(all, *invocation.shard) : all) {
        if (invocation.skipExisting && alreadyWritten(pattern.pathFor(frame + numberOffset))) {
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
    FrameFailures failures(frames);
    FailureConsumer onFailure;
    if (!invocation.failFast) {
        onFailure = [&](std::size_t index, int, const std::string& message) {
            failures.add(index, message);
            progress.frameFailed();
        };
    }
    std::mutex writtenLock;
    std::vector<std::string> writtenPaths; // for --mhl
    decodeFrames(
        frames, invocation.jobs > 0 ? invocation.jobs : defaultJobs(), std::move(first),
        [&] { return plugin.openReader(clip, settings); },
        [&](std::size_t, int frame, const ZanFB::FrameBuffer& decoded) {
            const std::string path = pattern.pathFor(frame + numberOffset);
            ImageSettings frameSettings = written;
            frameSettings.frame = frame;
            writeOutputImage(invocation, decoded, framing, path, frameSettings);
            progress.frameDone();
            const std::lock_guard<std::mutex> lock(writtenLock);
            writtenPaths.push_back(path);
        },
        onFailure);
    progress.finish();
    if (invocation.mhl && !writtenPaths.empty()) {
        sealWrittenFiles(writtenPaths, std::cerr);
    }
    out.flush();
    if (failures.any()) {
        failures.report(std::cerr);
        return 1;
    }
    return 0;
}

} // namespace zanread
