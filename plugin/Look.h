// The look the camera recorded for IPP2's creative stage (an ASC CDL and a
// creative 3D LUT, which the SDK's default settings hold) and the reader's
// setting "Look": "AsShot" applies it as the default settings have it,
// "None" turns both off. A decode applies the creative stage only in IPP2
// on an integer pixel type: Legacy and Broadcast have none, and the half
// floats are scene-linear.
//
// Frames are labelled with what was applied when the clip records a look
// or the reader's "Look" was set: "RED/Decode/Look", and where a part of
// the look was applied "RED/Decode/CDL" (its ten numbers) and
// "RED/Decode/CreativeLUT" (the LUT's file name). A clip without a look,
// read with "Look" not set, gets none of these.
//
// Not every SDK release has the creative stage's fields; without them
// nothing is applied.
#pragma once

#include "DecodeSettings.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace ZanMovie {

extern const char lookCdlAttribute[];
extern const char lookLutAttribute[];

// What the clip's default settings and items say of its look.
struct RecordedLook
{
    std::string cdl;     // the CDL's ten numbers, empty when it has none (or the identity)
    bool cdlOn = false;  // on by default
    std::string lutName; // the LUT the clip names, empty for none
    bool lutLoaded = false;
    bool lutOn = false; // on by default

    bool any() const { return !cdl.empty() || !lutName.empty(); }
};

// What a decode applies of the look.
struct AppliedLook
{
    bool asShot = false; // the creative stage ran as the default settings hold it
    bool cdl = false;
    bool lut = false;
};

// Whether a decode in this colour version to this output runs the creative
// stage (given an SDK that has it).
bool creativeStageRuns(int version, bool integerOutput);

// What a decode applies of the recorded look; stageRuns: its creative stage runs.
AppliedLook appliedLook(const RecordedLook& recorded, std::int32_t look, bool stageRuns);

// "S S S O O O P P P SAT": slope, offset and power of red, green and blue,
// then saturation, each as the decimal settings are written.
std::string cdlText(const float (&numbers)[10]);

// The one line for a decode whose LUT the clip names but the SDK did not
// load: "DozudI3Z: PATH records the creative LUT NAME, which the SDK could
// not load: it is not applied".
std::string unloadedLutNotice(const std::string& path, const std::string& lutName);

// ---------------------------------------------------------------------------
// The SDK's creative-stage fields, where its settings have them.

template <class T, class = void> struct SettingsHaveLook : std::false_type
{
};
template <class T>
struct SettingsHaveLook<
    T,
    std::void_t<decltype(std::declval<T&>().CdlEnabled), decltype(std::declval<T&>().CdlRed.Slope),
                decltype(std::declval<T&>().CdlSaturation), decltype(std::declval<T&>().Lut3D),
                decltype(std::declval<T&>().Lut3DEnabled)>> : std::true_type
{
};

// The look of the clip's default settings; lutName is what the clip's item
// "3d_lut" names.
template <class Settings>
RecordedLook recordedLookOf(const Settings& defaults, const std::string& lutName)
{
    RecordedLook recorded;
    if constexpr (SettingsHaveLook<Settings>::value) {
        const float numbers[10] = {defaults.CdlRed.Slope,    defaults.CdlGreen.Slope,
                                   defaults.CdlBlue.Slope,   defaults.CdlRed.Offset,
                                   defaults.CdlGreen.Offset, defaults.CdlBlue.Offset,
                                   defaults.CdlRed.Power,    defaults.CdlGreen.Power,
                                   defaults.CdlBlue.Power,   defaults.CdlSaturation};
        static const float identity[10] = {1, 1, 1, 0, 0, 0, 1, 1, 1, 1};
        bool changes = false;
        for (int i = 0; i < 10; ++i) {
            changes = changes || numbers[i] != identity[i];
        }
        if (changes) {
            recorded.cdl = cdlText(numbers);
        }
        recorded.cdlOn = defaults.CdlEnabled;
        recorded.lutName = lutName;
        recorded.lutLoaded = defaults.Lut3D != nullptr;
        recorded.lutOn = defaults.Lut3DEnabled;
    } else {
        (void)defaults;
        (void)lutName;
    }
    return recorded;
}

// Writes the look fields of target: the clip's own for "AsShot", both off
// for "None".
template <class Settings>
void applyLook(Settings& target, const Settings& clipDefaults, std::int32_t look)
{
    if constexpr (SettingsHaveLook<Settings>::value) {
        const bool asShot = look != lookNone;
        target.CdlEnabled = asShot && clipDefaults.CdlEnabled;
        target.Lut3DEnabled = asShot && clipDefaults.Lut3DEnabled;
    } else {
        (void)target;
        (void)clipDefaults;
        (void)look;
    }
}

} // namespace ZanMovie
