/*
 * Turns the timecode text a frame or its clip carries into a checked label, moves labels along a
 * clip, and writes them as text, packed bits or a count of every frame. countOf derives from the
 * rate how many labels a second holds, whether two frames share one and whether some are skipped;
 * parsing and counting both rest on it. To move a label, fromStart turns it into a plain index
 * with indexOf, adds the frames and turns it back with labelAt, so those two must stay inverses.
 * timecodeOf, clipTimecodeAt and missingTimecodeReason pick the text to read in the same order and
 * must keep agreeing.
 */
#include "Timecode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace zanread {
namespace {

// SMPTE 12M counts at most 30 frames a second.
constexpr int kMostLabelsPerSecond = 30;
// How close a rate must be to a whole or an NTSC rate to be taken as one.
constexpr double kRateTolerance = 1e-3;
// A drop-frame count skips labels 00 and 01 at the start of every minute
// but each tenth.
constexpr long kSkippedPerMinute = 2;
// 1798 labels in a minute that skips two, and 17982 in ten minutes, nine of which skip.
constexpr long kDropMinute = 60 * 30 - kSkippedPerMinute;
constexpr long kDropTenMinutes = 10 * 60 * 30 - 9 * kSkippedPerMinute;

bool isNtsc(double framesPerSecond, int nominal)
{
    // 29.97 is 0.00003 away from 30000/1001 and passes; 30 is 0.03 away and does not.
    return std::abs(framesPerSecond - nominal * 1000.0 / 1001.0) < kRateTolerance;
}

// Reads two characters from at without a bounds check, so the caller must have checked the length,
// as parseTimecode does.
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
    // One decimal digit to four bits, so 29 becomes 0x29 before the shift. Right only for 0 to 99.
    return static_cast<std::uint32_t>((value / 10) << 4 | (value % 10)) << shift;
}

// How a clip of a known rate counts its labels.
struct Count
{
    int labels = kMostLabelsPerSecond; // a second
    bool pairs = false;                // two frames a label
    bool dropFrame = false;
};

// None for a rate 12M cannot count.
std::optional<Count> countOf(double framesPerSecond)
{
    Count count;
    // The negated comparison sends NaN here too.
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond)) {
        count.pairs = true; // unknown: either form is taken
        return count;
    }
    // The floor of 1 keeps a rate below 0.5 from giving 0 labels, by which labelAt would divide.
    const long nominal = std::max(1L, std::lround(framesPerSecond));
    count.pairs = nominal > kMostLabelsPerSecond;
    // 59.94 rounds to 60 and gives 30 labels of two frames. 61 still gives 30 by integer division;
    // 62 gives 31 and is refused below.
    count.labels = static_cast<int>(count.pairs ? nominal / 2 : nominal);
    count.dropFrame = isNtsc(framesPerSecond, 30) || isNtsc(framesPerSecond, 60);
    if (count.labels > kMostLabelsPerSecond) {
        return std::nullopt;
    }
    return count;
}

std::string textOf(const ZanFB::FrameBuffer& frame, const char* name)
{
    const ZanFB::FBAttribute* attribute = frame.findAttribute(name);
    return attribute ? attribute->valueAsString() : std::string();
}

// Nikon's cameras count their timecode at the playback rate, one label a
// frame: above 30 fps a count 12M cannot hold.
bool beyond12M(const ZanFB::FrameBuffer& frame, double framesPerSecond)
{
    // countOf would take such a rate as pairs, so this has to be asked before a label is parsed.
    return textOf(frame, kSensorName) == kNikonSensor &&
           framesPerSecond >= kMostLabelsPerSecond + 0.5; // rounds above 30
}

// The label's place in the day's count.
long indexOf(const Timecode& t, const Count& count)
{
    const long minutes = t.hours * 60L + t.minutes;
    // Drop-frame takes off two for each minute passed except the tenths: 00:01:00;02 is 60 * 30 +
    // 2 - 2 = 1800, right after 00:00:59;29 at 1799.
    return (minutes * 60 + t.seconds) * count.labels + t.frames -
           (count.dropFrame ? kSkippedPerMinute * (minutes - minutes / 10) : 0);
}

Timecode labelAt(long index, const Count& count)
{
    const long minutes = 24 * 60;
    const long perDay = count.labels * 60L * minutes -
                        (count.dropFrame ? kSkippedPerMinute * (minutes - minutes / 10) : 0);
    // Past midnight the count starts again from zero. A drop-frame day has 2592000 - 2592 =
    // 2589408 labels.
    index %= perDay;
    if (count.dropFrame) {
        // Back to a count of every label, the skipped ones included.
        const long rest = index % kDropTenMinutes;
        // The first minute of each ten holds 1800 labels and the others 1798, so two come off rest
        // before the division. Index 1800 gives 1798 / 1798 = 1 minute, becomes 1802 and reads
        // 00:01:00;02; index 17982 gains 18 and reads 00:10:00;00.
        index += 9 * kSkippedPerMinute * (index / kDropTenMinutes) +
                 (rest < kSkippedPerMinute
                      ? 0
                      : kSkippedPerMinute * ((rest - kSkippedPerMinute) / kDropMinute));
    }
    const long seconds = index / count.labels;
    Timecode t;
    t.hours = static_cast<int>(seconds / 3600);
    t.minutes = static_cast<int>(seconds / 60 % 60);
    t.seconds = static_cast<int>(seconds % 60);
    t.frames = static_cast<int>(index % count.labels);
    t.dropFrame = count.dropFrame;
    return t;
}

// The clip's start, moved on by clipFrame frames.
std::optional<Timecode> fromStart(const std::string& start, double framesPerSecond, int clipFrame)
{
    const auto count = countOf(framesPerSecond);
    const auto first = parseTimecode(start, framesPerSecond);
    // A start that is itself the second frame of a pair is refused, since the halving below takes
    // frame 0 as the first of its pair.
    if (!count || !first || first->secondField || clipFrame < 0) {
        return std::nullopt;
    }
    Count counted = *count;
    // Labels are skipped only in a count of 30 a second. At another rate, such as 25, a ';' stays
    // as a flag on the result while every label is counted.
    counted.dropFrame = first->dropFrame && counted.labels == kMostLabelsPerSecond;
    // At 59.94 from 01:00:00;00, frame 3 moves on 3 / 2 = 1 label and is odd, so it is the second
    // frame of 01:00:00;01. With a rate of 0 each frame takes a label of its own, although countOf
    // says pairs.
    const long step = framesPerSecond > 0 ? clipFrame / (count->pairs ? 2 : 1) : clipFrame;
    Timecode t = labelAt(indexOf(*first, counted) + step, counted);
    t.dropFrame = first->dropFrame;
    t.paired = framesPerSecond > 0 && count->pairs;
    t.secondField = t.paired && clipFrame % 2 == 1;
    return t;
}

// The frame's timecode items, the preferred kind first.
struct Sources
{
    const char* frame[2];
    const char* start[2];
};

Sources sourcesOf(const ZanFB::FrameBuffer& frame)
{
    if (textOf(frame, kTimecodePreference) == "1") {
        return {{kFrameAbsoluteTimecode, kFrameEdgeTimecode},
                {kStartAbsoluteTimecode, kStartEdgeTimecode}};
    }
    return {{kFrameEdgeTimecode, kFrameAbsoluteTimecode},
            {kStartEdgeTimecode, kStartAbsoluteTimecode}};
}

// The first of names the frame has with a text, as RED's SDK answers ""
// for an item it lacks; "" when none.
std::string firstPresent(const ZanFB::FrameBuffer& frame, const char* const (&names)[2])
{
    for (const char* name : names) {
        if (std::string text = textOf(frame, name); !text.empty()) {
            return text;
        }
    }
    return {};
}

std::optional<int> positiveInteger(const std::string& text)
{
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: an empty text, trailing characters, a value too large for
    // int and zero all give none.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string Timecode::text() const
{
    const char separator = secondField ? '.' : ':';
    // The second frame of a pair shows '.' here even when drop-frame, so its text loses that flag;
    // parseTimecode gets it back only from an NTSC rate.
    const char beforeFrames = secondField ? '.' : dropFrame ? ';' : ':';
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d%c%02d%c%02d%c%02d", hours, separator, minutes,
                  separator, seconds, beforeFrames, frames);
    return buffer;
}

std::uint32_t Timecode::packed() const
{
    // 01:02:03;04 packs to 0x01020344. Frames must be below 40, or their tens digit reaches the
    // flag in bit 6, so a doubled count such as 59 does not fit.
    return bcd(frames, 0) | (dropFrame ? 1u << 6 : 0u) | bcd(seconds, 8) | bcd(minutes, 16) |
           bcd(hours, 24);
}

// The second frame of label 12 becomes frame 25. The result is marked unpaired, so calling this on
// it again changes nothing.
Timecode Timecode::countingEveryFrame() const
{
    Timecode every = *this;
    if (paired) {
        // Both counts skip the same labels at each minute: a drop-frame
        // pair count skips two labels, the count of every frame four.
        every.frames = frames * 2 + (secondField ? 1 : 0);
    }
    every.paired = false;
    every.secondField = false;
    return every;
}

std::optional<Timecode> parseTimecode(const std::string& text, double framesPerSecond)
{
    // "HH:MM:SS:FF", ';' allowed before the frames; or "HH.MM.SS.FF", the
    // second frame of a pair.
    if (text.size() != 11) {
        return std::nullopt;
    }
    const bool second = text[2] == '.' && text[5] == '.' && text[8] == '.';
    if (!second && (text[2] != ':' || text[5] != ':' || (text[8] != ':' && text[8] != ';'))) {
        return std::nullopt;
    }
    const auto count = countOf(framesPerSecond);
    const auto hours = twoDigits(text, 0);
    const auto minutes = twoDigits(text, 3);
    const auto seconds = twoDigits(text, 6);
    const auto frames = twoDigits(text, 9);
    // count is tested first because later tests read through it. An unknown rate reports pairs, so
    // it lets the '.' form through.
    if (!count || (second && !count->pairs) || !hours || !minutes || !seconds || !frames ||
        *hours > 23 || *minutes > 59 || *seconds > 59 || *frames >= count->labels) {
        return std::nullopt;
    }
    Timecode timecode;
    timecode.hours = *hours;
    timecode.minutes = *minutes;
    timecode.seconds = *seconds;
    timecode.frames = *frames;
    timecode.dropFrame = text[8] == ';' || count->dropFrame;
    // With an unknown rate a label can be a second field without being paired; countingEveryFrame
    // then leaves its frames undoubled.
    timecode.paired = count->pairs && framesPerSecond > 0;
    timecode.secondField = second;
    return timecode;
}

std::optional<Timecode> timecodeOf(const ZanFB::FrameBuffer& frame, double framesPerSecond,
                                   std::optional<int> clipFrame)
{
    if (beyond12M(frame, framesPerSecond)) {
        return std::nullopt;
    }
    const Sources sources = sourcesOf(frame);
    if (const std::string own = firstPresent(frame, sources.frame); !own.empty()) {
        // A label that is present but does not parse ends the search: the clip's start is not
        // tried instead.
        return parseTimecode(own, framesPerSecond);
    }
    const std::string start = firstPresent(frame, sources.start);
    if (start.empty() || !clipFrame) {
        return std::nullopt;
    }
    return fromStart(start, framesPerSecond, *clipFrame);
}

std::optional<Timecode> clipTimecodeAt(const ZanFB::FrameBuffer& clip, double framesPerSecond,
                                       int clipFrame)
{
    if (beyond12M(clip, framesPerSecond)) {
        return std::nullopt;
    }
    // The clip's first frame labels the count as timecodeOf reads it.
    const Sources sources = sourcesOf(clip);
    std::string first = firstPresent(clip, sources.frame);
    if (first.empty()) {
        first = firstPresent(clip, sources.start);
    }
    // A first label written with '.' is accepted by timecodeOf but gives none here, as fromStart
    // cannot begin in the middle of a pair.
    return first.empty() ? std::nullopt : fromStart(first, framesPerSecond, clipFrame);
}

std::string missingTimecodeReason(const ZanFB::FrameBuffer& first, double framesPerSecond)
{
    // Index 0 lets a clip that has only a start timecode pass.
    if (timecodeOf(first, framesPerSecond, 0)) {
        return {};
    }
    const Sources sources = sourcesOf(first);
    std::string text = firstPresent(first, sources.frame);
    if (text.empty()) {
        text = firstPresent(first, sources.start);
    }
    if (text.empty()) {
        return "the clip has no timecode (no frame_edge_timecode, frame_absolute_timecode, "
               "start_edge_timecode or start_absolute_timecode item)";
    }
    // Nikon's case comes first because countOf accepts a rate of 60, which would leave the reason
    // blank.
    const char* why = beyond12M(first, framesPerSecond)
                          ? " (Nikon's files count every frame, 12M at most 30 a second)"
                      : countOf(framesPerSecond) ? ""
                                                 : " (12M counts at most 30 frames a second)";
    return "the clip's timecode '" + text + "' is not one SMPTE 12M can hold" + why;
}

std::optional<FrameRate> frameRateOf(double framesPerSecond)
{
    // The upper limit keeps the numerators below within int: 1e6 gives about 1.001e9 at most.
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond) || framesPerSecond > 1e6) {
        return std::nullopt;
    }
    const long whole = std::lround(framesPerSecond);
    // Whole rates are tried before NTSC ones, as 1000 is also 1001 * 1000 / 1001 and would come
    // out as 1001000/1001. A rate that rounds to 0 must not become 0/1.
    if (whole > 0 && std::abs(framesPerSecond - whole) < kRateTolerance) {
        return FrameRate{static_cast<int>(whole), 1};
    }
    const long ntsc = std::lround(framesPerSecond * 1001.0 / 1000.0);
    if (ntsc > 0 && isNtsc(framesPerSecond, static_cast<int>(ntsc))) {
        return FrameRate{static_cast<int>(ntsc * 1000), 1001};
    }
    const long thousandths = std::lround(framesPerSecond * 1000.0);
    if (thousandths <= 0) {
        return std::nullopt;
    }
    // 12.5 gives 12500 over 1000, and their common divisor 500 leaves 25/2.
    const long divisor = std::gcd(thousandths, 1000L);
    return FrameRate{static_cast<int>(thousandths / divisor), static_cast<int>(1000 / divisor)};
}

std::optional<FrameRate> frameRateOf(const ZanFB::FrameBuffer& frame, double framesPerSecond)
{
    const auto numerator = positiveInteger(textOf(frame, "RED/framerate_numerator"));
    const auto denominator = positiveInteger(textOf(frame, "RED/framerate_denominator"));
    // Both items are needed, and they are returned as stored, not reduced to lowest terms.
    if (numerator && denominator) {
        return FrameRate{*numerator, *denominator};
    }
    return frameRateOf(framesPerSecond);
}

} // namespace zanread
