// The picture that keeps the place of a frame that did not decode, as
// editing applications show offline media: mid grey (half the display's
// code range) with "FRAME N MISSING (dropped)", or "(damaged)", across its
// middle, as wide as fits in four fifths of the picture.
#pragma once

#include "DisplayPicture.h"

#include <string>

namespace zanread {

// fault: what became of the frame, "dropped" or "damaged" (frameFault).
DisplayPicture placeholderPicture(int width, int height, int frame, const std::string& fault);

// "FRAME 12 MISSING (dropped)".
std::string placeholderText(int frame, const std::string& fault);

} // namespace zanread
