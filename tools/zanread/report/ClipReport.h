// One row per clip for editorial: what an Avid Log Exchange (ALE) or a
// spreadsheet lists about each clip of a day, from its movie description
// alone (nothing is decoded). The columns, in order:
//
//   Name           the clip's name, without its part suffix
//   Tape           RED's reel_id (the clip's name for clips without one)
//   Start, End     timecodes as a timecode track counts them (one label a
//                  frame at the clip's own rate, ';' for drop-frame); End
//                  is exclusive: the label of the frame after the last
//   Duration       the frames, in the same counting from 00:00:00:00 (at
//                  the clip's rate when it has no timecode, and so no
//                  Start or End)
//   Tracks         V, then A1, A2, ... for each channel of sound
//   FPS            23.976, 24, 25, 29.97, 59.94, ...
//   Camera, Camera Model, Lens, ISO, Kelvin, Tint   RED's camera_id,
//                  camera_model, lens_name, iso, white_balance_kelvin and
//                  white_balance_tint
//   Color Version  the clip's default: Legacy, IPP2 or Broadcast
//   Resolution     the recorded picture, "4096x2160"
//   Scene, Take    RED's user_scene and user_take
//   Markers        the markers the clip records, as the reader labels them
//   Source File    the file read
#pragma once

#include <ZanMovie/MovieInfo.h>

#include <string>
#include <vector>

namespace zanread {

const std::vector<std::string>& reportColumns();

struct ReportRow
{
    std::vector<std::string> values; // one a column
    int width = 0;                   // the recorded picture's, 0 when unknown
    int height = 0;                  // likewise
    std::string fps;                 // the FPS column's value
};

// Throws std::runtime_error when the clip has no frame rate to count at.
ReportRow reportRowOf(const std::string& clipName, const std::string& path,
                      const ZanMovie::MovieInfo& info);

// "23.976" for 24000/1001, "24" for 24/1.
std::string rateText(int numerator, int denominator);

} // namespace zanread
