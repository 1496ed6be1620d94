#include "Commands.h"

#include "Description.h"

#include <stdexcept>

namespace zanread {

FrameRange framesToRead(const Invocation& invocation, const ZanMovie::MovieInfo& info,
                        const std::string& clip)
{
    if (info.end < info.start) {
        throw std::runtime_error(clip + " has no frames");
    }
    const FrameRange all{info.start, info.end};
    if (!invocation.frames) {
        return all;
    }
    const FrameRange& asked = *invocation.frames;
    if (!all.contains(asked.first) || !all.contains(asked.last)) {
        throw std::runtime_error("frames " + std::to_string(asked.first) + "-" +
                                 std::to_string(asked.last) + " are not all in " + clip +
                                 ", whose frames are " + std::to_string(all.first) + "-" +
                                 std::to_string(all.last));
    }
    return asked;
}

void report(std::ostream& out, const Invocation& invocation, const Json& json)
{
    if (invocation.json) {
        out << json.dump() << '\n';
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
        out.flush();
    }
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
