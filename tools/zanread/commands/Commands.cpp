#include "Commands.h"

#include "AtomicFile.h"
#include "Description.h"
#include "DisplayPicture.h"
#include "FormatSettings.h"
#include "ParallelFrames.h"
#include "ReaderSettings.h"
#include "Timecode.h"
#include "UsageError.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace zanread {

std::vector<std::string> sourceArguments(const Invocation& invocation)
{
    const bool writes =
        invocation.command == Command::Export || invocation.command == Command::Sheet;
    return {invocation.arguments.begin(), invocation.arguments.end() - (writes ? 1 : 0)};
}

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
    const FoundSources sources = findClips(sourceArguments(invocation));
    if (output && sources.clips.size() > 1 && !output->namesClips()) {
        throw UsageError("with several clips, " + output->text() +
                         " must name each clip's own file: put {clip} in it");
    }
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

ClipFile clipFileFor(const Invocation& invocation, ClipTask& task,
                     const ZanFB::FrameBuffer& clipItems)
{
    ClipFile file{task.outputFor(clipItems), false};
    file.replacing = std::filesystem::exists(file.path);
    if (file.replacing && invocation.noOverwrite) {
        throw std::runtime_error(keptFileMessage(file.path));
    }
    return file;
}

std::vector<int> framesToRead(const Invocation& invocation, const ZanMovie::MovieInfo& info,
                              const std::string& clip)
{
    if (info.end < info.start) {
        throw std::runtime_error(clip + " has no frames");
    }
    const FrameRange all{info.start, info.end};
    if (!invocation.frames) {
        return framesOf(FrameSpec{"", {FrameSpecPart{all.first, all.last, 1}}}, all, clip);
    }
    return framesOf(*invocation.frames, all, clip);
}

Settings commandSettings(const Invocation& invocation, const PluginSession& plugin,
                         const Settings& defaults)
{
    return withDefaults(invocation.settings, plugin.io(), defaults);
}

Settings imageDefaults(const Invocation& invocation, ImageFormat format, const std::string& path)
{
    Settings defaults = {{kDecodeModeKey, kFullResolution}};
    Settings formatSettings = displaySourceDefaults();
    // A display-referred picture is made from whatever the decode holds.
    if (!invocation.colour.namesOutput()) {
        checkPixelTypeFits(invocation.settings, format, path);
        formatSettings = formatDefaults(format);
    }
    defaults.insert(defaults.end(), formatSettings.begin(), formatSettings.end());
    return defaults;
}

void writeOutputImage(const Invocation& invocation, const ZanFB::FrameBuffer& decoded,
                      const std::optional<OutputSize>& size, const std::string& path,
                      const ImageSettings& settings)
{
    if (!size) {
        writeImageAs(decoded, path, settings, invocation.colour);
        return;
    }
    ZanFB::FrameBuffer resized;
    resizeFrame(decoded, *size, resized);
    writeImageAs(resized, path, settings, invocation.colour);
}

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

Settings settingsForSize(const Invocation& invocation, const PluginSession& plugin,
                         const ZanMovie::MovieInfo& info, const OutputSize& size,
                         const Settings& settings)
{
    if (settingNamed(kDecodeModeKey, invocation.settings, plugin.io())) {
        return settings;
    }
    // The picture's stored pixels are desqueezed by the pixel aspect.
    const double aspect = info.pixelAspect > 0 ? info.pixelAspect : 1.0;
    const int width = static_cast<int>(std::ceil(size.width / aspect));
    const char* mode = smallestModeCovering(info.width, width, info.height, size.height);
    if (mode == std::string(kFullResolution)) {
        return settings;
    }
    Settings smaller = settings;
    smaller.emplace_back(kDecodeModeKey, mode);
    return smaller;
}

OutputReader openForOutput(const Invocation& invocation, const PluginSession& plugin,
                           const std::string& clip, const Settings& settings)
{
    OutputReader opened{plugin.openReader(clip, settings), settings, std::nullopt};
    opened.size = outputSizeOf(invocation, opened.reader->info());
    if (opened.size) {
        opened.settings =
            settingsForSize(invocation, plugin, opened.reader->info(), *opened.size, settings);
        if (opened.settings.size() != settings.size()) {
            opened.reader = plugin.openReader(clip, opened.settings);
        }
    }
    return opened;
}

std::optional<OutputSize> outputSizeOf(const Invocation& invocation,
                                       const ZanMovie::MovieInfo& info)
{
    if (!invocation.outputSize) {
        return std::nullopt;
    }
    return outputSizeFor(*invocation.outputSize, info.width, info.height, info.pixelAspect);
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
    Json several = Json::array();
    bool alone = true;
    const int status =
        runOverClips(invocation, plugin, nullptr, {}, "", false, [&](ClipTask& task) {
            // A reader rather than the descriptor's getMovieInfo, so that
            // --set applies; the clip's own size comes from one at full
            // resolution.
            const std::string& clip = task.clip().path;
            const Settings full = {{kDecodeModeKey, kFullResolution}};
            const std::unique_ptr<ZanMovie::MovieReader> reader =
                plugin.openReader(clip, commandSettings(invocation, plugin, full));
            std::unique_ptr<ZanMovie::MovieReader> fullSize;
            if (reader->getStringAttribute(kDecodeModeKey) != kFullResolution) {
                fullSize = plugin.openReader(clip, full);
            }
            const ZanMovie::MovieInfo& clipInfo = (fullSize ? fullSize : reader)->info();
            const Json description = describeMovie(reader->info(), clipInfo.width, clipInfo.height);
            alone = task.alone();
            if (alone) {
                report(out, invocation, description);
            } else if (invocation.json) {
                Json entry = {{"clip", task.clip().name}, {"source", clip}};
                entry.update(description);
                several.push_back(std::move(entry));
            } else {
                out << "clip: " << task.clip().name << "\nsource: " << clip << '\n';
                report(out, invocation, description);
                out << '\n' << std::flush;
            }
            return ClipOutcome{};
        });
    if (invocation.json && !alone) {
        out << jsonText(several) << '\n' << std::flush;
    }
    return status;
}

} // namespace zanread
