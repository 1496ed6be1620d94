#include "ColorVersions.h"

#include "DecodeSettings.h"

#include <algorithm>
#include <initializer_list>

namespace ZanMovie {

const char colorVersionAttribute[] = "RED/Decode/ColorVersion";

namespace {

// SDK numbers, as in the settings vocabulary.
const int versionLegacy = 2;
const int versionIpp2 = 3;
const int versionBroadcast = 4;
const std::uint32_t pixelTypeAces = 0x52424841;      // 'RBHA'
const std::uint32_t pixelTypeHalfFloat = 0x52424846; // 'RBHF'

using Values = std::initializer_list<std::int32_t>;

bool contains(Values values, std::int32_t value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// What one colour version applies of a setting: a value it renames is
// applied as the new one; otherwise a value it does not know is not applied
// at all. lastResort stands in for a clip whose own value the version does
// not know either.
struct Rename
{
    std::int32_t from, to;
};

struct SettingRule
{
    std::initializer_list<Rename> renames;
    bool listIsKnown; // true: `values` are the known ones; false: the unknown
    Values values;
    std::int32_t lastResort;

    std::int32_t renamed(std::int32_t value) const
    {
        for (const Rename& rename : renames) {
            if (rename.from == value) {
                return rename.to;
            }
        }
        return value;
    }
    bool knows(std::int32_t value) const { return contains(values, value) == listIsKnown; }
};

struct VersionRule
{
    int version;
    const char* name;
    SettingRule gamma;
    SettingRule colorSpace;
};

// REDspace 2, REDlog 3, PDlog685 4, PDlog985 5, CustomPDlog 6, REDgamma 7,
// REDgamma2-4 10-12; CameraRGB 0, REDspace 2, REDcolor 3, REDcolor2 6,
// REDcolor3 8, DRAGONcolor 9, REDcolor4 11, DRAGONcolor2 12.
const Values legacyOnlyCurves = {2, 3, 4, 5, 6, 7, 10, 11, 12};
const Values legacyOnlySpaces = {0, 2, 3, 6, 8, 9, 11, 12};
// HybridLogGamma 19, Gamma 2.2 20, Gamma 2.6 21; DCIP3D65 18.
const Values ipp2OnlyCurves = {19, 20, 21};
const Values ipp2OnlySpaces = {18};
// Version 1 knows neither DCIP3D65 nor DCIP3 16 and ProPhotoRGB 17, which
// came with version 2.
const Values spacesVersionOneLacks = {18, 16, 17};
// The display curves: sRGB 8, HDR2084 14, BT1886 15, HybridLogGamma 19,
// Gamma 2.2 20 and 2.6 21.
const Values displayCurves = {8, 14, 15, 19, 20, 21};

const VersionRule versionRules[] = {
    // Version 1 gives REDlog 3 for REDlogFilm 9, CameraRGB 0 for
    // REDWideGamutRGB 15 and REDspace 2 for Rec2020 13.
    {1,
     "Legacy",
     {{{9, 3}}, false, ipp2OnlyCurves, 0},
     {{{15, 0}, {13, 2}}, false, spacesVersionOneLacks, 0}},
    {versionLegacy, "Legacy", {{}, false, ipp2OnlyCurves, 0}, {{}, false, ipp2OnlySpaces, 0}},
    // Rec709 1 is decoded as BT1886 15; Log3G10 18 and REDWideGamutRGB 15
    // are what an IPP2 camera records.
    {versionIpp2,
     "IPP2",
     {{{1, 15}}, false, legacyOnlyCurves, 18},
     {{}, false, legacyOnlySpaces, 15}},
    // BT1886 15, HDR2084 14 and HybridLogGamma 19; Rec709 1 and Rec2020 13.
    {versionBroadcast, "Broadcast", {{{1, 15}}, true, {15, 14, 19}, 15}, {{}, true, {1, 13}, 1}},
};

const VersionRule& ruleOf(int version)
{
    for (const VersionRule& rule : versionRules) {
        if (rule.version == version) {
            return rule;
        }
    }
    return versionRules[1];
}

bool gammaCounts(std::uint32_t pixelType)
{
    return pixelType != pixelTypeAces && pixelType != pixelTypeHalfFloat;
}

bool colorSpaceCounts(std::uint32_t pixelType)
{
    return pixelType != pixelTypeAces;
}

// Whether the version applies every choice that counts for the pixel type.
bool honours(const VersionRule& rule, const ColorRequest& request)
{
    const bool gammaOk =
        !gammaCounts(request.pixelType) || rule.gamma.knows(rule.gamma.renamed(request.gammaCurve));
    const bool spaceOk = !colorSpaceCounts(request.pixelType) || !request.colorSpaceChosen ||
                         rule.colorSpace.knows(request.colorSpace);
    return gammaOk && spaceOk;
}

// The clip's own version, or, when it does not honour the choices, the
// newest older one the clip accepts that does: IPP2 for a Broadcast clip,
// then Legacy.
int decodeVersion(const ColorRequest& request, const ClipColor& clip)
{
    const int candidates[] = {clip.defaultVersion, versionIpp2, versionLegacy};
    for (int version : candidates) {
        if (version <= clip.defaultVersion && version >= clip.minimumVersion &&
            honours(ruleOf(version), request)) {
            return version;
        }
    }
    return clip.defaultVersion;
}

// The clip's own value stands in as the version takes any value: renamed
// first (version 1 shows a clip's REDWideGamutRGB as CameraRGB).
std::int32_t applied(const SettingRule& rule, std::int32_t value, std::int32_t clipsOwn)
{
    value = rule.renamed(value);
    if (rule.knows(value)) {
        return value;
    }
    clipsOwn = rule.renamed(clipsOwn);
    return rule.knows(clipsOwn) ? clipsOwn : rule.lastResort;
}

} // namespace

ClipColor checkedClipColor(ClipColor clip)
{
    if (clip.defaultVersion < 1 || clip.defaultVersion > versionBroadcast) {
        clip.defaultVersion = versionLegacy;
    }
    clip.minimumVersion = std::clamp(clip.minimumVersion, 1, clip.defaultVersion);
    return clip;
}

AppliedColor appliedColor(const ColorRequest& request, const ClipColor& clip)
{
    const int version = decodeVersion(request, clip);
    const VersionRule& rule = ruleOf(version);
    // Only Legacy applies a colour space nobody chose: the reader's own.
    const bool ownSpace = request.colorSpaceChosen || version <= versionLegacy;
    AppliedColor result;
    result.version = version;
    result.gammaCurve = applied(rule.gamma, request.gammaCurve, clip.gammaCurve);
    result.colorSpace = ownSpace ? applied(rule.colorSpace, request.colorSpace, clip.colorSpace)
                                 : applied(rule.colorSpace, clip.colorSpace, clip.colorSpace);
    result.gammaReplaced =
        gammaCounts(request.pixelType) && result.gammaCurve != request.gammaCurve;
    result.colorSpaceReplaced = colorSpaceCounts(request.pixelType) && request.colorSpaceChosen &&
                                result.colorSpace != request.colorSpace;
    result.integerOutput = gammaCounts(request.pixelType);
    result.displayReferred = result.integerOutput && contains(displayCurves, result.gammaCurve);
    return result;
}

const char* colorVersionName(int version)
{
    return ruleOf(version).name;
}

std::string replacedColorNotice(const std::string& path, const ColorRequest& request,
                                const AppliedColor& applied)
{
    std::string line =
        std::string("DozudI3Z: ") + path + " decodes in " + colorVersionName(applied.version) + ":";
    const char* separator = " ";
    if (applied.gammaReplaced) {
        line += separator + gammaCurveName(request.gammaCurve, request.pixelType) +
                " is applied as " + gammaCurveName(applied.gammaCurve, request.pixelType);
        separator = ", ";
    }
    if (applied.colorSpaceReplaced) {
        line += separator + colorSpaceName(request.colorSpace, request.pixelType) +
                " is applied as " + colorSpaceName(applied.colorSpace, request.pixelType);
    }
    return line;
}

} // namespace ZanMovie
