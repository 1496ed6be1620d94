// What a clip records beyond its items, as labels: the parts a camera split
// it into and the markers it set. Clips without either get no such labels,
// so their frames are labelled as they always were.
#pragma once

#include <R3DSDK.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ZanMovie {

// The files of the clip that hold its pictures.
std::size_t clipPartCount(const R3DSDK::Clip& clip);

// "RED/clip_part_count" on a clip of two parts or more, then "RED/markers"
// on a clip with markers ("still 12; range 30-60", host frame numbers).
void appendRecordingLabels(const R3DSDK::Clip& clip,
                           std::vector<std::pair<std::string, std::string>>& labels);

} // namespace ZanMovie
