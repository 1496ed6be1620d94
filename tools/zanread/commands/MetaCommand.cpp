#include "Commands.h"
#include "FrameSound.h"
#include "Interrupt.h"
#include "MetadataTable.h"
#include "ParallelFrames.h"
#include "Recording.h"

#include <iostream>

namespace zanread {
namespace {

// The host contract labels a frame with its items only when it decodes it,
// so the table costs one decode a frame: at the smallest size the reader
// offers, into the smallest pixel type.
const Settings kCheapestDecode = {
    {"VideoDecodeMode", "DECODE_SIXTEENTH_RES_GOOD"},
    {"VideoPixelType", "PixelType_8Bit_BGR_Interleaved"},
};

} // namespace

int runMeta(const Invocation& invocation, const PluginSession& plugin, std::ostream& out)
{
    catchInterrupts();
    const std::string& clip = invocation.arguments[0];
    std::unique_ptr<ZanMovie::MovieReader> first = plugin.openReader(clip, kCheapestDecode);
    const ZanMovie::MovieInfo info = first->info();
    MetadataTable table;
    table.clip = MetadataTable::clipItemsOf(info.proxy);
    // The clip's parts, sound and markers after its items, from a reader
    // that gives its sound.
    {
        Settings withSound = kCheapestDecode;
        withSound.emplace_back(kAudioKey, "on");
        const std::unique_ptr<ZanMovie::MovieReader> sound = plugin.openReader(clip, withSound);
        for (auto& row : recordingRows(recordingOf(*sound))) {
            table.clip.push_back(std::move(row));
        }
    }
    if (invocation.clipItems) {
        if (invocation.json) {
            out << jsonText(table.clipJson()) << '\n';
        } else {
            table.writeClipCsv(out);
        }
        out.flush();
        return 0;
    }

    const std::vector<int> frames = framesToRead(invocation, info, clip);
    table.frames.resize(frames.size());
    FrameFailures failures(frames);
    decodeFrames(
        frames, invocation.jobs > 0 ? invocation.jobs : defaultJobs(), std::move(first),
        [&] { return plugin.openReader(clip, kCheapestDecode); },
        [&](std::size_t index, int frame, const ZanFB::FrameBuffer& decoded) {
            table.frames[index] = MetadataTable::labelsOf(frame, decoded, info);
        },
        [&](std::size_t index, int frame, const std::string& message) {
            failures.add(index, message);
            table.frames[index] = MetadataTable::failedFrame(frame, message, info);
        });
    table.collectColumns();

    if (invocation.csv) {
        table.writeCsv(out);
    } else if (invocation.json) {
        out << jsonText(table.toJson()) << '\n';
    } else {
        table.writeText(out);
    }
    out.flush();
    if (failures.any()) {
        failures.report(std::cerr);
        return 1;
    }
    return 0;
}

} // namespace zanread
