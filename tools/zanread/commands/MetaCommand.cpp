#include "Commands.h"
#include "FrameSound.h"
#include "Interrupt.h"
#include "MetadataTable.h"
#include "ParallelFrames.h"
#include "Progress.h"
#include "Recording.h"
#include "SdkSession.h"
#include "StoredFrameItems.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace zanread {
namespace {

// The host contract labels a frame with its items only when it decodes it,
// so the table costs one decode a frame: at the smallest size the reader
// offers, into the smallest pixel type.
const Settings kCheapestDecode = {
    {"VideoDecodeMode", "DECODE_SIXTEENTH_RES_GOOD"},
    {"VideoPixelType", "PixelType_8Bit_BGR_Interleaved"},
};

// The items the clip's file keeps for the frames that did not decode, read
// by RED's SDK, which zanread starts beside the plug-in's own start of it.
// Should it not start, those rows keep what they have: their timecode,
// status and why.
void addStoredItems(const PluginSession& plugin, const std::string& clip,
                    const FrameFailures& failures, MetadataTable& table)
{
    try {
        const SdkSession sdk(std::filesystem::path(plugin.path()).parent_path().string());
        StoredFrameItems stored(clip);
        for (std::size_t i = 0; i < table.frames.size(); ++i) {
            if (failures.at(i) != nullptr) {
                table.frames[i].items = stored.of(table.frames[i].cameraFrame);
            }
        }
    } catch (const std::runtime_error&) {
    }
}

// One clip's table, and its status: 1 when a frame did not decode.
ClipOutcome tableOfClip(const Invocation& invocation, const PluginSession& plugin, ClipTask& task,
                        MetadataTable& table)
{
    const std::string& clip = task.clip().path;
    std::unique_ptr<ZanMovie::MovieReader> first = plugin.openReader(clip, kCheapestDecode);
    const ZanMovie::MovieInfo info = first->info();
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
        return ClipOutcome{};
    }
    const std::vector<int> frames = framesToRead(invocation, info, clip);
    table.frames.resize(frames.size());
    FrameFailures failures(frames);
    Progress* progress = task.alone() ? nullptr : &task.progress(0, "");
    decodeFrames(
        frames, task.jobs(), std::move(first),
        [&] { return plugin.openReader(clip, kCheapestDecode); },
        [&](std::size_t index, int frame, const ZanFB::FrameBuffer& decoded) {
            table.frames[index] = MetadataTable::labelsOf(frame, decoded, info);
            if (progress != nullptr) {
                progress->frameDone();
            }
        },
        [&](std::size_t index, int frame, const std::string& message) {
            failures.add(index, message);
            table.frames[index] = MetadataTable::failedFrame(frame, message, info);
            if (progress != nullptr) {
                progress->frameFailed();
            }
        });
    if (failures.any()) {
        addStoredItems(plugin, clip, failures, table);
    }
    table.collectColumns();
    ClipOutcome outcome;
    outcome.missing = failures.count();
    outcome.written = static_cast<int>(frames.size());
    if (failures.any()) {
        failures.report(task.report());
        outcome.status = 1;
    }
    return outcome;
}

void writeTable(std::ostream& out, const Invocation& invocation, const MetadataTable& table)
{
    if (invocation.clipItems) {
        if (invocation.json) {
            out << jsonText(table.clipJson()) << '\n';
        } else {
            table.writeClipCsv(out);
        }
    } else if (invocation.csv) {
        table.writeCsv(out);
    } else if (invocation.json) {
        out << jsonText(table.toJson()) << '\n';
    } else {
        table.writeText(out);
    }
    out.flush();
}

// Several clips: one CSV table, one JSON array, or text blocks a clip.
void writeTables(std::ostream& out, const Invocation& invocation,
                 const std::vector<ClipTable>& tables)
{
    if (invocation.json) {
        Json all = Json::array();
        for (const ClipTable& clip : tables) {
            // "clip" is the clip's name here: its items go under "items".
            Json entry = {
                {"clip", clip.clip}, {"source", clip.source}, {"items", clip.table.clipJson()}};
            if (!invocation.clipItems) {
                entry["frames"] = std::move(clip.table.toJson()["frames"]);
            }
            all.push_back(std::move(entry));
        }
        out << jsonText(all) << '\n';
    } else if (invocation.clipItems) {
        writeClipsItemsCsv(out, tables);
    } else if (invocation.csv) {
        writeClipsCsv(out, tables);
    } else {
        for (const ClipTable& clip : tables) {
            out << "source: " << clip.source << '\n';
            clip.table.writeText(out);
        }
    }
    out.flush();
}

} // namespace

int runMeta(const Invocation& invocation, const PluginSession& plugin, std::ostream& out)
{
    catchInterrupts();
    std::vector<ClipTable> tables;
    bool alone = true;
    const int status = runOverClips(
        invocation, plugin, nullptr,
        invocation.clipItems ? FrameCounter() : frameCounter(invocation), "read", true,
        [&](ClipTask& task) {
            // Known before the clip can fail: several clips give one table,
            // even when none of them could be read.
            alone = task.alone();
            MetadataTable table;
            const ClipOutcome outcome = tableOfClip(invocation, plugin, task, table);
            if (alone) {
                writeTable(out, invocation, table);
            } else {
                tables.push_back({task.clip().name, task.clip().path, std::move(table)});
            }
            return outcome;
        });
    if (!alone) {
        writeTables(out, invocation, tables);
    }
    return status;
}

} // namespace zanread
