// What a proxy's burn-in shows in each corner of the picture: one field a
// corner, "tl=clip,tr=reel,bl=tc,br=frame" (top left, top right, bottom
// left, bottom right). The fields:
//
//   clip    the clip's name        reel    RED's reel_id
//   camera  RED's camera_id        date    RED's local_date
//   tc      the timecode track's label for the frame (the frame's number
//           when the movie has no timecode)
//   frame   the clip's frame number
//   iso     "ISO 800": the decode's ISO, else the clip's
//   kelvin  "5600K": the decode's white balance, else the clip's
//   fps     "23.976 FPS": the movie's rate
//   text:WORDS  the words as written (no commas)
//
// --burn-in alone shows the clip's name at the bottom left and the timecode
// at the bottom right.
#pragma once

#include <ZanFB/FrameBuffer.h>

#include <array>
#include <optional>
#include <string>

namespace zanread {

// One frame as the fields read it.
struct BurnInFrame
{
    std::string clip;
    const ZanFB::FrameBuffer* items = nullptr;   // the clip's (the description's proxy)
    const ZanFB::FrameBuffer* decoded = nullptr; // the frame's own, null for a placeholder
    std::string timecode;                        // the track's label, or empty
    int frame = 0;
    std::string fps; // "23.976"
};

class BurnInLayout
{
  public:
    enum Corner
    {
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight,
    };
    using Texts = std::array<std::string, 4>; // by Corner

    // Clip name at the bottom left, timecode at the bottom right.
    static BurnInLayout standard();
    // "tl=clip,tr=reel,bl=tc,br=frame"; throws UsageError for an unknown
    // corner or field, a corner given twice or nothing at all.
    static BurnInLayout parse(const std::string& text);

    // What each corner shows for frame; empty where it shows nothing.
    Texts textsFor(const BurnInFrame& frame) const;

  private:
    struct Field
    {
        std::string name;
        std::string words; // of text:WORDS
    };
    std::array<std::optional<Field>, 4> m_corners;
};

} // namespace zanread
