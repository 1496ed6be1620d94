#include "ProxyExport.h"

#include "AtomicFile.h"
#include "BurnIn.h"
#include "Commands.h"
#include "DisplayPicture.h"
#include "FormatSettings.h"
#include "FrameSound.h"
#include "Interrupt.h"
#include "LookSource.h"
#include "MovieColourTags.h"
#include "MovieEncoder.h"
#include "MovieTimecode.h"
#include "ParallelFrames.h"
#include "Placeholder.h"
#include "Progress.h"
#include "ReaderSettings.h"
#include "SceneColour.h"
#include "SdkStatus.h"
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

// Frames in flight between their decode and the file, one for every two
// jobs and at least four: the SDK decodes each frame on every core, so a
// few frames keep the cores busy while the encoder works, and each one in
// flight holds a decoder, a picture and their memory (at 12 jobs, 24 took
// 0.95 GB and 230000 page faults for a 4096x2160 clip, 6 half that, and
// were no faster). A codec whose frames stand alone is encoded on the
// decoding threads, a frame each: one frame for every job keeps them all
// busy (at 9 jobs, 4 frames took twice as long as 9, and 18 were no
// faster than 9), for a decoder each (at 9 jobs 490 MB at most against
// 365 MB with 4 frames, at 15 jobs 0.94 GB against 0.62 GB).
constexpr int kJobsPerFrame = 2;
constexpr int kFewestInFlight = 4;
constexpr int kMostInFlight = 32;
// A movie's largest side: the pictures in flight stay within memory.
constexpr int kLargestSide = 8192;

ClipOutcome exportMovie(const Invocation& invocation, const PluginSession& plugin,
                        const Settings& defaults, Settings settings, const MovieChoice& choice,
                        ClipTask& task, WrittenFiles* sealed)
{
    const std::string& clip = task.clip().path;
    MovieSpec spec;
    spec.choice = choice;
    // Square pixels, even sides: anamorphic pictures are desqueezed, and the
    // decode is the smallest that still covers the movie.
    // A clip's recorded look shows on integer samples (LookSource.h).
    std::unique_ptr<ZanMovie::MovieReader> reader = readerShowingLook(
        plugin.openReader(clip, settings), invocation, plugin, clip, defaults, settings);
    FramedReader opened = openFramed(invocation, plugin, clip, std::move(reader), settings,
                                     {invocation.outputSize, true, true});
    std::unique_ptr<ZanMovie::MovieReader> first = std::move(opened.reader);
    const Settings& decodeSettings = opened.settings;
    const ZanMovie::MovieInfo info = first->info();
    spec.width = opened.framing.width;
    spec.height = opened.framing.height;
    spec.source = opened.framing.source;
    spec.target = opened.framing.target;
    const ClipFile output = clipFileFor(invocation, task, info.proxy);
    const std::string& path = output.path;
    checkMovieSize(choice, spec.width, spec.height, path);
    const bool replacing = output.replacing;
    const double fps = floatAsDouble(info.fps);
    const std::optional<FrameRate> rate = frameRateOf(info.proxy, fps);
    if (!rate) {
        throw std::runtime_error(clip + " has no frame rate to make a movie at");
    }
    spec.rate = *rate;
    spec.colour = movieColourTagsFor(
        builtinOutput(invocation.colour, DisplayUse::Video).value_or(DisplayDescription()));
    spec.title = task.clip().name;
    spec.shownAs = path;
    if (const ZanFB::FBAttribute* reel = info.proxy.findAttribute("RED/reel_id")) {
        spec.reel = reel->valueAsString();
    }
    // The clip's sound, read beside the pictures through a reader of its own.
    std::unique_ptr<FrameSound> sound;
    if (!invocation.movie.noAudio) {
        sound = FrameSound::open(plugin, clip, settings, *rate);
    }
    if (sound) {
        spec.sound = SoundSpec{sound->channels(), sound->rate(), spec.choice.soundEncoder};
    }
    const std::vector<int> frames = framesToRead(invocation, info, clip);
    const int jobs = task.jobs();
    spec.threads = std::min(jobs, 16);
    // The track counts on from the first frame exported, one label a frame
    // of the movie, and the burn-in shows the track's labels.
    std::optional<MovieTimecode> timecode;
    if (const auto label = clipTimecodeAt(info.proxy, fps, frames.front() - info.start)) {
        timecode = MovieTimecode::starting(*label, *rate);
    }
    spec.timecode = timecode ? timecode->textAt(0) : std::string();

    const std::optional<BurnInLayout> burnInLayout = invocation.movie.burnInLayout();
    const std::string fpsText = Json(floatAsDouble(info.fps)).dump();

    AtomicFile file(path);
    const std::unique_ptr<MovieEncoder> writer = movieEncoders().open(file.temporaryPath(), spec);
    Progress& progress =
        task.progress(static_cast<int>(frames.size()),
                      "written to " + path + (replacing ? ", replacing the file there" : ""));
    FrameFailures failures(frames);

    // The colour transform every frame of a clip shares is made from the
    // clip's description while the first frames decode: it takes tens of
    // milliseconds, which every frame would wait for. The first frame
    // decoded settles it; one labelled otherwise than the description gets
    // a transform of its own.
    // Shared: a transform that cannot be made fails every frame that asks.
    const std::shared_future<DisplayTransform> early =
        std::async(std::launch::async, [&] {
            return DisplayTransform(info.proxy, invocation.colour, DisplayUse::Video);
        }).share();
    std::once_flag settled;
    std::optional<DisplayTransform> display;
    const int framesPerJob = writer->encodesOnCallers() ? 1 : kJobsPerFrame;
    const std::size_t window =
        static_cast<std::size_t>(std::clamp(jobs / framesPerJob, kFewestInFlight, kMostInFlight));
    std::vector<std::unique_ptr<EncodedFrame>> inFlight(window);
    decodeFramesInOrder(
        frames, jobs, std::move(first), [&] { return plugin.openReader(clip, decodeSettings); },
        window,
        [&](std::size_t index, int frame, const ZanFB::FrameBuffer* decoded,
            const std::string* failure) {
            // Kept by the thread: fresh memory for every picture costs the
            // kernel as much as filling it.
            thread_local DisplayPicture picture;
            if (decoded != nullptr) {
                std::call_once(settled, [&] {
                    if (sameSceneColour(*decoded, info.proxy)) {
                        display.emplace(early.get());
                    } else {
                        display.emplace(*decoded, invocation.colour, DisplayUse::Video);
                    }
                });
                if (!burnInLayout) {
                    // Made a row at a time as the converter takes them: the
                    // whole picture never goes through memory.
                    DisplayRows rows(*decoded, *display);
                    inFlight[index % window] =
                        writer->encode([&](int y) { return rows.row(y); }, rows.width(),
                                       rows.height(), static_cast<std::int64_t>(index));
                    return;
                }
                displayPicture(*decoded, *display, picture);
            } else if (invocation.failFast) {
                throw std::runtime_error(*failure);
            } else {
                // A stand-in keeps the frame's place, and every later frame's.
                failures.add(index, *failure);
                // At the decode's size, so that the movie frames it as any.
                picture = placeholderPicture(info.width, info.height, frame, frameFault(*failure));
            }
            if (burnInLayout) {
                BurnInFrame shown{task.clip().name, &info.proxy, decoded, "", frame, fpsText};
                if (timecode) {
                    shown.timecode = timecode->textAt(static_cast<long>(index));
                }
                burnIn(picture, spec.source, spec.target.height, burnInLayout->textsFor(shown));
            }
            const std::size_t rowCodes = static_cast<std::size_t>(picture.width) * 3;
            inFlight[index % window] = writer->encode(
                [&](int y) { return picture.rgb.data() + static_cast<std::size_t>(y) * rowCodes; },
                picture.width, picture.height, static_cast<std::int64_t>(index));
        },
        [&](std::size_t index) {
            writer->write(std::move(inFlight[index % window]));
            // Each frame's span of the sound goes with it, a placeholder's too.
            if (sound) {
                const std::vector<float>& samples = sound->of(frames[index]);
                writer->writeSound(samples.data(),
                                   samples.size() / static_cast<std::size_t>(sound->channels()));
            }
            if (failures.at(index) != nullptr) {
                progress.frameStoodIn();
            } else {
                progress.frameDone();
            }
        });
    checkInterrupt();
    writer->finish();
    file.commit(invocation.noOverwrite ? AtomicFile::KeepExisting : AtomicFile::Replace);
    if (sealed != nullptr) {
        sealed->add(path);
    }
    task.finishProgress();

    ClipOutcome outcome;
    outcome.output = path;
    outcome.written = static_cast<int>(frames.size());
    outcome.missing = failures.count();
    outcome.replaced = replacing;
    if (failures.any()) {
        failures.report(task.report(), "kept in " + path + " by placeholders");
        outcome.status = 1;
    }
    return outcome;
}

} // namespace

int runMovieExport(const Invocation& invocation, const PluginSession& plugin,
                   const OutputTemplate& output, std::ostream& out)
{
    catchInterrupts();
    const std::string& path = output.text();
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
    if (output.hasFrameToken()) {
        throw UsageError("{frame} numbers the files of an image sequence, not a movie");
    }
    if (invocation.colour.namesSceneOutput()) {
        throw UsageError("--to-colorspace writes OpenEXR images; a movie is display-referred");
    }
    if (invocation.exrCompression) {
        throw UsageError("--exr-compression applies to .exr files, not to " + path);
    }
    if (invocation.jpegQuality) {
        throw UsageError("--jpeg-quality applies to .jpg files, not to " + path);
    }
    if (const auto& size = invocation.outputSize;
        size && (size->width > kLargestSide || size->height > kLargestSide)) {
        throw UsageError("a movie is at most " + std::to_string(kLargestSide) +
                         " pixels on a side");
    }
    const MovieChoice choice = chooseMovie(invocation.movie, path);
    // Loaded here, on the main thread, and once for every clip of the run,
    // whichever thread runs each clip.
    movieEncoders();
    Settings defaults = {{kDecodeModeKey, kFullResolution}};
    const Settings source = displaySourceDefaults();
    defaults.insert(defaults.end(), source.begin(), source.end());
    const Settings settings = commandSettings(invocation, plugin, defaults);
    const int status = runSealingWritten(invocation, [&](WrittenFiles* sealed) {
        return runOverClips(invocation, plugin, &output, frameCounter(invocation), "written", true,
                            [&](ClipTask& task) {
                                return exportMovie(invocation, plugin, defaults, settings, choice,
                                                   task, sealed);
                            });
    });
    out.flush();
    return status;
}

} // namespace zanread
