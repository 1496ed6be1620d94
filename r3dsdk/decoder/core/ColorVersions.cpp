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

// What one version does to a setting: first the renames, then a value the
// version does not know gives the clip's own value, or, when the version
// does not know that either, the last resort.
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

// 4, 5 and 6 are PDlog685, PDlog985 and CustomPDlog, which the header does not name.
constexpr Values kLegacyOnlyCurves = {R3DSDK::ImageGammaREDspace,
                                      R3DSDK::ImageGammaREDlog,
                                      4,
                                      5,
                                      6,
                                      R3DSDK::ImageGammaREDgamma,
                                      R3DSDK::ImageGammaREDgamma2,
                                      R3DSDK::ImageGammaREDgamma3,
                                      R3DSDK::ImageGammaREDgamma4};
constexpr Values kLegacyOnlySpaces = {R3DSDK::ImageColorCameraRGB, R3DSDK::ImageColorREDspace,
                                      R3DSDK::ImageColorREDcolor,  R3DSDK::ImageColorREDcolor2,
                                      R3DSDK::ImageColorREDcolor3, R3DSDK::ImageColorDRAGONcolor,
                                      R3DSDK::ImageColorREDcolor4, R3DSDK::ImageColorDRAGONcolor2};

const VersionRules kVersions[] = {
    // Version 1 has neither REDWideGamutRGB nor Rec2020 nor REDlogFilm, and
    // gives their forerunners instead.
    {R3DSDK::ColorVersion1,
     {{{R3DSDK::ImageGammaREDlogFilm, R3DSDK::ImageGammaREDlog}}, false, {}, 0},
     {{{R3DSDK::ImageColorREDWideGamutRGB, R3DSDK::ImageColorCameraRGB},
       {R3DSDK::ImageColorRec2020, R3DSDK::ImageColorREDspace}},
      false,
      {},
      0}},
    {R3DSDK::ColorVersion2, {{}, false, {}, 0}, {{}, false, {}, 0}},
    {R3DSDK::ColorVersion3,
     {{{R3DSDK::ImageGammaRec709, R3DSDK::ImageGammaBT1886}},
      false,
      kLegacyOnlyCurves,
      R3DSDK::ImageGammaLog3G10},
     {{}, false, kLegacyOnlySpaces, R3DSDK::ImageColorREDWideGamutRGB}},
    {R3DSDK::ColorVersionBC,
     {{{R3DSDK::ImageGammaRec709, R3DSDK::ImageGammaBT1886}},
      true,
      {R3DSDK::ImageGammaBT1886, R3DSDK::ImageGammaHDR2084},
      R3DSDK::ImageGammaBT1886},
     {{}, true, {R3DSDK::ImageColorRec709, R3DSDK::ImageColorRec2020}, R3DSDK::ImageColorRec709}},
};

bool contains(Values values, int value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool known(const SettingRules& rules, int value)
{
    return contains(rules.values, value) == rules.listIsKnown;
}

int apply(const SettingRules& rules, int value, int clipsOwn)
{
    for (const Rename& rename : rules.renames) {
        if (rename.from == value) {
            value = rename.to;
            break;
        }
    }
    if (known(rules, value)) {
        return value;
    }
    return known(rules, clipsOwn) ? clipsOwn : rules.lastResort;
}

} // namespace

int appliedColorVersion(int requested, const ClipColor& clip)
{
    int version = std::clamp(requested, int(R3DSDK::ColorVersion1), int(R3DSDK::ColorVersionBC));
    version = std::max(version, clip.minimumVersion);
    if (version == R3DSDK::ColorVersionBC && clip.defaultVersion != R3DSDK::ColorVersionBC) {
        version = R3DSDK::ColorVersion3;
    }
    return version;
}

AppliedColor applyColorVersion(int requestedVersion, int gammaCurve, int colorSpace,
                               const ClipColor& clip)
{
    const int version = appliedColorVersion(requestedVersion, clip);
    for (const VersionRules& rules : kVersions) {
        if (rules.version == version) {
            return {version, apply(rules.gamma, gammaCurve, clip.gammaCurve),
                    apply(rules.colorSpace, colorSpace, clip.colorSpace)};
        }
    }
    return {version, gammaCurve, colorSpace};
}

} // namespace r3dsdk_detail
