// The metadata a reader attaches to the frames of a clip, as one table: a
// row per frame (the host's frame number, the SDK's own from 0, the
// timecode, every "RED/frame/" item, and why the frame could not be read)
// and, apart, the clip's own items. Written as CSV, JSON or text lines.
//
// CSV (RFC 4180): one header row ("frame", "camera_frame", "timecode", the
// frame items' names, "status", "error") and a record a frame; the clip's
// items as a table of their own ("name", "value"). JSON: {"clip": {name:
// value, ...}, "frames": [{"frame": 1, "camera_frame": 0, "timecode": ...,
// "identifier": ..., name: value or null, ..., "status": "ok", "error": null
// or why}, ...]}. A frame that did not decode has its row: its timecode
// counted from the clip's first frame, its status ("dropped", "damaged" or
// "unreadable") and why; the reader labels only decoded frames with items,
// and the items the file keeps for the others are read by RED's SDK
// (StoredFrameItems.h).
#pragma once

#include "Json.h"

#include <ZanFB/FrameBuffer.h>
#include <ZanMovie/MovieInfo.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zanread {

using NamedTexts = std::vector<std::pair<std::string, std::string>>;

// What the plug-in names a frame's own items by: this and the SDK's key.
inline constexpr const char* kFrameItemPrefix = "RED/frame/";

struct FrameLabels
{
    int frame = 0;       // the host's number, from the clip's start
    int cameraFrame = 0; // the SDK's number, from 0
    std::string timecode;
    std::string identifier;
    NamedTexts items;          // the "RED/frame/" attributes, in the frame's order
    std::string status = "ok"; // or what became of it: "dropped", "damaged", "unreadable"
    std::string error;         // why the frame could not be read; empty when it was
};

struct MetadataTable
{
    // The movie description's attributes but the decode settings
    // ("RED/Decode/...") and the first frame's items ("RED/frame/..."):
    // "File", the clip's "RED/" items, "R3DSDK/Version"; meta adds the rows
    // of the clip's parts, sound and markers (Recording.h).
    NamedTexts clip;
    // Frame item names in the order they first appear, frame by frame.
    std::vector<std::string> columns;
    std::vector<FrameLabels> frames; // in frame order

    static NamedTexts clipItemsOf(const ZanFB::FrameBuffer& proxy);
    // info: the clip's description, for its first frame number and rate.
    static FrameLabels labelsOf(int frame, const ZanFB::FrameBuffer& decoded,
                                const ZanMovie::MovieInfo& info);
    static FrameLabels failedFrame(int frame, const std::string& error,
                                   const ZanMovie::MovieInfo& info);
    // Sets columns from the frames.
    void collectColumns();

    void writeCsv(std::ostream& out) const;
    void writeClipCsv(std::ostream& out) const;
    Json toJson() const;
    Json clipJson() const;
    // "clip:" and "frame N:" blocks of "  name = value" lines.
    void writeText(std::ostream& out) const;
};

// Several clips' tables as one.
struct ClipTable
{
    std::string clip;   // its name
    std::string source; // the file read
    MetadataTable table;
};
// One CSV table: a "clip" column first, then the columns of writeCsv with
// the frame items of every clip in the order they first appear.
void writeClipsCsv(std::ostream& out, const std::vector<ClipTable>& tables);
// The clips' items: "clip", "name", "value".
void writeClipsItemsCsv(std::ostream& out, const std::vector<ClipTable>& tables);

} // namespace zanread
