// An Avid Log Exchange (ALE) file: plain text in three sections, each
// introduced by a line with only its name and set apart by a blank line.
//
//   Heading  FIELD_DELIM TABS; VIDEO_FORMAT 1080 or 720 when the clips
//            were recorded at 1920x1080 or 1280x720, CUSTOM otherwise
//            (DCI 2K's 2048x1080 too); AUDIO_FORMAT
//            48khz; FPS, the clips' rate (the first clip's when they
//            differ: each row has its own FPS column).
//   Column   the column names, tab-separated.
//   Data     one line a clip, its values in the columns' order; an empty
//            value is an empty field.
//
// Tabs and line breaks inside a value become spaces. Lines end in LF.
#pragma once

#include "ClipReport.h"

#include <ostream>
#include <vector>

namespace zanread {

void writeAle(std::ostream& out, const std::vector<ReportRow>& rows);

} // namespace zanread
