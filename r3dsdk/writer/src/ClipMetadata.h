// The metadata a synthetic clip carries, as a RED camera records it: RED's
// keys, RED's types, and RED's places (the clip's store, every frame, or
// both, the clip's store then holding the first frame's value).
#pragma once

#include "r3dclip/ClipSpec.h"
#include "r3dformat/Clip.h"

#include <string>
#include <vector>

namespace r3dclip {

struct Fraction
{
    long numerator, denominator;
};

// A clip's exact frame rate: a whole rate as N/1, an NTSC rate as
// N*1000/1001 (23.976 is 24000/1001), any other to the thousandth in lowest
// terms.
Fraction rateOf(float fps);

// A KEY=VALUE value typed as the command line means it: an int if the
// whole text is one, else a float if it is one, else a string.
r3dformat::Item typedItem(const std::string& key, const std::string& value);

// The clip's items: the item list's clip and clip-and-frame items, with
// spec.meta applied (replacing an item of the same key in place, or
// appended; the list's frame items are set on the frames instead) and
// spec.omitMeta left out; a Nikon file then loses the items Nikon cameras
// do not record. `fileName` is the clip's file name
// without its folder.
std::vector<r3dformat::Item> clipItems(const ClipSpec& spec, const r3dformat::Header& header,
                                       const std::string& fileName);

// The recorded look as the (possibly overridden) items state it, in a curve
// and colour space that the clip's colour version applies.
r3dformat::Look lookOf(const std::vector<r3dformat::Item>& items, std::uint32_t colorVersion);

// Frame `frame`'s items: the item list's frame and clip-and-frame items,
// spec.meta applied to those, then spec.frameMeta, without spec.omitMeta.
std::vector<r3dformat::Item> frameItems(const ClipSpec& spec, const r3dformat::Header& header,
                                        int frame);

// Why the clip description's start timecodes cannot be those of a clip of
// this kind, or "".
std::string checkTimecodes(const ClipSpec& spec, r3dformat::FileKind kind);

// The clip item that names the coding, and the text it holds until the
// frames are coded.
inline constexpr const char* kCodingItem = "redcode";
inline constexpr const char* kCodingPending = "-";

} // namespace r3dclip
