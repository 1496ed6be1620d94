// Which colour version a frame is decoded in, and the gamma curve and colour
// space the SDK then applies, so that every frame is labelled with what was
// applied and never with a choice the SDK ignored.
//
// Clips recorded in IPP2 decode in IPP2 unless a Legacy-only curve or colour
// space was chosen and the clip still accepts Legacy: then in Legacy, which
// honours it. A choice that cannot be honoured gives the clip's own value.
// In IPP2 and Broadcast a colour space that was not chosen is the clip's
// own; in Legacy it is the reader's (its fallback, or the DRAGON rule's).
//
// The SDK's colour-version API arrived over several releases; what a release
// lacks is found from its types at compile time, so the same sources build
// against each: without ImageProcessingSettings::Version every clip decodes
// in Legacy, without Clip::DefaultColorVersion the clip item
// "clip_default_color_version" says it, and without
// Clip::MinimumColorVersion every version is taken to be accepted.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace ZanMovie {

// The frame attribute naming the colour version a frame was decoded in.
extern const char colorVersionAttribute[];

// What the clip says of its colour: its default and lowest colour versions
// (SDK numbers: 1, 2 Legacy, 3 IPP2, 4 Broadcast) and the gamma curve and
// colour space of its own default settings.
struct ClipColor
{
    int defaultVersion = 2;
    int minimumVersion = 1;
    std::int32_t gammaCurve = 0;
    std::int32_t colorSpace = 0;
};

// The reader's settings that decide the colour of a decode.
struct ColorRequest
{
    std::uint32_t pixelType;
    std::int32_t gammaCurve;
    std::int32_t colorSpace;
    bool colorSpaceChosen;
};

// What a decode passes the SDK and the SDK applies.
struct AppliedColor
{
    int version;
    std::int32_t gammaCurve;
    std::int32_t colorSpace;
    bool gammaReplaced;      // a curve that counts for the pixel type was not applied as chosen
    bool colorSpaceReplaced; // likewise a chosen colour space
    // Integer samples on a display curve: the output the tone map and the
    // highlight roll-off act on (linear half floats and log curves have no
    // display to render for).
    bool displayReferred;
    // Integer samples, on any curve: the output the creative stage acts on
    // (half floats are scene-linear).
    bool integerOutput;
};

AppliedColor appliedColor(const ColorRequest& request, const ClipColor& clip);

// "Legacy", "IPP2" or "Broadcast".
const char* colorVersionName(int version);

// The one line a reader prints on its first decode whose curve or colour
// space is not the one chosen.
std::string replacedColorNotice(const std::string& path, const ColorRequest& request,
                                const AppliedColor& applied);

// ---------------------------------------------------------------------------
// The SDK's colour-version API, where the SDK has it.

template <class T, class = void> struct SettingsHaveVersion : std::false_type
{
};
template <class T>
struct SettingsHaveVersion<T, std::void_t<decltype(std::declval<T&>().Version)>> : std::true_type
{
};

template <class T, class = void> struct ClipHasDefaultColorVersion : std::false_type
{
};
template <class T>
struct ClipHasDefaultColorVersion<
    T, std::void_t<decltype(std::declval<const T&>().DefaultColorVersion())>> : std::true_type
{
};

template <class T, class = void> struct ClipHasMinimumColorVersion : std::false_type
{
};
template <class T>
struct ClipHasMinimumColorVersion<
    T, std::void_t<decltype(std::declval<const T&>().MinimumColorVersion())>> : std::true_type
{
};

// Keeps a clip's answers within the versions this module knows: a default of
// 1 to 4, a minimum of 1 to the default.
ClipColor checkedClipColor(ClipColor clip);

// The clip's colour, from the clip and its default settings.
template <class Clip, class Settings>
ClipColor clipColorOf(const Clip& clip, const Settings& defaults)
{
    ClipColor color;
    color.gammaCurve = static_cast<std::int32_t>(defaults.GammaCurve);
    color.colorSpace = static_cast<std::int32_t>(defaults.ColorSpace);
    if constexpr (SettingsHaveVersion<Settings>::value) {
        if constexpr (ClipHasDefaultColorVersion<Clip>::value) {
            color.defaultVersion = static_cast<int>(clip.DefaultColorVersion());
        } else {
            color.defaultVersion =
                static_cast<int>(clip.MetadataItemAsInt("clip_default_color_version"));
        }
        if constexpr (ClipHasMinimumColorVersion<Clip>::value) {
            color.minimumVersion = static_cast<int>(clip.MinimumColorVersion());
        }
    }
    return checkedClipColor(color);
}

// Sets the colour version a decode runs in, where the settings have one.
template <class Settings> void setColorVersion(Settings& settings, int version)
{
    if constexpr (SettingsHaveVersion<Settings>::value) {
        settings.Version = static_cast<decltype(settings.Version)>(version);
    } else {
        (void)settings;
        (void)version;
    }
}

} // namespace ZanMovie
