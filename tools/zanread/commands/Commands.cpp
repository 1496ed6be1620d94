#include "Commands.h"

#include "Description.h"
#include "DisplayPicture.h"
#include "FrameSound.h"
#include "LookSource.h"
#include "ReaderSettings.h"
#include "Recording.h"
#include "SceneOutput.h"
#include "Timecode.h"
#include "UsageError.h"

#include <iostream>
#include <stdexcept>

namespace zanread {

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
    if (!warning.empty()) {
        std::cerr << "zanread: warning: " << warning << "\n";
    }
}

std::string jsonText(const Json& json)
{
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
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
    // A reader rather than the descriptor's getMovieInfo, so that --set
    // applies; the clip's own size comes from one at full resolution.
    // The reader gives the clip's sound, so that its description says it.
    const std::string& clip = invocation.arguments[0];
    const Settings full = {{kDecodeModeKey, kFullResolution}, {kAudioKey, "on"}};
    const std::unique_ptr<ZanMovie::MovieReader> reader =
        plugin.openReader(clip, commandSettings(invocation, plugin, full));
    std::unique_ptr<ZanMovie::MovieReader> fullSize;
    if (reader->getStringAttribute(kDecodeModeKey) != kFullResolution) {
        fullSize = plugin.openReader(clip, full);
    }
    const ZanMovie::MovieInfo& clipInfo = (fullSize ? fullSize : reader)->info();
    const Json description = describeMovie(reader->info(), clipInfo.width, clipInfo.height);
    const Json recording = recordingJson(recordingOf(*reader));
    // Parts, sound and markers after the fields, before the attributes.
    Json described;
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
    report(out, invocation, described);
    return 0;
}

} // namespace zanread
