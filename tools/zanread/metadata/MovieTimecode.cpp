/*
 * Counts a movie's frames as one running number within the day and turns such a number back into a
 * label. The first frame's label becomes its place, with the skipped drop-frame labels taken out;
 * textAt adds the frame index to that place, and textOfPlace puts the skipped labels back before
 * it splits the number into fields.
 */
#include "MovieTimecode.h"

#include <cmath>
#include <cstdio>

namespace zanread {
namespace {

constexpr long kMinutesADay = 24 * 60;

// Labels skipped at the start of a minute: 2 for every 30 a second.
long skippedPerMinute(int labels, bool dropFrame)
{
    return dropFrame ? 2L * labels / 30 : 0;
}

} // namespace

std::optional<MovieTimecode> MovieTimecode::starting(const Timecode& first, const FrameRate& rate)
{
    if (rate.numerator <= 0 || rate.denominator <= 0) {
        return std::nullopt;
    }
    const double perSecond = static_cast<double>(rate.numerator) / rate.denominator;
    const int labels = static_cast<int>(std::lround(perSecond));
    if (labels < 1) {
        return std::nullopt;
    }
    const bool ntsc = rate.denominator == 1001 && rate.numerator % 1000 == 0;
    const bool dropFrame = first.dropFrame && ntsc && labels % 30 == 0;
    // A pair's label counts at half the rate: its frames are 2F and 2F + 1.
    const Timecode every = first.countingEveryFrame();
    if (every.frames >= labels) {
        return std::nullopt;
    }
    const long minutes = every.hours * 60L + every.minutes;
    // At 29.97 drop-frame, 01:00:00;00 is 3600 * 30 = 108000 labels less 2 for each of 54 minutes,
    // as every tenth minute skips none: place 107892.
    const long place = (minutes * 60 + every.seconds) * labels + every.frames -
                       skippedPerMinute(labels, dropFrame) * (minutes - minutes / 10);
    return MovieTimecode(labels, dropFrame, place);
}

std::string MovieTimecode::textOfPlace(long place) const
{
    const long skipped = skippedPerMinute(m_labels, m_dropFrame);
    const long perDay =
        m_labels * 60L * kMinutesADay - skipped * (kMinutesADay - kMinutesADay / 10);
    // The second % is needed because the first keeps the sign: a negative place wraps to the end
    // of the day.
    place = ((place % perDay) + perDay) % perDay;
    if (m_dropFrame) {
        // Back to a count of every label, the skipped ones included.
        const long perMinute = m_labels * 60L - skipped;
        const long perTenMinutes = m_labels * 600L - 9 * skipped;
        const long rest = place % perTenMinutes;
        // At 29.97, place 1799 gains nothing and reads 00:00:59;29, while place 1800 gains 2 and
        // reads 00:01:00;02. The first minute of each ten is longer by the skipped labels, hence
        // rest - skipped.
        place += 9 * skipped * (place / perTenMinutes) +
                 (rest < skipped ? 0 : skipped * ((rest - skipped) / perMinute));
    }
    const long seconds = place / m_labels;
    char text[40];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld%c%02ld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60, m_dropFrame ? ';' : ':', place % m_labels);
    return text;
}

std::string MovieTimecode::textAt(long index) const
{
    return textOfPlace(m_first + index);
}

std::string MovieTimecode::durationOf(long count) const
{
    return textOfPlace(count);
}

} // namespace zanread
