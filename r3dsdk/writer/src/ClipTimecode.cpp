/*
 * Converts between timecode labels and plain frame counts, so that a start label can be moved on
 * by a number of frames. The constructor settles the labels a second, the frame digits and the
 * drop-frame rule from the frame rate; countOf and text then read those fields without changing
 * them. The count that countOf returns is what text takes as its start.
 */
#include "ClipTimecode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace r3dclip {
namespace {

constexpr int kMostLabelsPerSecond = 30;
constexpr int kThreeDigitFrames = 100;

bool isNtsc(float framesPerSecond, int nominal)
{
    // 29.97 lies about 0.00003 from 30000/1001 and passes; a true 30 is 0.03 away and does not.
    return std::abs(framesPerSecond - nominal * 1000.0 / 1001.0) < 1e-3;
}

// The number of `count` digits at `at`.
bool digits(const std::string& text, std::size_t at, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

TimecodeCount::TimecodeCount(float framesPerSecond, TimecodeRate rate)
{
    const int nominal = std::max(1, int(std::lround(framesPerSecond)));
    // 59.94 rounds to 60: RED's rate then pairs frames over 30 labels, while the playback rate
    // keeps 60.
    m_pairs = rate == TimecodeRate::HalfAbove30 && nominal > kMostLabelsPerSecond;
    m_base = std::max(1, m_pairs ? nominal / 2 : nominal);
    m_frameDigits = m_base >= kThreeDigitFrames ? 3 : 2;
    m_dropFrame = isNtsc(framesPerSecond, 30) || isNtsc(framesPerSecond, 60);
}

long TimecodeCount::droppedPerMinute() const
{
    return m_dropFrame ? 2L * m_base / kMostLabelsPerSecond : 0;
}

long TimecodeCount::perDay() const
{
    const long minutes = 24 * 60;
    // At 30 labels drop-frame: 2592000 less 2 for each of 1296 minutes is 2589408.
    return long(m_base) * 60 * minutes - droppedPerMinute() * (minutes - minutes / 10);
}

std::optional<long> TimecodeCount::countOf(const std::string& label) const
{
    // A three-digit count also takes a start written with two.
    const int frameDigits = int(label.size()) - 9;
    int h = 0, m = 0, s = 0, f = 0;
    // The length test comes first, so a label too short is turned away before its characters are
    // indexed.
    if ((frameDigits != 2 && frameDigits != m_frameDigits) || label[2] != ':' || label[5] != ':' ||
        (label[8] != ':' && label[8] != ';') || !digits(label, 0, 2, h) ||
        !digits(label, 3, 2, m) || !digits(label, 6, 2, s) || !digits(label, 9, frameDigits, f)) {
        return std::nullopt;
    }
    if (h > 23 || m > 59 || s > 59 || f >= m_base) {
        return std::nullopt;
    }
    const long minutes = h * 60L + m;
    if (m_dropFrame && s == 0 && f < droppedPerMinute() && m % 10 != 0) {
        return std::nullopt; // a label the count skips
    }
    // 00:01:00;02 counts 1800 + 2 - 2 = 1800, right after 00:00:59;29 at 1799.
    return (minutes * 60 + s) * m_base + f - droppedPerMinute() * (minutes - minutes / 10);
}

std::string TimecodeCount::text(long start, long frame) const
{
    const bool second = m_pairs && frame % 2 == 1;
    long count = (start + (m_pairs ? frame / 2 : frame)) % perDay();
    if (m_dropFrame) {
        // Back to the labels of the full count, with the skipped ones.
        const long dropped = droppedPerMinute();
        const long perDropMinute = 60L * m_base - dropped;
        const long perTenMinutes = 10 * 60L * m_base - 9 * dropped;
        const long tens = count / perTenMinutes;
        const long rest = count % perTenMinutes;
        // Count 1800 has tens 0 and rest 1800; (1800 - 2) / 1798 is 1, so 2 is added and 1802
        // reads 00:01:00;02. The first minute of ten skips nothing and is longer by dropped, hence
        // the subtraction.
        count += 9 * dropped * tens +
                 (rest < dropped ? 0 : dropped * ((rest - dropped) / perDropMinute));
    }
    const long seconds = count / m_base;
    const char separator = second ? '.' : ':';
    const char beforeFrames = second ? '.' : m_dropFrame ? ';' : ':';
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02ld%c%02ld%c%02ld%c%0*ld", seconds / 3600, separator,
                  seconds / 60 % 60, separator, seconds % 60, beforeFrames, m_frameDigits,
                  count % m_base);
    return buffer;
}

} // namespace r3dclip
