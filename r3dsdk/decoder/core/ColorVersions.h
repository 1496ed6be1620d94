// What a colour version does to the settings a decode asks for. Legacy (1,
// 2), IPP2 (3) and Broadcast (4) each apply the gamma curves and colour
// spaces they know; an unknown one gives the clip's own recorded value
// instead. RED documents which values each version ignores, not what
// replaces them: the clip's own value is this SDK's choice. The versions
// also differ in which settings they apply at all (exposure adjust, IPP2's
// output tone map and highlight roll-off); a setting a version does not
// apply is left at the value that changes nothing.
#pragma once

#include <cstdint>

namespace r3dsdk_detail {

// The clip's colour versions and its recorded look.
struct ClipColor
{
    int defaultVersion;
    int minimumVersion;
    int gammaCurve;
    int colorSpace;
    std::uint32_t iso;
    float kelvin, tint, exposure;
};

// A decode's settings, as asked for (already clipped to their limits) or as
// applied.
struct ColorSettings
{
    int version;
    int gammaCurve;
    int colorSpace;
    std::uint32_t iso;
    float kelvin, tint;
    float exposure;       // exposure compensation, stops
    float exposureAdjust; // stops
    int toneMap;          // R3DSDK::ToneMap
    int rollOff;          // R3DSDK::RollOff
};

// The version is clipped to 1..4 and raised to the clip's minimum; the
// Broadcast version falls back to IPP2 on a clip not recorded for it.
int appliedColorVersion(int requested, const ClipColor& clip);

// What a decode applies of `asked`, its version included. `encodedOutput`:
// the pixel type is an integer one, which carries the transfer curve; the
// tone map and roll-off act only on such an output with a display curve.
ColorSettings applyColorVersion(const ColorSettings& asked, const ClipColor& clip,
                                bool encodedOutput);

// The settings of a decode without image processing: the clip's own look in
// its own version, with RED's defaults for what the clip does not record.
ColorSettings clipsOwnSettings(const ClipColor& clip);

} // namespace r3dsdk_detail
