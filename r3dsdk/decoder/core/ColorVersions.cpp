#include "ColorVersions.h"

#include <R3DSDK.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace r3dsdk_detail {

namespace {

using Values = std::initializer_list<int>;

struct Rename
{
    int from, to;
};

// What one version does to a curve or colour space: first the renames, then
// a value the version does not know gives the clip's own value (renamed
// alike), or, when the version does not know that either, the last resort.
struct SettingRules
{
    std::initializer_list<Rename> renames;
    bool listIsKnown; // true: `values` are the known ones; false: the ignored ones
    Values values;
    int lastResort;
};

struct VersionRules
{
    int version;
    SettingRules gamma;
    SettingRules colorSpace;
};

constexpr Values kLegacyOnlyCurves = {
    R3DSDK::ImageGammaREDspace,  R3DSDK::ImageGammaREDlog,      R3DSDK::ImageGammaPDlog685,
    R3DSDK::ImageGammaPDlog985,  R3DSDK::ImageGammaCustomPDlog, R3DSDK::ImageGammaREDgamma,
    R3DSDK::ImageGammaREDgamma2, R3DSDK::ImageGammaREDgamma3,   R3DSDK::ImageGammaREDgamma4};
constexpr Values kLegacyOnlySpaces = {R3DSDK::ImageColorCameraRGB, R3DSDK::ImageColorREDspace,
                                      R3DSDK::ImageColorREDcolor,  R3DSDK::ImageColorREDcolor2,
                                      R3DSDK::ImageColorREDcolor3, R3DSDK::ImageColorDRAGONcolor,
                                      R3DSDK::ImageColorREDcolor4, R3DSDK::ImageColorDRAGONcolor2};
// What RED added for IPP2 alone: HLG, gamma 2.2 and 2.6, P3-D65.
constexpr Values kIpp2OnlyCurves = {R3DSDK::ImageGammaHybridLogGamma, R3DSDK::ImageGamma2_2,
                                    R3DSDK::ImageGamma2_6};
constexpr Values kIpp2OnlySpaces = {R3DSDK::ImageColorDCIP3D65};
// Version 1 knows neither, nor DCI-P3 and ProPhoto, which came with version 2.
constexpr Values kSpacesVersion1Lacks = {R3DSDK::ImageColorDCIP3D65, R3DSDK::ImageColorDCIP3,
                                         R3DSDK::ImageColorProPhotoRGB};

const VersionRules kVersions[] = {
    // Version 1 has neither REDWideGamutRGB nor Rec2020 nor REDlogFilm, and
    // gives their forerunners instead.
    {R3DSDK::ColorVersion1,
     {{{R3DSDK::ImageGammaREDlogFilm, R3DSDK::ImageGammaREDlog}},
      false,
      kIpp2OnlyCurves,
      R3DSDK::ImageGammaREDlog},
     {{{R3DSDK::ImageColorREDWideGamutRGB, R3DSDK::ImageColorCameraRGB},
       {R3DSDK::ImageColorRec2020, R3DSDK::ImageColorREDspace}},
      false,
      kSpacesVersion1Lacks,
      R3DSDK::ImageColorCameraRGB}},
    {R3DSDK::ColorVersion2,
     {{}, false, kIpp2OnlyCurves, R3DSDK::ImageGammaREDlogFilm},
     {{}, false, kIpp2OnlySpaces, R3DSDK::ImageColorREDWideGamutRGB}},
    {R3DSDK::ColorVersion3,
     {{{R3DSDK::ImageGammaRec709, R3DSDK::ImageGammaBT1886}},
      false,
      kLegacyOnlyCurves,
      R3DSDK::ImageGammaLog3G10},
     {{}, false, kLegacyOnlySpaces, R3DSDK::ImageColorREDWideGamutRGB}},
    {R3DSDK::ColorVersionBC,
     {{{R3DSDK::ImageGammaRec709, R3DSDK::ImageGammaBT1886}},
      true,
      {R3DSDK::ImageGammaBT1886, R3DSDK::ImageGammaHDR2084, R3DSDK::ImageGammaHybridLogGamma},
      R3DSDK::ImageGammaBT1886},
     {{}, true, {R3DSDK::ImageColorRec709, R3DSDK::ImageColorRec2020}, R3DSDK::ImageColorRec709}},
};

// The curves of a display-referred output: what a display shows, not
// scene light nor a log encoding of it.
constexpr Values kDisplayCurves = {R3DSDK::ImageGammaBT1886,         R3DSDK::ImageGammaSRGB,
                                   R3DSDK::ImageGammaHDR2084,        R3DSDK::ImageGamma2_2,
                                   R3DSDK::ImageGammaHybridLogGamma, R3DSDK::ImageGamma2_6};

constexpr Values kEveryVersion = {R3DSDK::ColorVersion1, R3DSDK::ColorVersion2,
                                  R3DSDK::ColorVersion3, R3DSDK::ColorVersionBC};

enum class Where
{
    AnyOutput,
    EncodedOutput,         // an integer pixel type: half floats take no look
    DisplayReferredOutput, // an integer pixel type on a display curve
};

// Which versions apply a setting, and where; a decode that does not apply it
// gets `leaveOut`: the clip's own value, or the value that changes nothing.
// `primary`: IPP2's primary development applies it when it runs alone.
struct AppliedWhere
{
    const char* setting; // its name in ImageProcessingSettings
    Values versions;
    Where where;
    bool primary;
    void (*leaveOut)(ColorSettings&, const ClipColor&);
};

const AppliedWhere kSettings[] = {
    {"ISO", kEveryVersion, Where::AnyOutput, true,
     [](ColorSettings& s, const ClipColor& c) { s.iso = c.iso; }},
    {"Kelvin", kEveryVersion, Where::AnyOutput, true,
     [](ColorSettings& s, const ClipColor& c) { s.kelvin = c.kelvin; }},
    {"Tint", kEveryVersion, Where::AnyOutput, true,
     [](ColorSettings& s, const ClipColor& c) { s.tint = c.tint; }},
    {"ExposureCompensation",
     {R3DSDK::ColorVersion1, R3DSDK::ColorVersion2, R3DSDK::ColorVersion3},
     Where::AnyOutput,
     false,
     [](ColorSettings& s, const ClipColor& c) { s.exposure = c.exposure; }},
    {"ExposureAdjust",
     {R3DSDK::ColorVersion3, R3DSDK::ColorVersionBC},
     Where::AnyOutput,
     true,
     [](ColorSettings& s, const ClipColor&) { s.exposureAdjust = 0; }},
    {"OutputToneMap",
     {R3DSDK::ColorVersion3},
     Where::DisplayReferredOutput,
     false,
     [](ColorSettings& s, const ClipColor&) { s.toneMap = R3DSDK::ToneMap_None; }},
    {"HighlightRollOff",
     {R3DSDK::ColorVersion3},
     Where::DisplayReferredOutput,
     false,
     [](ColorSettings& s, const ClipColor&) { s.rollOff = R3DSDK::RollOff_None; }},
    {"Saturation",
     {R3DSDK::ColorVersion1, R3DSDK::ColorVersion2},
     Where::EncodedOutput,
     false,
     [](ColorSettings& s, const ClipColor&) { s.saturation = 1; }},
    {"Contrast",
     {R3DSDK::ColorVersion1, R3DSDK::ColorVersion2},
     Where::EncodedOutput,
     false,
     [](ColorSettings& s, const ClipColor&) { s.contrast = 0; }},
    // IPP2's creative stage, which half floats, being scene-linear, do not take.
    {"CdlEnabled",
     {R3DSDK::ColorVersion3},
     Where::EncodedOutput,
     false,
     [](ColorSettings& s, const ClipColor&) { s.creative.cdlEnabled = false; }},
    {"Lut3DEnabled",
     {R3DSDK::ColorVersion3},
     Where::EncodedOutput,
     false,
     [](ColorSettings& s, const ClipColor&) { s.creative.lutEnabled = false; }},
};

bool appliesTo(Where where, bool encodedOutput, bool displayReferred)
{
    switch (where) {
    case Where::EncodedOutput:
        return encodedOutput;
    case Where::DisplayReferredOutput:
        return displayReferred;
    case Where::AnyOutput:
        break;
    }
    return true;
}

bool contains(Values values, int value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool known(const SettingRules& rules, int value)
{
    return contains(rules.values, value) == rules.listIsKnown;
}

int renamed(const SettingRules& rules, int value)
{
    for (const Rename& rename : rules.renames) {
        if (rename.from == value)
            return rename.to;
    }
    return value;
}

// The clip's own value is taken as the version takes any value: renamed
// first (version 1 shows a clip's REDWideGamutRGB as CameraRGB).
int apply(const SettingRules& rules, int value, int clipsOwn)
{
    value = renamed(rules, value);
    if (known(rules, value)) {
        return value;
    }
    clipsOwn = renamed(rules, clipsOwn);
    return known(rules, clipsOwn) ? clipsOwn : rules.lastResort;
}

} // namespace

int appliedColorVersion(int requested, const ClipColor& clip)
{
    int version = contains(kEveryVersion, requested) ? requested : clip.defaultVersion;
    version = std::max(version, clip.minimumVersion);
    if (version == R3DSDK::ColorVersionBC && clip.defaultVersion != R3DSDK::ColorVersionBC) {
        version = R3DSDK::ColorVersion3;
    }
    return version;
}

ColorSettings applyColorVersion(const ColorSettings& asked, const ClipColor& clip,
                                bool encodedOutput)
{
    ColorSettings applied = asked;
    applied.version = appliedColorVersion(asked.version, clip);
    for (const VersionRules& rules : kVersions) {
        if (rules.version == applied.version) {
            applied.gammaCurve = apply(rules.gamma, asked.gammaCurve, clip.gammaCurve);
            applied.colorSpace = apply(rules.colorSpace, asked.colorSpace, clip.colorSpace);
        }
    }
    // The pipeline mode is IPP2's: the other versions run all of theirs.
    const bool primaryOnly = applied.version == R3DSDK::ColorVersion3 &&
                             asked.pipelineMode == R3DSDK::Primary_Development_Only;
    applied.pipelineMode = primaryOnly ? R3DSDK::Primary_Development_Only : R3DSDK::Full_Graded;
    if (primaryOnly) {
        applied.gammaCurve = R3DSDK::ImageGammaLog3G10;
        applied.colorSpace = R3DSDK::ImageColorREDWideGamutRGB;
    }
    const bool displayReferred = encodedOutput && contains(kDisplayCurves, applied.gammaCurve);
    for (const AppliedWhere& setting : kSettings) {
        const bool applies = contains(setting.versions, applied.version) &&
                             appliesTo(setting.where, encodedOutput, displayReferred) &&
                             (setting.primary || !primaryOnly);
        if (!applies) {
            setting.leaveOut(applied, clip);
        }
    }
    return applied;
}

ColorSettings clipsOwnSettings(const ClipColor& clip)
{
    ColorSettings s{};
    s.version = clip.defaultVersion;
    s.gammaCurve = clip.gammaCurve;
    s.colorSpace = clip.colorSpace;
    s.iso = clip.iso;
    s.kelvin = clip.kelvin;
    s.tint = clip.tint;
    s.exposure = clip.exposure;
    s.exposureAdjust = 0.0f;
    s.toneMap = R3DSDK::ToneMap_Medium;
    s.rollOff = R3DSDK::RollOff_Soft;
    s.saturation = 1.0f;
    s.contrast = 0.0f;
    s.pipelineMode = R3DSDK::Full_Graded;
    s.creative = clip.creative;
    return s;
}

r3dimaging::Cdl ColorSettings::appliedCdl() const
{
    return creative.cdlEnabled ? creative.cdl : r3dimaging::Cdl();
}

const r3dimaging::CubeLut* ColorSettings::appliedLut() const
{
    return creative.lutEnabled ? creative.lut : nullptr;
}

} // namespace r3dsdk_detail
