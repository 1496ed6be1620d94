// A movie's timecode as its timecode track counts it: one label for every
// frame of the movie, at the movie's own rate, from the label of its first
// frame. Editing applications read the track this way, so the burn-in and
// the editorial reports count the same.
//
// Above 30 fps RED labels two frames alike at half the rate ("15:20:00:05"
// and "15.20.00.05"); a movie at 59.94 counts each frame, 60 labels a
// second ("15:20:00;10", "15:20:00;11"). Drop-frame counting (NTSC rates
// that are a multiple of 30) skips 2 labels at 29.97, 4 at 59.94, at the
// start of every minute but each tenth.
#pragma once

#include "Timecode.h"

#include <optional>
#include <string>

namespace zanread {

class MovieTimecode
{
  public:
    // The count of a movie at rate whose first frame is labelled first.
    // None for a rate below 1 label a second.
    static std::optional<MovieTimecode> starting(const Timecode& first, const FrameRate& rate);

    // The label of the movie's frame index (from 0): "HH:MM:SS:FF", ';'
    // before the frames when drop-frame; the day wraps at 24 hours.
    std::string textAt(long index) const;
    // The length of count frames in the same counting, from 00:00:00:00.
    std::string durationOf(long count) const;

    int labelsPerSecond() const noexcept { return m_labels; }
    bool dropFrame() const noexcept { return m_dropFrame; }

  private:
    MovieTimecode(int labels, bool dropFrame, long first)
        : m_labels(labels), m_dropFrame(dropFrame), m_first(first)
    {}
    std::string textOfPlace(long place) const;

    int m_labels = 0;
    bool m_dropFrame = false;
    long m_first = 0; // the first frame's place in the day's count
};

} // namespace zanread
