/*
 * Holds checks and output shared between commands, along with the formats and info commands
 * themselves. framesToRead and imageSettings weigh the parsed options against the clip's
 * description, and report prints a Json value as one line of JSON or as text. runFormats and
 * runInfo collect their facts through the plug-in session, pass them to report and return 0, while
 * failures leave as exceptions. Results go to the stream passed in, but the timecode warning goes
 * to std::cerr.
 */
#include "Commands.h"

#include "Description.h"
#include "Timecode.h"
#include "UsageError.h"

#include <iostream>
#include <stdexcept>

namespace zanread {

FrameRange framesToRead(const Invocation& invocation, const ZanMovie::MovieInfo& info,
                        const std::string& clip)
{
    // Both ends count as frames, so equal values mean a clip of one frame and only an end before
    // the start means none.
    if (info.end < info.start) {
        throw std::runtime_error(clip + " has no frames");
    }
    const FrameRange all{info.start, info.end};
    if (!invocation.frames) {
        return all;
    }
    const FrameRange& asked = *invocation.frames;
    // Testing the two ends is enough, as a range has no gaps. Asking for 90-110 of a clip with
    // frames 1-100 is refused, not cut down to 90-100.
    if (!all.contains(asked.first) || !all.contains(asked.last)) {
        throw std::runtime_error("frames " + std::to_string(asked.first) + "-" +
                                 std::to_string(asked.last) + " are not all in " + clip +
                                 ", whose frames are " + std::to_string(all.first) + "-" +
                                 std::to_string(all.last));
    }
    return asked;
}

ImageSettings imageSettings(const Invocation& invocation, const ZanMovie::MovieInfo& info,
                            const std::string& path)
{
    // An empty path means that no image is written. It is tested first so that imageFormatOf is
    // not asked about it.
    if (invocation.exrCompression && (path.empty() || imageFormatOf(path) != ImageFormat::Exr)) {
        throw UsageError(
            "--exr-compression applies to .exr files" +
            (path.empty() ? std::string(", and no image is written") : ", not to " + path));
    }
    ImageSettings settings;
    settings.exrCompression = invocation.exrCompression.value_or(kDefaultExrCompression);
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

std::string jsonText(const Json& json)
{
    // The -1 puts everything on one line, and replace puts the replacement character in place of
    // invalid UTF-8, where the default handler would throw.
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
        // The startup lines must join the object before it is printed to keep the output a single
        // JSON value; in text they follow the report.
        formats["startup"] = plugin.startupLines();
        report(out, invocation, formats);
    } else {
        report(out, invocation, formats);
        out << "startup:" << (plugin.startupLines().empty() ? " none\n" : "\n");
        for (const std::string& line : plugin.startupLines()) {
            out << "  " << line << '\n';
        }
        out.flush();
    }
    // Thrown after the output is flushed, so the user sees the formats and startup lines as well
    // as the failure.
    if (!plugin.handsOutReaders()) {
        throw std::runtime_error(plugin.noReaderMessage());
    }
    return 0;
}

int runInfo(const Invocation& invocation, const PluginSession& plugin, std::ostream& out)
{
    ZanMovie::MovieInfo info;
    plugin.io().getMovieInfo(invocation.arguments[0], info);
    report(out, invocation, describeMovie(info));
    return 0;
}

} // namespace zanread
