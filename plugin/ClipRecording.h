// What a clip records beyond its items, as labels: the parts a camera split
// it into and the markers it set. Clips without either get no such labels,
// so their frames are labelled as they always were.
#pragma once

#include <R3DSDK.h>
#include <ZanFB/FrameBuffer.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ZanMovie {

// The files of the clip that hold its pictures.
std::size_t clipPartCount(const R3DSDK::Clip& clip);

// The markers set during record, in the SDK's order (by first frame).
std::vector<R3DSDK::Marker> clipMarkers(const R3DSDK::Clip& clip);

// "RED/clip_part_count" on a clip of two parts or more, then "RED/markers"
// on a clip with markers: each as "still F" or "range A-B" in the host's
// frame numbers (the SDK's plus one), joined by "; ".
void appendRecordingLabels(const R3DSDK::Clip& clip,
                           std::vector<std::pair<std::string, std::string>>& labels);

// The frame label of the markers.
inline constexpr char frameMarkerAttribute[] = "RED/frame/marker";

// Takes off fb the clip labels of appendRecordingLabels that `labels` (a
// clip's) lack, and the frame label of the markers when `marker` is null,
// else writes it: a frame buffer the host hands from clip to clip keeps no
// parts or markers of a clip it held before.
void labelRecording(const std::vector<std::pair<std::string, std::string>>& labels,
                    const char* marker, ZanFB::FrameBuffer& fb);

// What "RED/frame/marker" says of the SDK's frame: "still" for a frame a
// still marker is on, otherwise "range" inside a range marker, or null
// outside every marker.
const char* markerAt(const std::vector<R3DSDK::Marker>& markers, std::size_t frame);

} // namespace ZanMovie
