// Timecode as RED's cameras write it into a clip's items.
//
// A label is "HH:MM:SS:FF". At 29.97 and 59.94 fps the count is
// drop-frame, written with ';' before the frames. RED's own cameras count
// at half the frame rate above 30 fps: two frames share each label, and the
// second of the pair is written with '.' for every separator ("01.00.00.00"
// after "01:00:00:00"; "01.00.00.00" also after "01:00:00;00"), the first
// frame of the clip being the first of a pair. Nikon's cameras count at the
// playback rate whatever it is, with three frame digits from 100 fps on.
#pragma once

#include <optional>
#include <string>

namespace r3dclip {

enum class TimecodeRate
{
    HalfAbove30, // RED's cameras
    Playback,    // Nikon's
};

class TimecodeCount
{
  public:
    TimecodeCount(float framesPerSecond, TimecodeRate rate);

    // Labels a second holds: the rate rounded, for RED halved above 30 fps.
    int base() const { return m_base; }
    bool dropFrame() const { return m_dropFrame; }
    bool pairsFrames() const { return m_pairs; }

    // The count of a label ("HH:MM:SS:FF", or ';' before the frames; a
    // count of 100 or more a second also takes three frame digits), or none
    // when it is not one of this count's labels.
    std::optional<long> countOf(const std::string& label) const;
    // The text of the frame `frame` frames after the label counted `start`,
    // wrapping after 24 hours.
    std::string text(long start, long frame) const;

  private:
    long perDay() const;
    // A drop-frame count skips this many labels at the start of every
    // minute but each tenth: 2 at 30 labels a second, 4 at 60.
    long droppedPerMinute() const;

    int m_base;
    int m_frameDigits;
    bool m_dropFrame;
    bool m_pairs;
};

} // namespace r3dclip
