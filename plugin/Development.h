// The RAW development a reader is given: ISO, white balance, exposure and
// IPP2's output tone map and highlight roll-off. Each is either given or
// left to the clip, whose own value (from its default settings) then
// decodes: the clip as shot. A given one is written into the SDK's settings
// on every decode, and the frame is labelled with it when the decode's
// colour version applies it; one the version ignores is not labelled, and
// the first decode it affects says so in one line.
//
// Not every SDK release has every field: ExposureAdjust, OutputToneMap and
// HighlightRollOff came with IPP2. What the SDK's settings lack is found at
// compile time, and a setting without its field is never applied.
#pragma once

#include "DecodeSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace ZanMovie {

class Development
{
  public:
    static bool isDevelopment(DecodeSetting setting);

    // The empty text leaves the setting to the clip again; any other is read
    // as the vocabulary reads it (unrecognised names give RED's defaults).
    void set(DecodeSetting setting, const std::string& text);
    // The reported value of a given setting, the empty text otherwise.
    std::string text(DecodeSetting setting) const;

    // The given value as the SDK takes it, or none.
    std::optional<double> given(DecodeSetting setting) const { return m_values[slot(setting)]; }

    // Whether a decode in colour version applies the setting, to any output.
    static bool versionApplies(DecodeSetting setting, int version);
    // Whether a decode in colour version applies it to this output: the
    // tone map and roll-off act only on a display-referred one.
    static bool appliedIn(DecodeSetting setting, int version, bool displayReferred);

  private:
    static std::size_t slot(DecodeSetting setting);

    std::array<std::optional<double>, 6> m_values;
};

// The one line for a decode that ignores given settings: "DozudI3Z: PATH
// decodes in Legacy: ExposureAdjust is ignored" when its colour version
// ignores them, "DozudI3Z: PATH decodes in IPP2 to ImageGammaLog3G10:
// OutputToneMap is ignored" when its output does (outputName not empty).
std::string ignoredDevelopmentNotice(const std::string& path, const char* versionName,
                                     const std::string& outputName,
                                     const std::string& ignoredKeys, bool several);

// ---------------------------------------------------------------------------
// The SDK's development fields, where its settings have them.

template <class T, class = void> struct SettingsHaveExposureAdjust : std::false_type
{
};
template <class T>
struct SettingsHaveExposureAdjust<T, std::void_t<decltype(std::declval<T&>().ExposureAdjust)>>
    : std::true_type
{
};

template <class T, class = void> struct SettingsHaveOutputToneMap : std::false_type
{
};
template <class T>
struct SettingsHaveOutputToneMap<T, std::void_t<decltype(std::declval<T&>().OutputToneMap)>>
    : std::true_type
{
};

template <class T, class = void> struct SettingsHaveHighlightRollOff : std::false_type
{
};
template <class T>
struct SettingsHaveHighlightRollOff<T, std::void_t<decltype(std::declval<T&>().HighlightRollOff)>>
    : std::true_type
{
};

// Whether Settings has the SDK field the setting is written to.
template <class Settings> bool settingsHaveField(DecodeSetting setting)
{
    switch (setting) {
    case DecodeSetting::ExposureAdjust:
        return SettingsHaveExposureAdjust<Settings>::value;
    case DecodeSetting::OutputToneMap:
        return SettingsHaveOutputToneMap<Settings>::value;
    case DecodeSetting::HighlightRollOff:
        return SettingsHaveHighlightRollOff<Settings>::value;
    default:
        return true;
    }
}

namespace detail {

template <class Field> void assign(Field& field, const std::optional<double>& given, Field own)
{
    field = given ? static_cast<Field>(*given) : own;
}

// Enumerations are given as their numbers.
template <class Field>
void assignNumber(Field& field, const std::optional<double>& given, Field own)
{
    field = given ? static_cast<Field>(static_cast<int>(*given)) : own;
}

} // namespace detail

// Writes each development field of target: the given value, or the clip's
// own from clipDefaults.
template <class Settings>
void applyDevelopment(Settings& target, const Settings& clipDefaults,
                      const Development& development)
{
    detail::assign(target.ISO, development.given(DecodeSetting::Iso), clipDefaults.ISO);
    detail::assign(target.Kelvin, development.given(DecodeSetting::Kelvin), clipDefaults.Kelvin);
    detail::assign(target.Tint, development.given(DecodeSetting::Tint), clipDefaults.Tint);
    if constexpr (SettingsHaveExposureAdjust<Settings>::value) {
        detail::assign(target.ExposureAdjust, development.given(DecodeSetting::ExposureAdjust),
                       clipDefaults.ExposureAdjust);
    }
    if constexpr (SettingsHaveOutputToneMap<Settings>::value) {
        detail::assignNumber(target.OutputToneMap, development.given(DecodeSetting::OutputToneMap),
                             clipDefaults.OutputToneMap);
    }
    if constexpr (SettingsHaveHighlightRollOff<Settings>::value) {
        detail::assignNumber(target.HighlightRollOff,
                             development.given(DecodeSetting::HighlightRollOff),
                             clipDefaults.HighlightRollOff);
    }
}

} // namespace ZanMovie
