// A frame's SMPTE timecode, taken from the items RED's SDK labels frames
// with, and the clip's frame rate as image files record them.
//
// RED writes a timecode "HH:MM:SS:FF", with ';' before the frames when it
// counts drop-frame. Above 30 fps the count runs at half the frame rate:
// two frames share each label, and RED writes the second of the pair with
// '.' for its separators ("01.00.00.00" after "01:00:00:00"). SMPTE 12M
// marks that second frame with its field-phase bit. Nikon's files (sensor
// "NIKON") count at the playback rate instead: above 30 fps they have no
// timecode 12M can hold.
//
// A timecode is usable when its four fields are two-digit numbers within
// 12M's ranges: hours below 24, minutes and seconds below 60, frames below
// the labels a second holds (the rate rounded, halved above 30 fps) and
// below 30, as 12M counts at most 30 a second; a clip faster than 61 fps
// has none. It is drop-frame when written with ';' or when the rate is
// NTSC's 29.97 or 59.94, as NTSC video counts.
#pragma once

#include <ZanFB/FrameBuffer.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zanread {

// RED's items, as the reader names them on a frame: the frame's own two
// timecodes, the clip's starts, and which of the two the camera was set
// to show (0 edge, 1 absolute).
inline constexpr const char* kFrameEdgeTimecode = "RED/frame/frame_edge_timecode";
inline constexpr const char* kFrameAbsoluteTimecode = "RED/frame/frame_absolute_timecode";
inline constexpr const char* kStartEdgeTimecode = "RED/start_edge_timecode";
inline constexpr const char* kStartAbsoluteTimecode = "RED/start_absolute_timecode";
inline constexpr const char* kTimecodePreference = "RED/user_timecode_preference";
// The sensor item, and what Nikon's files hold in it.
inline constexpr const char* kSensorName = "RED/sensor_name";
inline constexpr const char* kNikonSensor = "NIKON";

struct Timecode
{
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    bool dropFrame = false;
    // One of two frames sharing the label (above 30 fps), and whether it
    // is the second.
    bool paired = false;
    bool secondField = false;

    // RED's text: "HH:MM:SS:FF", ';' before the frames when drop-frame,
    // '.' separators for the second frame of a pair.
    std::string text() const;
    // SMPTE 12M's 32-bit form for 60-field television, as OpenEXR's
    // TimeCode packs it: binary-coded decimal digits, frame units in the
    // lowest bits, the drop-frame flag in bit 6. The field phase is not in
    // it: each format has its own place for it.
    std::uint32_t packed() const;
    // The same frame in a count of every frame, as a movie's timecode
    // track counts at the movie's own rate: a pair's label with its frames
    // doubled, one more for the second of the pair. Unpaired labels are
    // their own count.
    Timecode countingEveryFrame() const;
};

// framesPerSecond: the clip's rate, 0 when unknown.
std::optional<Timecode> parseTimecode(const std::string& text, double framesPerSecond);

// The frame's timecode as RED's SDK gives it: the frame's edge or absolute
// timecode, as the clip's preference says (edge unless it is 1); the other
// when that one is absent; when both are, the clip's start timecode of the
// preferred kind (or the other) moved on by clipFrame, the frame's index in
// the clip. None when nothing usable is there.
std::optional<Timecode> timecodeOf(const ZanFB::FrameBuffer& frame, double framesPerSecond,
                                   std::optional<int> clipFrame);

// The timecode of the clip's frame clipFrame (from 0) counted on from the
// clip's first frame, whatever the later frames' own labels say: how a
// timecode track counts. clip: the clip's items and its first frame's (the
// movie description's proxy); its label is read as timecodeOf reads it.
std::optional<Timecode> clipTimecodeAt(const ZanFB::FrameBuffer& clip, double framesPerSecond,
                                       int clipFrame);

// Why frames labelled like `first` (a clip's first frame, or the movie's
// description) get no timecode, or "" when they get one.
std::string missingTimecodeReason(const ZanFB::FrameBuffer& first, double framesPerSecond);

struct FrameRate
{
    int numerator = 0;
    int denominator = 1;
};

// A whole rate as N/1, an NTSC rate as N*1000/1001 (23.976 is 24000/1001,
// 29.97 is 30000/1001), any other to three decimals as a fraction over 1000
// in lowest terms; none for a rate that is not positive and finite.
std::optional<FrameRate> frameRateOf(double framesPerSecond);
// The clip's exact rate from RED's "RED/framerate_numerator" and
// "RED/framerate_denominator" when the frame has both, positive; else as
// frameRateOf(framesPerSecond).
std::optional<FrameRate> frameRateOf(const ZanFB::FrameBuffer& frame, double framesPerSecond);

} // namespace zanread
