/*
 * Turns one clip into one movie file. Frames are decoded in parallel, a batch at a time, and made
 * into display pictures, while a single background task encodes the batch before, picture by
 * picture with its sound. MovieStart carries what the pictures and the writer have in common, and
 * has to be filled by the first batch before the writer is opened. The movie grows under a
 * temporary name and takes its own at the commit, after the last batch is encoded and the writer
 * has finished.
 */
#include "ProxyExport.h"

#include "AtomicFile.h"
#include "BurnIn.h"
#include "Commands.h"
#include "DisplayPicture.h"
#include "FrameSound.h"
#include "Framing.h"
#include "Interrupt.h"
#include "LookSource.h"
#include "MovieWriter.h"
#include "ParallelFrames.h"
#include "Progress.h"
#include "ReaderSettings.h"
#include "Timecode.h"
#include "UsageError.h"
#include "VerifyCommand.h"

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
// Two batches can be in memory at once, one being decoded and one being encoded, so this bounds
// about half of the pictures held.
constexpr int kMaximumBatch = 32;
// A movie's largest side: a batch of pictures stays within memory.
constexpr int kLargestSide = 8192;

// What the whole movie shares, settled by its first frame.
struct MovieStart
{
    // Filled in stages: codec choice, rate, title, sound and threads before decoding, then the
    // size from the first decoded frame and the timecode from the first exported one.
    MovieSpec spec;
    // Empty until a frame has been decoded, because the transform is built from one.
    std::optional<DisplayTransform> display;
    std::string clipName;
};

} // namespace

// Expects the clip and the output path as the first two arguments. Unfit options are refused
// before a reader is opened or an output file begun; failures leave as exceptions, so the one
// return value is 0.
int runMovieExport(const Invocation& invocation, const PluginSession& plugin, std::ostream& out)
{
    catchInterrupts();
    const std::string& clip = invocation.arguments[0];
    const std::string& path = invocation.arguments[1];
    // What makes sense only for a sequence of files is refused.
    if (invocation.shard) {
        throw UsageError("--shard applies to image sequences: a movie is written whole");
    }
    if (invocation.skipExisting) {
        throw UsageError("--skip-existing applies to image sequences: a movie is written whole");
    }
    if (invocation.startNumber) {
        throw UsageError("--start-number numbers the files of an image sequence, not a movie");
    }
    if (invocation.exrCompression) {
        throw UsageError("--exr-compression applies to .exr files, not to " + path);
    }
    if (invocation.jpegQuality) {
        throw UsageError("--jpeg-quality applies to .jpg files, not to " + path);
    }
    if (invocation.colour.namesSceneOutput()) {
        throw UsageError("--to-colorspace writes OpenEXR images; a movie is display-referred");
    }
    // Either side alone can break the limit: 8192x4320 passes, 8200x100 does not.
    if (const auto& size = invocation.outputSize;
        size && (size->width > kLargestSide || size->height > kLargestSide)) {
        throw UsageError("a movie is at most " + std::to_string(kLargestSide) +
                         " pixels on a side");
    }
    MovieStart start;
    start.spec.choice = chooseMovie(invocation.movie, path);
    start.clipName = std::filesystem::path(clip).filename().string();

    Settings defaults = {{kDecodeModeKey, kFullResolution}};
    const Settings source = displaySourceDefaults();
    defaults.insert(defaults.end(), source.begin(), source.end());
    Settings settings = commandSettings(invocation, plugin, defaults);
    // The sound's reader and the decoders' factory below open theirs from this same settings
    // object, so it has to be settled here first.
    std::unique_ptr<ZanMovie::MovieReader> first = readerShowingLook(
        plugin.openReader(clip, settings), invocation, plugin, clip, defaults, settings);
    // A copy, since the reader itself is handed to the decoders while info is still needed for
    // every batch.
    const ZanMovie::MovieInfo info = first->info();
    const double fps = floatAsDouble(info.fps);
    const std::optional<FrameRate> rate = frameRateOf(info.proxy, fps);
    if (!rate) {
        throw std::runtime_error(clip + " has no frame rate to make a movie at");
    }
    start.spec.rate = *rate;
    start.spec.title = start.clipName;
    // The clip's sound, read beside the pictures through a reader of its own.
    std::unique_ptr<FrameSound> sound;
    // Without a sound object the movie gets no sound track: later steps test the pointer, not the
    // option.
    if (!invocation.movie.noAudio) {
        sound = FrameSound::open(plugin, clip, settings, *rate);
    }
    if (sound) {
        start.spec.sound =
            SoundSpec{sound->channels(), sound->rate(), start.spec.choice.soundEncoder};
    }
    const std::vector<int> frames = framesToRead(invocation, info, clip);
    warnOfStretch(invocation, info);
    // A job count of zero or less means the default.
    const int jobs = invocation.jobs > 0 ? invocation.jobs : defaultJobs();
    start.spec.threads = std::min(jobs, 16);

    AtomicFile file(path);
    std::unique_ptr<MovieWriter> writer;
    Progress progress(std::cerr, ::isatty(STDERR_FILENO) != 0, static_cast<int>(frames.size()),
                      "written to " + path);

    // The first frame decoded settles the colour transform and the movie's
    // size, which every frame of a clip shares; the first frame exported
    // gives the timecode, read before the movie's header is written.
    std::once_flag started;
    // Runs in whichever decode arrives first, not necessarily that of the first frame. call_once
    // makes the others wait, so the transform and size are set before a picture is made from them;
    // if this throws, the next caller tries again.
    const auto begin = [&](const ZanFB::FrameBuffer& decoded) {
        start.display.emplace(decoded, invocation.colour, DisplayUse::Video);
        // Square pixels, even sides: anamorphic pictures are desqueezed.
        const Framing framing = framingFor({invocation.outputSize, true, true}, decoded.width(),
                                           decoded.height(), info.pixelAspect);
        start.spec.width = framing.width;
        start.spec.height = framing.height;
        start.spec.source = framing.source;
        start.spec.target = framing.target;
    };

    // 4 jobs give batches of 8 frames, 16 jobs or more give 32.
    const std::size_t batch =
        static_cast<std::size_t>(std::clamp(jobs * kFramesPerJob, 1, kMaximumBatch));
    // Declared after the sound, the writer and the progress, which the task uses by reference:
    // when an exception unwinds, this future is destroyed before them, and its destructor waits
    // for the task to end.
    std::future<void> encoding;
    for (std::size_t from = 0; from < frames.size(); from += batch) {
        const std::vector<int> some(frames.begin() + from,
                                    frames.begin() + std::min(frames.size(), from + batch));
        // One slot a frame, so decodes that finish out of order still land in the movie's order.
        // Shared, because the encoding task goes on using the slots after this pass of the loop.
        auto pictures = std::make_shared<std::vector<std::optional<MoviePicture>>>(some.size());
        decodeFrames(
            some, jobs, std::move(first), [&] { return plugin.openReader(clip, settings); },
            [&](std::size_t index, int frame, const ZanFB::FrameBuffer& decoded) {
                std::call_once(started, begin, decoded);
                const std::optional<Timecode> timecode =
                    timecodeOf(decoded, fps, frame - info.start);
                // Just the first exported frame gives the movie its timecode; those of the others
                // serve the burn-in.
                if (from == 0 && index == 0 && timecode) {
                    // The track counts the movie's own frames, not RED's
                    // pairs of them above 30 fps.
                    start.spec.timecode = timecode->countingEveryFrame().text();
                }
                DisplayPicture picture = displayPicture(decoded, *start.display);
                if (invocation.movie.burnIn) {
                    burnIn(picture, start.clipName,
                           timecode ? timecode->text() : "frame " + std::to_string(frame));
                }
                (*pictures)[index].emplace(start.spec, picture.rgb.data(), picture.width,
                                           picture.height);
            });
        // Waits for the previous batch, so that one task at a time uses the writer and batches go
        // in in order. get() also rethrows what that task threw.
        if (encoding.valid()) {
            encoding.get();
        }
        checkInterrupt();
        // Made after the first batch, when the spec has its size and timecode, and while no
        // encoding task is running.
        if (!writer) {
            writer = std::make_unique<MovieWriter>(file.temporaryPath(), start.spec);
        }
        // pictures and some belong to this pass of the loop and are captured by value; what is
        // captured by reference outlives the loop.
        encoding = std::async(std::launch::async, [&writer, &progress, &sound, pictures, some] {
            for (std::size_t i = 0; i < pictures->size(); ++i) {
                // Each picture is released as soon as it is written, not when the whole batch is
                // done.
                writer->write(std::move(*(*pictures)[i]));
                (*pictures)[i].reset();
                if (sound) {
                    const std::vector<float>& samples = sound->of(some[i]);
                    // The length is counted per channel: 4004 floats of stereo are 2002 samples.
                    writer->writeSound(samples.data(),
                                       samples.size() / std::size_t(sound->channels()));
                }
                progress.frameDone();
            }
        });
    }
    // The last batch has no later pass to wait for it or to pass on its exception.
    if (encoding.valid()) {
        encoding.get();
    }
    checkInterrupt();
    // The order matters: the movie is completed, the writer destroyed, and then the file takes its
    // final name.
    writer->finish();
    writer.reset();
    file.commit();
    progress.finish();
    // Sealing works on the final path, which names the finished movie once the commit is done.
    if (invocation.mhl) {
        sealWrittenFiles({path}, std::cerr);
    }
    out.flush();
    return 0;
}

} // namespace zanread
