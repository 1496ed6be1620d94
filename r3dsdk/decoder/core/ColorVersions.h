// What a colour version does to the gamma curve and colour space a decode
// asks for. Legacy (1, 2) applies every curve and space; IPP2 (3) and
// Broadcast (4) ignore those they do not know, and the clip's own recorded
// value is used instead. RED documents which values each version ignores,
// not what replaces them: the clip's own value is this SDK's choice.
#pragma once

#include <cstdint>

namespace r3dsdk_detail {

// The clip's colour versions and its recorded curve and colour space.
struct ClipColor
{
    int defaultVersion;
    int minimumVersion;
    int gammaCurve;
    int colorSpace;
};

// The version, curve and colour space a decode applies.
struct AppliedColor
{
    int version;
    int gammaCurve;
    int colorSpace;
};

// The version is clipped to 1..4 and raised to the clip's minimum; the
// Broadcast version falls back to IPP2 on a clip not recorded for it.
int appliedColorVersion(int requested, const ClipColor& clip);

AppliedColor applyColorVersion(int requestedVersion, int gammaCurve, int colorSpace,
                               const ClipColor& clip);

} // namespace r3dsdk_detail
