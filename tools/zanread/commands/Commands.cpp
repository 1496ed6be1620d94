/*
 * Supplies the steps for running over source clips and turning frames into image files, and runs
 * the formats and info commands on top of them. runOverClips finds the clips and hands each to a
 * command's callback through a DayRun. For pictures, imageDefaults yields settings for
 * commandSettings to merge with the user's, openFramed pairs a reader with its framing, and
 * writeOutputImage resizes by that framing before writing. Errors travel as exceptions. The
 * warnings about stretching are remembered for the whole process, behind a mutex.
 */
#include "Commands.h"

#include "AtomicFile.h"
#include "Description.h"
#include "DisplayPicture.h"
#include "FormatSettings.h"
#include "FrameSound.h"
#include "Interrupt.h"
#include "LookSource.h"
#include "ParallelFrames.h"
#include "ReaderSettings.h"
#include "Recording.h"
#include "SceneOutput.h"
#include "Timecode.h"
#include "UsageError.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <stdexcept>

namespace zanread {

// Export and Sheet take their last word as the output, so "export a b out" has the sources a and
// b. Those two commands need at least one word here, since the end iterator is moved back by one.
std::vector<std::string> sourceArguments(const Invocation& invocation)
{
    const bool writes =
        invocation.command == Command::Export || invocation.command == Command::Sheet;
    return {invocation.arguments.begin(), invocation.arguments.end() - (writes ? 1 : 0)};
}

// The returned counter keeps a reference to the invocation, which must outlive it. A clip whose
// frames cannot be worked out counts as 0, and because that error is dropped, the clip name passed
// on can be empty.
FrameCounter frameCounter(const Invocation& invocation)
{
    return [&invocation](const ZanMovie::MovieInfo& info) {
        try {
            return static_cast<int>(framesToRead(invocation, info, "").size());
        } catch (const std::exception&) {
            return 0;
        }
    };
}

int runOverClips(const Invocation& invocation, const PluginSession& plugin,
                 const OutputTemplate* output, const FrameCounter& countFrames,
                 const std::string& what, bool table, const ClipCommand& command)
{
    // With a null output, as runInfo passes, the clips are not allowed to run at once, so the
    // callback may then change variables it captured without a lock. With an output, it must
    // expect to be called from several threads.
    const FoundSources sources = findClips(sourceArguments(invocation));
    // Checked before a clip is opened, since several clips sharing one output name would write to
    // the same file.
    if (output && sources.clips.size() > 1 && !output->namesClips()) {
        throw UsageError("with several clips, " + output->text() +
                         " must name each clip's own file: put {clip} in it");
    }
    // Stays empty for a single clip or without a counter. Otherwise it has one entry per clip in
    // the order of sources.clips, which is why an unreadable clip still adds a 0: skipping it
    // would shift the counts of those after it.
    std::vector<int> frames;
    if (countFrames && sources.clips.size() > 1) {
        for (const FoundClip& clip : sources.clips) {
            try {
                ZanMovie::MovieInfo info;
                plugin.io().getMovieInfo(clip.path, info);
                frames.push_back(countFrames(info));
            } catch (const std::exception&) {
                frames.push_back(0); // the clip's own run says why it cannot be read
            }
        }
    }
    DayRun day(sources, output, frames, what,
               invocation.jobs > 0 ? invocation.jobs : defaultJobs());
    // Only clips that each write their own files may run at once.
    return day.run(command, std::cerr, table, output != nullptr);
}

// Works out the clip's output file and whether it replaces one. A folder at that path is refused
// first, because exists() is true for folders too and would report one as a file to be replaced.
// Under noOverwrite an existing file ends the clip with an error before anything is written.
ClipFile clipFileFor(const Invocation& invocation, ClipTask& task,
                     const ZanFB::FrameBuffer& clipItems)
{
    ClipFile file{task.outputFor(clipItems), false};
    refuseFolderAt(file.path);
    file.replacing = std::filesystem::exists(file.path);
    if (file.replacing && invocation.noOverwrite) {
        throw std::runtime_error(keptFileMessage(file.path));
    }
    return file;
}

std::vector<int> framesToRead(const Invocation& invocation, const ZanMovie::MovieInfo& info,
                              const std::string& clip)
{
    // Both ends count: start 0 and end 99 are 100 frames, and start 5 and end 5 are one. Only an
    // end below the start means an empty clip.
    if (info.end < info.start) {
        throw std::runtime_error(clip + " has no frames");
    }
    const FrameRange all{info.start, info.end};
    if (!invocation.frames) {
        // Without --frames the whole clip is written as a spec of one part, so both cases go
        // through framesOf.
        return framesOf(FrameSpec{"", {FrameSpecPart{all.first, all.last, 1}}}, all, clip);
    }
    return framesOf(*invocation.frames, all, clip);
}

Settings commandSettings(const Invocation& invocation, const PluginSession& plugin,
                         const Settings& defaults)
{
    return withDefaults(invocation.settings, plugin.io(), defaults);
}

// Builds the settings an image is decoded with unless the user says otherwise: full resolution
// first, then those for the pixels. The scene output check runs in each case, while the pixel type
// is held against the file format only when the decoded pixels go to the file without a display or
// scene conversion.
Settings imageDefaults(const Invocation& invocation, ImageFormat format, const std::string& path)
{
    Settings defaults = {{kDecodeModeKey, kFullResolution}};
    checkSceneOutput(invocation.colour, format, path);
    Settings formatSettings = displaySourceDefaults();
    // A display- or scene-referred picture is made from whatever the decode
    // holds.
    if (!invocation.colour.namesOutput() && !invocation.colour.namesSceneOutput()) {
        checkPixelTypeFits(invocation.settings, format, path);
        formatSettings = formatDefaults(format);
    }
    defaults.insert(defaults.end(), formatSettings.begin(), formatSettings.end());
    return defaults;
}

// The framing must be the one for the size the picture was decoded at, as openFramed returns it.
// The settings are taken by value so that the pixel aspect can be set here for both ways out. An
// identity framing skips the resize and its second buffer.
void writeOutputImage(const Invocation& invocation, const ZanFB::FrameBuffer& decoded,
                      const Framing& framing, const std::string& path, ImageSettings settings)
{
    settings.pixelAspect = framing.pixelAspect;
    if (framing.isIdentity(decoded.width(), decoded.height())) {
        writeImageAs(decoded, path, settings, invocation.colour);
        return;
    }
    ZanFB::FrameBuffer resized;
    resizeFrame(decoded, framing, resized);
    writeImageAs(resized, path, settings, invocation.colour);
}

// An empty path means that no image is written. It is tested before imageFormatOf each time, so
// the format is never asked of an empty path, and an explicit compression or quality is then
// refused instead of silently ignored. Call it once per clip, as it may print the timecode
// warning.
ImageSettings imageSettings(const Invocation& invocation, const ZanMovie::MovieInfo& info,
                            const std::string& path)
{
    if (invocation.exrCompression && (path.empty() || imageFormatOf(path) != ImageFormat::Exr)) {
        throw UsageError(
            "--exr-compression applies to .exr files" +
            (path.empty() ? std::string(", and no image is written") : ", not to " + path));
    }
    if (invocation.jpegQuality && (path.empty() || imageFormatOf(path) != ImageFormat::Jpeg)) {
        throw UsageError(
            "--jpeg-quality applies to .jpg files" +
            (path.empty() ? std::string(", and no image is written") : ", not to " + path));
    }
    ImageSettings settings;
    settings.exrCompression = invocation.exrCompression.value_or(kDefaultExrCompression);
    settings.jpegQuality = invocation.jpegQuality.value_or(kDefaultJpegQuality);
    settings.framesPerSecond = floatAsDouble(info.fps);
    settings.firstFrame = info.start;
    if (!path.empty() && holdsTimecode(imageFormatOf(path))) {
        // Said once for the clip, not for every file.
        const std::string reason = missingTimecodeReason(info.proxy, settings.framesPerSecond);
        if (!reason.empty()) {
            std::cerr << "zanread: warning: " << reason << ": no timecode is written to " << path
                      << "\n";
        }
    }
    return settings;
}

namespace {

// The framing's source in a picture decoded at another size: the same part
// of the picture, the raster and the target kept.
Framing rescaled(Framing framing, int fromWidth, int fromHeight, int toWidth, int toHeight)
{
    const auto along = [](int value, int from, int to) {
        return static_cast<int>(std::lround(static_cast<double>(value) * to / from));
    };
    PixelRect& source = framing.source;
    // The far edges are scaled rather than the width and height, and before source.x and source.y
    // are overwritten. Going from 8 to 4 wide, x 1 with width 3 has its right edge at 4, which
    // becomes 2; x becomes 1, so the width is 1. Rounding the width alone would give 2 and end at
    // 3, beyond the part wanted.
    const int right = std::min(toWidth, along(source.x + source.width, fromWidth, toWidth));
    const int bottom = std::min(toHeight, along(source.y + source.height, fromHeight, toHeight));
    source.x = along(source.x, fromWidth, toWidth);
    source.y = along(source.y, fromHeight, toHeight);
    // A very thin part can round to nothing, so at least one pixel is kept.
    source.width = std::max(1, right - source.x);
    source.height = std::max(1, bottom - source.y);
    return framing;
}

} // namespace

// Takes over a reader already open on the clip and frames its picture. When an output size is
// asked for and the user has not chosen a decode mode, it looks for a smaller decode that still
// covers the target, and reopens the clip with it. The settings returned are those the returned
// reader was opened with.
FramedReader openFramed(const Invocation& invocation, const PluginSession& plugin,
                        const std::string& clip, std::unique_ptr<ZanMovie::MovieReader> reader,
                        const Settings& settings, const FramingRequest& request)
{
    FramedReader opened{std::move(reader), settings, {}};
    // A copy, not a reference: the reader it comes from is replaced below, and the first size is
    // still needed after that.
    const ZanMovie::MovieInfo first = opened.reader->info();
    warnOfStretch(invocation, first);
    opened.framing = framingFor(request, first.width, first.height, first.pixelAspect);
    if (!request.size || settingNamed(kDecodeModeKey, invocation.settings, plugin.io()) ||
        first.width <= 0 || first.height <= 0) {
        return opened;
    }
    // The whole picture's stored size at which its shown part would fill
    // the target exactly: desqueezed into a square raster, a stored pixel
    // covers the pixel aspect's width.
    const Framing& framing = opened.framing;
    const double aspect = first.pixelAspect > 0 ? first.pixelAspect : 1.0;
    // For a target 1000 wide showing 2000 of 4000 stored pixels, the whole picture must be 1000 *
    // 4000 / 2000 = 2000 wide. If the pixel aspect is 2 and the raster is square, 1000 stored
    // pixels are enough. Rounding up keeps the decode from falling short of the target.
    const double across = framing.pixelAspect == 1.0 ? aspect : 1.0;
    const int width = static_cast<int>(std::ceil(static_cast<double>(framing.target.width) *
                                                 first.width / framing.source.width / across));
    const int height = static_cast<int>(std::ceil(static_cast<double>(framing.target.height) *
                                                  first.height / framing.source.height));
    const char* mode = smallestModeCovering(first.width, width, first.height, height);
    if (mode == std::string(kFullResolution)) {
        return opened;
    }
    opened.settings.emplace_back(kDecodeModeKey, mode);
    opened.reader = plugin.openReader(clip, opened.settings);
    // The framing is scaled to the size the new reader reports, not to the size computed above,
    // which is only a lower bound for choosing the mode.
    const ZanMovie::MovieInfo& smaller = opened.reader->info();
    opened.framing = rescaled(framing, first.width, first.height, smaller.width, smaller.height);
    return opened;
}

Framing framingOf(const Invocation& invocation, const ZanMovie::MovieInfo& info)
{
    warnOfStretch(invocation, info);
    return framingFor({invocation.outputSize, invocation.desqueeze, false}, info.width, info.height,
                      info.pixelAspect);
}

void warnOfStretch(const Invocation& invocation, const ZanMovie::MovieInfo& info)
{
    const std::string warning =
        stretchWarning(invocation.outputSize, info.width, info.height, info.pixelAspect);
    if (warning.empty()) {
        return;
    }
    // Once a run: the clips of a day are mostly of one size.
    static std::mutex mutex;
    static std::set<std::string> said;
    const std::lock_guard<std::mutex> lock(mutex);
    // insert() reports true only for a text not yet in the set, so clips of another size with
    // another warning still get theirs. The lock also covers the printing, as clips may run on
    // several threads.
    if (said.insert(warning).second) {
        std::cerr << "zanread: warning: " << warning << "\n";
    }
}

MhlTool zanreadTool()
{
    return {"zanread", ZANREAD_VERSION};
}

// Runs a command and, with --mhl, seals the files it recorded. Without --mhl the callback gets a
// null pointer and must allow for it. A status other than 0 does not prevent the sealing.
int runSealingWritten(const Invocation& invocation,
                      const std::function<int(WrittenFiles* written)>& run)
{
    if (!invocation.mhl) {
        return run(nullptr);
    }
    WrittenFiles written;
    int status = 0;
    try {
        // An interrupted run is left unsealed. After other failures the files already written are
        // still sealed, and an error from that sealing is only printed, so that the caller gets
        // the run's own exception. After a normal run a sealing error does reach the caller.
        status = run(&written);
    } catch (const Interrupted&) {
        throw;
    } catch (...) {
        try {
            written.seal(zanreadTool(), std::cerr);
        } catch (const std::exception& error) {
            std::cerr << "zanread: " << error.what() << '\n';
        }
        throw;
    }
    written.seal(zanreadTool(), std::cerr);
    return status;
}

void report(std::ostream& out, const Invocation& invocation, const Json& json)
{
    if (invocation.json) {
        out << jsonText(json) << '\n';
    } else {
        printText(out, json);
    }
    out.flush();
}

int runFormats(const Invocation& invocation, const PluginSession& plugin, std::ostream& out)
{
    // Said even when the plug-in hands out no reader: this is what a user
    // runs first, to see whether the plug-in and the SDK beside it start.
    Json formats = describeFormats(plugin.io());
    formats["readers"] = plugin.handsOutReaders();
    if (invocation.json) {
        formats["startup"] = plugin.startupLines();
        report(out, invocation, formats);
    } else {
        report(out, invocation, formats);
        out << "startup:" << (plugin.startupLines().empty() ? " none\n" : "\n");
        for (const std::string& line : plugin.startupLines()) {
            out << "  " << line << '\n';
        }
        out << "settings: VideoDecodeMode, VideoPixelType, ImageGammaCurve, ImageColorSpace,\n"
               "  HdrBlendAlgorithm, HdrBias, ISO, Kelvin, Tint, ExposureAdjust, OutputToneMap,\n"
               "  HighlightRollOff (the values each takes: docs/zanread.md)\n";
        out.flush();
    }
    if (!plugin.handsOutReaders()) {
        throw std::runtime_error(plugin.noReaderMessage());
    }
    return 0;
}

int runInfo(const Invocation& invocation, const PluginSession& plugin, std::ostream& out)
{
    // Starts as an array rather than null, so that several clips that all fail still print an
    // empty list.
    Json several = Json::array();
    bool alone = true;
    const int status =
        runOverClips(invocation, plugin, nullptr, {}, "", false, [&](ClipTask& task) {
            // A reader rather than the descriptor's getMovieInfo, so that
            // --set applies; the clip's own size comes from one at full
            // resolution. The reader gives the clip's sound, so that its
            // description says it.
            // Known before the clip can fail: several clips give one array,
            // even when none of them could be read.
            alone = task.alone();
            const std::string& clip = task.clip().path;
            const Settings full = {{kDecodeModeKey, kFullResolution}, {kAudioKey, "on"}};
            const std::unique_ptr<ZanMovie::MovieReader> reader =
                plugin.openReader(clip, commandSettings(invocation, plugin, full));
            std::unique_ptr<ZanMovie::MovieReader> fullSize;
            // When --set picks a reduced decode, the first reader reports the reduced size, so a
            // second one is opened just for the clip's full width and height. Otherwise the first
            // serves for both.
            if (reader->getStringAttribute(kDecodeModeKey) != kFullResolution) {
                fullSize = plugin.openReader(clip, full);
            }
            const ZanMovie::MovieInfo& clipInfo = (fullSize ? fullSize : reader)->info();
            const Json description = describeMovie(reader->info(), clipInfo.width, clipInfo.height);
            const Json recording = recordingJson(recordingOf(*reader));
            // Parts, sound and markers after the fields, before the attributes.
            Json described;
            // The object is rebuilt key by key to get the recording's entries in ahead of
            // "attributes". They are added only on meeting that key, so describeMovie has to
            // supply it for them to appear.
            for (const auto& [key, value] : description.items()) {
                if (key == "attributes") {
                    for (const auto& [name, entry] : recording.items()) {
                        described[name] = entry;
                    }
                }
                described[key] = value;
            }
            if (Json look = describeLook(invocation, plugin, clip); !look.is_null()) {
                described["look"] = std::move(look);
            }
            if (alone) {
                report(out, invocation, described);
            } else if (invocation.json) {
                Json entry = {{"clip", task.clip().name}, {"source", clip}};
                entry.update(described);
                several.push_back(std::move(entry));
            } else {
                out << "clip: " << task.clip().name << "\nsource: " << clip << '\n';
                report(out, invocation, described);
                out << '\n' << std::flush;
            }
            return ClipOutcome{};
        });
    // Printed once after the last clip, since the entries form one JSON document. A lone clip has
    // already been reported as a plain object.
    if (invocation.json && !alone) {
        out << jsonText(several) << '\n' << std::flush;
    }
    return status;
}

} // namespace zanread
