#include "Commands.h"
#include "Interrupt.h"
#include "MetadataTable.h"
#include "ParallelFrames.h"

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
    const FrameRange range = framesToRead(invocation, first->info(), clip);
    std::vector<int> frames;
    for (int frame = range.first; frame <= range.last; ++frame) {
        frames.push_back(frame);
    }

    MetadataTable table;
    table.clip = MetadataTable::clipItemsOf(first->info().proxy);
    table.frames.resize(frames.size());
    decodeFrames(
        frames, invocation.jobs > 0 ? invocation.jobs : defaultJobs(), std::move(first),
        [&] { return plugin.openReader(clip, kCheapestDecode); },
        [&](std::size_t index, int frame, const ZanFB::FrameBuffer& decoded) {
            table.frames[index] = MetadataTable::labelsOf(frame, decoded);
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
    return 0;
}

} // namespace zanread
