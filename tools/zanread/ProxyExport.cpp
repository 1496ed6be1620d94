/*
 * Exports a frame range as one movie, decoding a batch of frames in parallel while a single
 * background task encodes the batch before it. The first frame decoded fixes the colour transform
 * and picture size, and the first frame of the range supplies the timecode. The writer is
 * therefore made only after the first batch is decoded. It writes to a temporary path, and the
 * file is committed once everything has been encoded.
 */
#include "ProxyExport.h"

#include "AtomicFile.h"
#include "BurnIn.h"
#include "Commands.h"
#include "DisplayPicture.h"
#include "Interrupt.h"
#include "MovieWriter.h"
#include "ParallelFrames.h"
#include "Progress.h"
#include "Timecode.h"
#include "UsageError.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace zanread {
namespace {

// Frames decoded at a time, per job: enough to keep the decoders busy while
// the writer encodes the frames before them, few enough to bound memory.
constexpr int kFramesPerJob = 2;
// Caps the batch on machines with many cores: 4 jobs give 8 frames, 20 jobs give 32 and not 40.
// Two batches can be in memory at once, one being encoded and one being decoded.
constexpr int kMaximumBatch = 32;

// Accepts only text that is a number to its end: "24000" passes, but "23.976" stops at the point
// after two characters and yields nothing. stoll throws for text without a number or out of range,
// which also yields nothing.
std::optional<long long> integerAttribute(const ZanFB::FrameBuffer& proxy, const char* name)
{
    const ZanFB::FBAttribute* attribute = proxy.findAttribute(name);
    if (attribute == nullptr) {
        return std::nullopt;
    }
    try {
        std::size_t used = 0;
        const std::string text = attribute->valueAsString();
        const long long value = std::stoll(text, &used);
        return used == text.size() ? std::optional<long long>(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The clip's rational rate as the camera recorded it, or else its rate in
// frames per second as a fraction.
FrameRate movieRate(const ZanMovie::MovieInfo& info, const std::string& clip)
{
    const auto numerator = integerAttribute(info.proxy, "RED/framerate_numerator");
    const auto denominator = integerAttribute(info.proxy, "RED/framerate_denominator");
    // The upper limit keeps both casts to int in range. A pair such as 24000/1001 is kept exactly,
    // without passing through a floating-point rate.
    if (numerator && denominator && *numerator > 0 && *denominator > 0 && *numerator <= 1000000 &&
        *denominator <= 1000000) {
        return FrameRate{static_cast<int>(*numerator), static_cast<int>(*denominator)};
    }
    if (const auto rate = frameRateOf(floatAsDouble(info.fps))) {
        return *rate;
    }
    throw std::runtime_error(clip + " has no frame rate to make a movie at");
}

// Rounds down to an even number, but not below 2: 1013 becomes 1012, and 1 becomes 2.
int even(long long value)
{
    return static_cast<int>(std::max(2LL, value - value % 2));
}

// What the whole movie shares, settled by its first frame.
struct MovieStart
{
    MovieSpec spec;
    // Empty until a frame has been decoded, because the transform is built from that frame.
    std::optional<DisplayTransform> display;
    std::string clipName;
};

} // namespace

int runMovieExport(const Invocation& invocation, const PluginSession& plugin, std::ostream& out)
{
    catchInterrupts();
    const std::string& clip = invocation.arguments[0];
    const std::string& path = invocation.arguments[1];
    // Refused before the clip is opened or a directory is made.
    if (invocation.shard) {
        throw UsageError("--shard applies to image sequences: a movie is written whole");
    }
    if (invocation.exrCompression) {
        throw UsageError("--exr-compression applies to .exr files, not to " + path);
    }
    MovieStart start;
    start.spec.choice = chooseMovie(invocation.movie, path);
    start.clipName = std::filesystem::path(clip).filename().string();

    std::unique_ptr<ZanMovie::MovieReader> first = plugin.openReader(clip, invocation.settings);
    const ZanMovie::MovieInfo& info = first->info();
    start.spec.rate = movieRate(info, clip);
    start.spec.title = start.clipName;
    // Everything needed from info is taken before the loop, because the first decodeFrames call
    // takes over the reader and destroys it.
    const double fps = floatAsDouble(info.fps);
    const FrameRange range = framesToRead(invocation, info, clip);
    const int jobs = invocation.jobs > 0 ? invocation.jobs : defaultJobs();
    start.spec.threads = std::min(jobs, 16);

    const std::filesystem::path directory = std::filesystem::path(path).parent_path();
    if (!directory.empty()) {
        std::filesystem::create_directories(directory);
    }
    // Declared before the writer, so that on an exception the writer is destroyed first.
    AtomicFile file(path);
    std::unique_ptr<MovieWriter> writer;
    Progress progress(std::cerr, ::isatty(STDERR_FILENO) != 0, range.count(), "written to " + path);

    // The first frame decoded settles the colour transform and the movie's
    // size, which every frame of a clip shares; the first frame exported
    // gives the timecode, read before the movie's header is written.
    std::once_flag started;
    // Runs once, on whichever worker gets there first. The others wait in call_once until it is
    // done, so they find the transform and the size set.
    const auto begin = [&](const ZanFB::FrameBuffer& decoded) {
        start.display.emplace(decoded, invocation.colour, DisplayUse::Video);
        const int width = invocation.movie.width > 0 ? invocation.movie.width : decoded.width();
        start.spec.width = even(width);
        // The height follows from the width already made even. A 4096x2160 frame at width 1920
        // gives 1012.5, rounded to 1013 and then made even as 1012.
        start.spec.height = even(std::llround(static_cast<double>(start.spec.width) *
                                              decoded.height() / std::max(1, decoded.width())));
    };

    const int batch = std::clamp(jobs * kFramesPerJob, 1, kMaximumBatch);
    // Declared after the writer and the progress display, which the task uses by reference. If an
    // exception leaves this function, the future's destructor waits for the task before those two
    // are destroyed.
    std::future<void> encoding;
    for (int from = range.first; from <= range.last; from += batch) {
        std::vector<int> frames;
        for (int frame = from; frame <= std::min(range.last, from + batch - 1); ++frame) {
            frames.push_back(frame);
        }
        // One slot per frame lets workers finish in any order while the pictures stay in frame
        // order. Ownership is shared because the encoding task outlives this pass of the loop.
        auto pictures = std::make_shared<std::vector<std::optional<MoviePicture>>>(frames.size());
        // first is null from the second batch on, so those batches open all their readers through
        // the factory.
        decodeFrames(
            frames, jobs, std::move(first),
            [&] { return plugin.openReader(clip, invocation.settings); },
            [&](std::size_t index, int frame, const ZanFB::FrameBuffer& decoded) {
                std::call_once(started, begin, decoded);
                // Tests the position and not who came first: the frame that ran begin may be a
                // later one of the batch.
                if (from == range.first && index == 0) {
                    if (const auto timecode = timecodeOf(decoded, fps)) {
                        start.spec.timecode = timecode->text();
                    }
                }
                DisplayPicture picture = displayPicture(decoded, *start.display);
                if (invocation.movie.burnIn) {
                    const auto timecode = timecodeOf(decoded, fps);
                    burnIn(picture, start.clipName,
                           timecode ? timecode->text() : "frame " + std::to_string(frame));
                }
                (*pictures)[index].emplace(start.spec, picture.rgb.data(), picture.width,
                                           picture.height);
            });
        // Waits for the previous batch and rethrows its error here. Having one task at a time also
        // keeps the frames in order in the movie.
        if (encoding.valid()) {
            encoding.get();
        }
        checkInterrupt();
        if (!writer) {
            writer = std::make_unique<MovieWriter>(file.temporaryPath(), start.spec);
        }
        encoding = std::async(std::launch::async, [&writer, &progress, pictures] {
            for (std::optional<MoviePicture>& picture : *pictures) {
                writer->write(std::move(*picture));
                // Frees each picture as soon as it is written, not when the whole batch is done.
                picture.reset();
                progress.frameDone();
            }
        });
    }
    if (encoding.valid()) {
        encoding.get();
    }
    checkInterrupt();
    // commit comes last, so an error or interrupt before it leaves the movie uncommitted.
    writer->finish();
    writer.reset();
    file.commit();
    progress.finish();
    out.flush();
    return 0;
}

} // namespace zanread
