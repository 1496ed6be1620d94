/*
 * Writes the frames of one or more clips as numbered image files, or passes the whole job to
 * runMovieExport when the output names a movie. runExport settles what holds for all clips, then
 * has runOverClips call exportImages for each clip, inside runSealingWritten. For a clip, the
 * reader and framing are fixed first, then the file numbers and the frames still to do, and only
 * then are frames decoded and written. The numbering is worked out before shards and present files
 * are taken out, so it does not depend on either.
 */
#include "AtomicFile.h"
#include "Commands.h"
#include "DisplayPicture.h"
#include "FormatSettings.h"
#include "ImageFile.h"
#include "Interrupt.h"
#include "LookSource.h"
#include "OutputPattern.h"
#include "ParallelFrames.h"
#include "Progress.h"
#include "ProxyExport.h"
#include "UsageError.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <limits>

namespace zanread {
namespace {

// Every file is renamed to its final name only once complete, so a file
// under that name is a finished frame; an empty one cannot be and is
// written again.
bool alreadyWritten(const std::string& path)
{
    // The error_code overloads do not throw: a path that is missing or cannot be examined counts
    // as not written.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A failing file_size returns the largest uintmax_t, which would pass the size test alone, so
    // the error is tested as well.
    return !error && size > 0;
}

// Takes both the bare defaults and the settings made from them: readerShowingLook has to build
// settings anew from the defaults when it changes the decode.
ClipOutcome exportImages(const Invocation& invocation, const PluginSession& plugin,
                         const Settings& defaults, const Settings& settings, ClipTask& task,
                         WrittenFiles* sealed)
{
    const std::string& clip = task.clip().path;
    // A copy for this clip, since readerShowingLook may overwrite it and the next clip must start
    // from the common settings.
    Settings readerSettings = settings;
    std::unique_ptr<ZanMovie::MovieReader> reader = plugin.openReader(clip, readerSettings);
    if (invocation.colour.namesOutput()) {
        reader = readerShowingLook(std::move(reader), invocation, plugin, clip, defaults,
                                   readerSettings);
    }
    FramedReader opened = openFramed(invocation, plugin, clip, std::move(reader), readerSettings,
                                     {invocation.outputSize, invocation.desqueeze, false});
    // Taken out to be the first decoding reader. Everything needed from its info is read below,
    // before decodeFrames is given the reader.
    std::unique_ptr<ZanMovie::MovieReader> first = std::move(opened.reader);
    const OutputPattern pattern(task.outputFor(first->info().proxy));
    const std::string shown = task.shownOutputFor(first->info().proxy);
    const ImageSettings written = imageSettings(invocation, first->info(), shown);
    const std::vector<int> all = framesToRead(invocation, first->info(), clip);
    const Framing& framing = opened.framing;
    // Files are numbered from --start-number at the first frame asked for,
    // the same in every shard. A frame listed after a higher one would get
    // a number below that, even below 0: such a list is refused.
    if (invocation.startNumber && !std::is_sorted(all.begin(), all.end())) {
        throw UsageError("--start-number needs the frames in ascending order, not '" +
                         invocation.frames->text +
                         "': the files are numbered on from N at the first frame");
    }
    // Added to a frame number to get its file number. With --start-number 1 and frames 100 to 110
    // it is -99, so frame 100 goes to file 1 and frame 110 to file 11.
    const int numberOffset =
        invocation.startNumber && !all.empty() ? *invocation.startNumber - all.front() : 0;
    if (invocation.startNumber && !all.empty()) {
        // Added in 64 bits, as the sum can pass an int. The list is ascending here, so its last
        // frame has the highest number: start number 2147483647 with frames 0 and 1 would reach
        // 2147483648 and is refused.
        const std::int64_t last = std::int64_t(all.back()) + numberOffset;
        if (last > std::numeric_limits<int>::max()) {
            throw UsageError("--start-number " + std::to_string(*invocation.startNumber) +
                             " would number frame " + std::to_string(all.back()) + " as " +
                             std::to_string(last) + ", past the largest file number, " +
                             std::to_string(std::numeric_limits<int>::max()));
        }
    }
    std::vector<int> frames;
    int present = 0;
    // The shard picks from the full list, while the offset came from that list's first frame, so
    // separate shards never number two different frames alike.
    for (int frame : invocation.shard ? framesInShard(all, *invocation.shard) : all) {
        const std::string path = pattern.pathFor(frame + numberOffset);
        if (invocation.skipExisting && alreadyWritten(path)) {
            ++present;
        } else {
            refuseFolderAt(path); // before any frame is decoded
            frames.push_back(frame);
        }
    }

    // "12 frames written, 12 already present, to shot.####.exr in ..."
    const std::string what = invocation.skipExisting ? "written, " + std::to_string(present) +
                                                           " already present, to " + shown
                                                     : "written to " + shown;
    // The total counts only the frames left to write; those already present appear in the text
    // alone.
    Progress& progress = task.progress(static_cast<int>(frames.size()), what);
    FrameFailures failures(frames);
    // Left empty with fail-fast, so no failure is collected or counted here.
    FailureConsumer onFailure;
    if (!invocation.failFast) {
        onFailure = [&](std::size_t index, int, const std::string& message) {
            failures.add(index, message);
            progress.frameFailed();
        };
    }
    // Further readers are opened with opened.settings, not the settings passed in, so that their
    // frames have the size the framing was worked out for.
    decodeFrames(
        frames, task.jobs(), std::move(first),
        [&] { return plugin.openReader(clip, opened.settings); },
        [&](std::size_t, int frame, const ZanFB::FrameBuffer& decoded) {
            const std::string path = pattern.pathFor(frame + numberOffset);
            // A copy for each frame, as written serves them all. It carries the clip's frame
            // number; the offset affects only the file name.
            ImageSettings frameSettings = written;
            frameSettings.frame = frame;
            writeOutputImage(invocation, decoded, framing, path, frameSettings);
            progress.frameDone();
            // Reached only once the image is written, so a file whose writing threw is not listed
            // for sealing.
            if (sealed != nullptr) {
                sealed->add(path);
            }
        },
        onFailure);
    task.finishProgress();

    ClipOutcome outcome;
    outcome.output = shown;
    outcome.missing = failures.count();
    // With 20 frames asked for, 8 present and 1 of the other 12 failing, this gives 11 written, 8
    // present and 1 missing.
    outcome.written = static_cast<int>(frames.size()) - outcome.missing;
    outcome.present = present;
    if (failures.any()) {
        failures.report(task.report());
        outcome.status = 1;
    }
    return outcome;
}

} // namespace

int runExport(const Invocation& invocation, const PluginSession& plugin, std::ostream& out)
{
    const OutputTemplate output(invocation.arguments.back());
    // Decided before the checks below, which are for images: --no-overwrite is refused there but
    // not for a movie.
    if (isMoviePath(output.text())) {
        return runMovieExport(invocation, plugin, output, out);
    }
    if (invocation.movie.anyGiven()) {
        chooseMovie(invocation.movie, output.text()); // refuses them for images
    }
    if (invocation.noOverwrite) {
        throw UsageError("--no-overwrite applies to movies and sheets; --skip-existing leaves the "
                         "files of an image sequence that are there alone");
    }
    checkStillColour(invocation.colour);
    catchInterrupts();
    const ImageFormat format = imageFormatOf(output.text());
    const Settings defaults = imageDefaults(invocation, format, output.text());
    // Worked out once for all clips; exportImages copies them before any change for a clip's look.
    const Settings settings = commandSettings(invocation, plugin, defaults);
    const int status = runSealingWritten(invocation, [&](WrittenFiles* sealed) {
        return runOverClips(invocation, plugin, &output, frameCounter(invocation), "written", true,
                            [&](ClipTask& task) {
                                return exportImages(invocation, plugin, defaults, settings, task,
                                                    sealed);
                            });
    });
    out.flush();
    return status;
}

} // namespace zanread
