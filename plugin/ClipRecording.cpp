/*
 * Turns a clip's picture files and record markers into text labels, and clears outdated ones from
 * a frame buffer. appendRecordingLabels gathers the clip-wide labels through clipPartCount and
 * clipMarkers; labelRecording takes such a list, along with a per-frame word of the kind markerAt
 * returns. Apart from the constant label names, nothing is kept between calls.
 */
#include "ClipRecording.h"

#include <algorithm>

namespace ZanMovie {

std::size_t clipPartCount(const R3DSDK::Clip& clip)
{
    std::size_t parts = 0;
    std::string path;
    for (std::size_t i = 0; i < clip.FileListCount(); ++i) {
        // The path is fetched but not used: the returned type alone decides what counts.
        if (clip.FileList(i, path) == R3DSDK::FileType_Clip) {
            ++parts;
        }
    }
    return parts;
}

std::vector<R3DSDK::Marker> clipMarkers(const R3DSDK::Clip& clip)
{
    std::vector<R3DSDK::Marker> markers;
    R3DSDK::Marker marker{};
    for (std::size_t i = 0; i < clip.MarkerCount(); ++i) {
        // A marker the SDK fails to give is skipped, so the result can be shorter than
        // MarkerCount().
        if (clip.GetMarker(i, marker)) {
            markers.push_back(marker);
        }
    }
    return markers;
}

namespace {

// Made once: names this long would be made afresh, in the heap, at every look-up.
const std::string partCountLabel = "RED/clip_part_count";
const std::string markersLabel = "RED/markers";
const std::string frameMarkerLabel = frameMarkerAttribute;

bool isStill(const R3DSDK::Marker& marker)
{
    return marker.Type == R3DSDK::MarkerStillFrame;
}

// Host frames are numbered from 1, the SDK's from 0.
std::string hostFrame(std::size_t sdkFrame)
{
    return std::to_string(sdkFrame + 1);
}

std::string markersText(const std::vector<R3DSDK::Marker>& markers)
{
    std::string text;
    for (const R3DSDK::Marker& m : markers) {
        // Empty text means the first marker, so separators fall only between entries: an SDK still
        // at 0 and a range 9 to 19 give "still 1; range 10-20".
        text += text.empty() ? "" : "; ";
        text += isStill(m)
                    ? "still " + hostFrame(m.StartFrameNumber)
                    : "range " + hostFrame(m.StartFrameNumber) + "-" + hostFrame(m.EndFrameNumber);
    }
    return text;
}

} // namespace

void appendRecordingLabels(const R3DSDK::Clip& clip,
                           std::vector<std::pair<std::string, std::string>>& labels)
{
    if (const std::size_t parts = clipPartCount(clip); parts >= 2) {
        labels.emplace_back(partCountLabel, std::to_string(parts));
    }
    if (const std::vector<R3DSDK::Marker> markers = clipMarkers(clip); !markers.empty()) {
        labels.emplace_back(markersLabel, markersText(markers));
    }
}

namespace {

void dropLabel(const std::string& name, ZanFB::FrameBuffer& fb)
{
    if (ZanFB::FBAttribute* stale = fb.findAttribute(name)) {
        fb.deleteAttribute(stale);
    }
}

} // namespace

void labelRecording(const std::vector<std::pair<std::string, std::string>>& labels,
                    const char* marker, ZanFB::FrameBuffer& fb)
{
    // This loop only removes: a clip label that the list carries is left as fb has it, and its
    // value is not written here.
    for (const std::string* name : {&partCountLabel, &markersLabel}) {
        const bool carried = std::any_of(labels.begin(), labels.end(),
                                         [&](const auto& label) { return label.first == *name; });
        if (!carried) {
            dropLabel(*name, fb);
        }
    }
    if (marker) {
        fb.attribute<std::string>(frameMarkerLabel) = marker;
    } else {
        dropLabel(frameMarkerLabel, fb);
    }
}

const char* markerAt(const std::vector<R3DSDK::Marker>& markers, std::size_t frame)
{
    const char* kind = nullptr;
    for (const R3DSDK::Marker& m : markers) {
        // Both ends belong to the marker, and frame counts from 0 here.
        if (frame >= m.StartFrameNumber && frame <= m.EndFrameNumber) {
            if (isStill(m)) {
                return "still";
            }
            // A range is only remembered, because a still later in the list must win: frame 12
            // with a range 10 to 20, then a still at 12, gives "still".
            kind = "range";
        }
    }
    return kind;
}

} // namespace ZanMovie
