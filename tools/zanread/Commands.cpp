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
    report(out, invocation, describeFormats(plugin.io()));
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
