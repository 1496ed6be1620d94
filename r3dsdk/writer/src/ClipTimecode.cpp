/*
 * Converts between timecode labels and running label counts for one frame rate. The constructor
 * fixes how many labels a second holds, whether two frames share a label and whether labels are
 * skipped. countOf() and text() both rest on those three values, so a count from one TimecodeCount
 * means nothing in one built for another rate.
 */
#include "ClipTimecode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace r3dclip {
namespace {

constexpr int kMostLabelsPerSecond = 30;
// A drop-frame count (30 labels a second) skips labels 00 and 01 at the
// start of every minute but each tenth.
constexpr long kDroppedPerMinute = 2;
// 1798 labels in a minute that skips two; ten minutes hold 17982, since nine of them skip.
constexpr long kFramesPerDropMinute = 60 * 30 - kDroppedPerMinute;
constexpr long kFramesPerTenMinutes = 10 * 60 * 30 - 9 * kDroppedPerMinute;

bool isNtsc(float framesPerSecond, int nominal)
{
    return std::abs(framesPerSecond - nominal * 1000.0 / 1001.0) < 1e-3;
}

bool digits(const std::string& text, std::size_t at, int& value)
{
    if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') {
        return false;
    }
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

} // namespace

TimecodeCount::TimecodeCount(float framesPerSecond)
{
    const int nominal = std::max(1, int(std::lround(framesPerSecond)));
    m_pairs = nominal > kMostLabelsPerSecond;
    m_base = std::max(1, m_pairs ? nominal / 2 : nominal);
    // Both rates give a base of 30 (60 is halved), which the drop-frame constants assume.
    m_dropFrame = isNtsc(framesPerSecond, 30) || isNtsc(framesPerSecond, 60);
}

long TimecodeCount::perDay() const
{
    const long minutes = 24 * 60;
    return long(m_base) * 60 * minutes -
           (m_dropFrame ? kDroppedPerMinute * (minutes - minutes / 10) : 0);
}

std::optional<long> TimecodeCount::countOf(const std::string& label) const
{
    int h = 0, m = 0, s = 0, f = 0;
    if (label.size() != 11 || label[2] != ':' || label[5] != ':' ||
        (label[8] != ':' && label[8] != ';') || !digits(label, 0, h) || !digits(label, 3, m) ||
        !digits(label, 6, s) || !digits(label, 9, f)) {
        return std::nullopt;
    }
    if (h > 23 || m > 59 || s > 59 || f >= m_base) {
        return std::nullopt;
    }
    const long minutes = h * 60L + m;
    if (m_dropFrame && s == 0 && f < kDroppedPerMinute && m % 10 != 0) {
        return std::nullopt; // a label the count skips
    }
    // Subtracts the labels skipped so far, so counts have no gaps: 00:00:59;29 is 1799 and
    // 00:01:00;02 is 1 * 60 * 30 + 2 - 2 = 1800.
    return (minutes * 60 + s) * m_base + f -
           (m_dropFrame ? kDroppedPerMinute * (minutes - minutes / 10) : 0);
}

std::string TimecodeCount::text(long start, long frame) const
{
    const bool second = m_pairs && frame % 2 == 1;
    long count = (start + (m_pairs ? frame / 2 : frame)) % perDay();
    if (m_dropFrame) {
        // Back to the labels of a 30-a-second count, with the skipped ones.
        const long tens = count / kFramesPerTenMinutes;
        const long rest = count % kFramesPerTenMinutes;
        // The first minute of each ten skips nothing, hence the offset of 2 before dividing: count
        // 1800 gives (1800 - 2) / 1798 = 1 skipping minute, so 1802, which reads 00:01:00;02.
        count += 9 * kDroppedPerMinute * tens +
                 (rest < kDroppedPerMinute
                      ? 0
                      : kDroppedPerMinute * ((rest - kDroppedPerMinute) / kFramesPerDropMinute));
    }
    const long seconds = count / m_base;
    const char separator = second ? '.' : ':';
    const char beforeFrames = second ? '.' : m_dropFrame ? ';' : ':';
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02ld%c%02ld%c%02ld%c%02ld", seconds / 3600, separator,
                  seconds / 60 % 60, separator, seconds % 60, beforeFrames, count % m_base);
    return buffer;
}

} // namespace r3dclip
