/*
 * Converts between timecode text, its fields and the packed 32-bit form, and turns a
 * floating-point frame rate into a fraction. Text is accepted after its shape, its field ranges
 * and the clip's rate have all been checked, and packed() and text() rely on fields within those
 * ranges. Input that does not fit gives an empty optional, not an exception.
 */
#include "Timecode.h"

#include <cmath>
#include <cstdio>
#include <numeric>

namespace zanread {
namespace {

// SMPTE 12M counts at most 30 frames a second.
constexpr int kMostFramesPerSecond = 30;
// How close a rate must be to a whole or an NTSC rate to be taken as one.
constexpr double kRateTolerance = 1e-3;

bool isNtsc(double framesPerSecond, int nominal)
{
    return std::abs(framesPerSecond - nominal * 1000.0 / 1001.0) < kRateTolerance;
}

// Reads text[at] and text[at + 1] unchecked, so the caller must have settled the length first.
// Signs and spaces are refused.
std::optional<int> twoDigits(const std::string& text, std::size_t at)
{
    const char tens = text[at];
    const char units = text[at + 1];
    if (tens < '0' || tens > '9' || units < '0' || units > '9') {
        return std::nullopt;
    }
    return (tens - '0') * 10 + (units - '0');
}

std::uint32_t bcd(int value, int shift)
{
    // Holds for values 0 to 99: 29 becomes 0x29, then moves up by shift bits.
    return static_cast<std::uint32_t>((value / 10) << 4 | (value % 10)) << shift;
}

} // namespace

std::string Timecode::text() const
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d%c%02d", hours, minutes, seconds,
                  dropFrame ? ';' : ':', frames);
    return buffer;
}

std::uint32_t Timecode::packed() const
{
    // 01:02:03;04 packs to 0x01020344: the frames give 0x04 and the flag adds 0x40. Frames below
    // 30 reach 0x29 at most, so they leave bit 6 free for the flag.
    return bcd(frames, 0) | (dropFrame ? 1u << 6 : 0u) | bcd(seconds, 8) | bcd(minutes, 16) |
           bcd(hours, 24);
}

std::optional<Timecode> parseTimecode(const std::string& text, double framesPerSecond)
{
    // "HH:MM:SS:FF": four two-digit fields, ':' between them, or ';' before
    // the frames of a drop-frame timecode.
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' ||
        (text[8] != ':' && text[8] != ';')) {
        return std::nullopt;
    }
    const auto hours = twoDigits(text, 0);
    const auto minutes = twoDigits(text, 3);
    const auto seconds = twoDigits(text, 6);
    const auto frames = twoDigits(text, 9);
    if (!hours || !minutes || !seconds || !frames || *hours > 23 || *minutes > 59 ||
        *seconds > 59) {
        return std::nullopt;
    }
    int framesPerSecondLimit = kMostFramesPerSecond;
    bool ntsc = false;
    if (framesPerSecond > 0 && std::isfinite(framesPerSecond)) {
        // 23.976 rounds to 24, so frames 00 to 23 pass; 59.94 rounds to 60 and is refused. A rate
        // that rounds to 0 is raised to 1 below, which admits frame 00 alone.
        const long nominal = std::lround(framesPerSecond);
        if (nominal > kMostFramesPerSecond) {
            return std::nullopt;
        }
        framesPerSecondLimit = static_cast<int>(std::max(1L, nominal));
        ntsc = nominal == 30 && isNtsc(framesPerSecond, 30);
    }
    if (*frames >= framesPerSecondLimit) {
        return std::nullopt;
    }
    Timecode timecode;
    timecode.hours = *hours;
    timecode.minutes = *minutes;
    timecode.seconds = *seconds;
    timecode.frames = *frames;
    // At 29.97 the flag is set even for text written with ':', so text() then gives ';' back.
    timecode.dropFrame = text[8] == ';' || ntsc;
    return timecode;
}

std::optional<Timecode> timecodeOf(const ZanFB::FrameBuffer& frame, double framesPerSecond)
{
    const ZanFB::FBAttribute* attribute = frame.findAttribute(kTimecodeAttribute);
    if (attribute == nullptr) {
        return std::nullopt;
    }
    return parseTimecode(attribute->valueAsString(), framesPerSecond);
}

std::optional<FrameRate> frameRateOf(double framesPerSecond)
{
    // The negated comparison also catches NaN. The upper bound keeps the products by 1000 below
    // near 1e9, which still fits an int.
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond) || framesPerSecond > 1e6) {
        return std::nullopt;
    }
    const long whole = std::lround(framesPerSecond);
    if (whole > 0 && std::abs(framesPerSecond - whole) < kRateTolerance) {
        return FrameRate{static_cast<int>(whole), 1};
    }
    // 23.976 * 1.001 is 23.999976, which rounds to 24 and gives 24000/1001.
    const long ntsc = std::lround(framesPerSecond * 1001.0 / 1000.0);
    if (ntsc > 0 && isNtsc(framesPerSecond, static_cast<int>(ntsc))) {
        return FrameRate{static_cast<int>(ntsc * 1000), 1001};
    }
    const long thousandths = std::lround(framesPerSecond * 1000.0);
    if (thousandths <= 0) {
        return std::nullopt;
    }
    // 12.5 gives 12500 thousandths; the divisor 500 reduces that to 25/2.
    const long divisor = std::gcd(thousandths, 1000L);
    return FrameRate{static_cast<int>(thousandths / divisor), static_cast<int>(1000 / divisor)};
}

} // namespace zanread
