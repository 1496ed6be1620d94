// The metadata a synthetic clip carries, as a camera would record it.
#pragma once

#include "r3dclip/ClipSpec.h"
#include "r3dformat/Clip.h"

#include <string>
#include <vector>

namespace r3dclip {

// A KEY=VALUE value typed as the command line means it: an int if the
// whole text is one, else a float if it is one, else a string.
r3dformat::Item typedItem(const std::string& key, const std::string& value);

// The clip's items: the camera's set for this spec, then spec.meta
// applied (replacing an item of the same key in place, or appended); a
// Nikon file then loses the items Nikon cameras do not record.
// `clipName` is the clip's file name without its folder and extension.
std::vector<r3dformat::Item> clipItems(const ClipSpec& spec, const r3dformat::Header& header,
                                       const std::string& clipName);

// The recorded look as the (possibly overridden) items state it, in a curve
// and colour space that the clip's colour version applies.
r3dformat::Look lookOf(const std::vector<r3dformat::Item>& items, std::uint32_t colorVersion);

// Frame `frame`'s items: "timecode", "frame_number", "exposure_time_us",
// then spec.frameMeta.
std::vector<r3dformat::Item> frameItems(const ClipSpec& spec, int frame);

// "HH:MM:SS:FF" of frame `frame` counted from 00:00:00:00 at `fps`
// (rounded to a whole number of frames per second).
std::string timecode(int frame, float fps);

} // namespace r3dclip
