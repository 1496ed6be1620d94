// The look a clip records for IPP2's creative stage: its items, checked
// against what a camera can record, and the sidecars beside the clip (the
// creative LUT's .cube, and the CDL as an ASC CDL file).
#pragma once

#include "r3dclip/ClipSpec.h"
#include "r3dformat/Clip.h"

#include <string>
#include <vector>

namespace r3dclip {

// Why the look cannot be recorded, or "": a CDL of other than ten numbers
// or outside RED's limits (slope 0 to 2, offset -1 to 1, power 0 to 4,
// saturation 0 to 4), a LUT file that is not a creative 3D LUT (the
// reader's reason), a look on a clip not recorded for IPP2.
std::string checkLook(const ClipSpec& spec);

// The look's items for a clip called clipName (its file name without the
// extension): those of the CDL and its file, and of the LUT.
std::vector<r3dformat::Item> lookItems(const ClipSpec& spec, const std::string& clipName);

// Writes the sidecars beside the clip at clipPath, each to a temporary
// file renamed into place (a LUT already there under its name is not
// copied onto itself). Throws std::runtime_error naming the file.
void writeLookSidecars(const ClipSpec& spec, const std::string& clipPath);

// The clip's name, which its sidecars share: the file name of path without
// its extension, and without the part's number for a part (NAME_001.R3D is
// NAME).
std::string clipNameOf(const std::string& path);

// The file names the look's items give: the CDL's and the LUT's.
std::string cdlFileName(const std::string& clipName);
std::string lutFileName(const ClipSpec& spec);

} // namespace r3dclip
