// What a colour version does to the settings a decode asks for. Legacy (1,
// 2), IPP2 (3) and Broadcast (4) each apply the gamma curves and colour
// spaces they know; an unknown one gives the clip's own recorded value
// instead. RED documents which values each version ignores, not what
// replaces them: the clip's own value is this SDK's choice. The versions
// also differ in which settings they apply at all (exposure compensation and
// adjust, Legacy's saturation and contrast, IPP2's output tone map and
// highlight roll-off, the creative stage); a setting a version does not
// apply is left at the clip's own value or at the value that changes
// nothing. IPP2's primary development alone applies only ISO, white balance
// and exposure adjust, and delivers REDWideGamutRGB/Log3G10.
#pragma once

#include <r3dimaging/Cdl.h>

#include <cstdint>

namespace r3dimaging {
class CubeLut;
}

namespace r3dsdk_detail {

// The look the camera recorded for IPP2's creative stage.
struct CreativeSettings
{
    r3dimaging::Cdl cdl;
    bool cdlEnabled = true;
    const r3dimaging::CubeLut* lut = nullptr;
    bool lutEnabled = false;
};

// The clip's colour versions and its recorded look.
struct ClipColor
{
    int defaultVersion;
    int minimumVersion;
    int gammaCurve;
    int colorSpace;
    std::uint32_t iso;
    float kelvin, tint, exposure;
    CreativeSettings creative;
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
    float saturation;     // Legacy, 1 changes nothing
    float contrast;       // Legacy, 0 changes nothing
    // The custom PDlog curve's black and white codes and gamma.
    float pdlogBlack, pdlogWhite, pdlogGamma;
    int pipelineMode; // R3DSDK::ImagePipeline
    // Applied: a CDL left out is the identity, a LUT left out null.
    CreativeSettings creative;

    // What the creative stage applies: the CDL when enabled, the LUT when
    // set and enabled.
    r3dimaging::Cdl appliedCdl() const;
    const r3dimaging::CubeLut* appliedLut() const;
};

// A version that is none of 1..4 is the clip's default; then it is raised to
// the clip's minimum, and the Broadcast version falls back to IPP2 on a clip
// not recorded for it.
int appliedColorVersion(int requested, const ClipColor& clip);

// What a decode applies of `asked`, its version included. `encodedOutput`:
// the pixel type is an integer one, which carries the transfer curve and the
// look (saturation, contrast); the tone map and roll-off act only on such an
// output with a display curve.
ColorSettings applyColorVersion(const ColorSettings& asked, const ClipColor& clip,
                                bool encodedOutput);

// The settings of a decode without image processing: the clip's own look in
// its own version, with RED's defaults for what the clip does not record.
ColorSettings clipsOwnSettings(const ClipColor& clip);

} // namespace r3dsdk_detail
