// A frame's SMPTE timecode, taken from the text the reader labels it with
// ("RED/frame/timecode", "HH:MM:SS:FF", or "HH:MM:SS;FF" for drop-frame),
// and the clip's frame rate as image files record them.
//
// A timecode is usable when its four fields are two-digit numbers within
// SMPTE 12M's ranges (hours below 24, minutes and seconds below 60, frames
// below the rate and below 30: 12M counts at most 30 frames a second, so a
// clip faster than 30 fps has none). It is drop-frame when written with ';'
// or when the rate is NTSC's 29.97 (30000/1001), as NTSC video counts.
#pragma once

#include <ZanFB/FrameBuffer.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zanread {

inline constexpr const char* kTimecodeAttribute = "RED/frame/timecode";

struct Timecode
{
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    bool dropFrame = false;

    // "HH:MM:SS:FF", with ';' before the frames when drop-frame.
    std::string text() const;
    // SMPTE 12M's 32-bit form for 60-field television, as OpenEXR's
    // TimeCode packs it: binary-coded decimal digits, frame units in the
    // lowest bits, the drop-frame flag in bit 6.
    std::uint32_t packed() const;
};

// framesPerSecond: the clip's rate, 0 when unknown.
std::optional<Timecode> parseTimecode(const std::string& text, double framesPerSecond);
// The frame's own timecode attribute, parsed; none when absent or unusable.
std::optional<Timecode> timecodeOf(const ZanFB::FrameBuffer& frame, double framesPerSecond);

struct FrameRate
{
    int numerator = 0;
    int denominator = 1;
};

// A whole rate as N/1, an NTSC rate as N*1000/1001 (23.976 is 24000/1001,
// 29.97 is 30000/1001), any other to three decimals as a fraction over 1000
// in lowest terms; none for a rate that is not positive and finite.
std::optional<FrameRate> frameRateOf(double framesPerSecond);

} // namespace zanread
