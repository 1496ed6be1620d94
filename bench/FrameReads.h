// How much of the clip file the reader reads per frame it decodes and
// labels, against the frame's own size in the file.
#pragma once

#include "Fixtures.h"
#include "Summary.h"

namespace rozbench {

// bytes_read_per_frame: the bytes the process read (/proc/self/io) while a
// reader decoded `frames` frames of the clip, over those frames' bytes in
// the file. 1 is one read of each frame.
Figure measureFrameReads(const std::string& clip, int frames);

} // namespace rozbench
