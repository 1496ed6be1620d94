#include "Development.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace ZanMovie {

namespace {

using FromText = double (*)(const std::string&);
using ToText = std::string (*)(double);

struct DevelopmentRule
{
    DecodeSetting setting;
    FromText fromText;
    ToText toText;
    // The colour versions that apply it (SDK numbers: 1, 2 Legacy, 3 IPP2,
    // 4 Broadcast). Broadcast applies only the white balance, ISO and
    // exposure; the exposure adjust and the output choices are IPP2's.
    std::initializer_list<int> versions;
    // Only on integer samples on a display curve, as the SDK's output
    // rendering; a linear or log output is left as the scene was.
    bool displayOnly;
};

// Each setting's text in the vocabulary's terms, held as a double: the
// ISO, the decimals and the tone map and roll-off numbers are all exact in it.
double readIso(const std::string& text)
{
    return isoFromText(text);
}
std::string writeIso(double value)
{
    return isoText(static_cast<std::uint32_t>(value));
}
double readDecimal(const std::string& text)
{
    return decimalFromText(text);
}
std::string writeDecimal(double value)
{
    return decimalText(static_cast<float>(value));
}
double readToneMap(const std::string& text)
{
    return toneMapFromName(text);
}
std::string writeToneMap(double value)
{
    return toneMapName(static_cast<std::int32_t>(value));
}
double readRollOff(const std::string& text)
{
    return rollOffFromName(text);
}
std::string writeRollOff(double value)
{
    return rollOffName(static_cast<std::int32_t>(value));
}

const DevelopmentRule rules[] = {
    {DecodeSetting::Iso, readIso, writeIso, {1, 2, 3, 4}, false},
    {DecodeSetting::Kelvin, readDecimal, writeDecimal, {1, 2, 3, 4}, false},
    {DecodeSetting::Tint, readDecimal, writeDecimal, {1, 2, 3, 4}, false},
    {DecodeSetting::ExposureAdjust, readDecimal, writeDecimal, {3, 4}, false},
    {DecodeSetting::OutputToneMap, readToneMap, writeToneMap, {3}, true},
    {DecodeSetting::HighlightRollOff, readRollOff, writeRollOff, {3}, true},
};

static_assert(std::size(rules) == 6);

const DevelopmentRule* ruleOf(DecodeSetting setting)
{
    for (const DevelopmentRule& rule : rules) {
        if (rule.setting == setting) {
            return &rule;
        }
    }
    return nullptr;
}

} // namespace

bool Development::isDevelopment(DecodeSetting setting)
{
    return ruleOf(setting) != nullptr;
}

std::size_t Development::slot(DecodeSetting setting)
{
    return static_cast<std::size_t>(ruleOf(setting) - rules);
}

void Development::set(DecodeSetting setting, const std::string& text)
{
    const DevelopmentRule* rule = ruleOf(setting);
    if (!rule) {
        return;
    }
    std::optional<double>& value = m_values[slot(setting)];
    if (text.empty()) {
        value.reset();
    } else {
        value = rule->fromText(text);
    }
}

std::string Development::text(DecodeSetting setting) const
{
    const DevelopmentRule* rule = ruleOf(setting);
    if (!rule || !m_values[slot(setting)]) {
        return std::string();
    }
    return rule->toText(*m_values[slot(setting)]);
}

bool Development::versionApplies(DecodeSetting setting, int version)
{
    const DevelopmentRule* rule = ruleOf(setting);
    return rule &&
           std::find(rule->versions.begin(), rule->versions.end(), version) != rule->versions.end();
}

bool Development::appliedIn(DecodeSetting setting, int version, bool displayReferred)
{
    return versionApplies(setting, version) && (displayReferred || !ruleOf(setting)->displayOnly);
}

std::string ignoredDevelopmentNotice(const std::string& path, const char* versionName,
                                     const std::string& outputName,
                                     const std::string& ignoredKeys, bool several)
{
    return std::string("DozudI3Z: ") + path + " decodes in " + versionName +
           (outputName.empty() ? "" : " to " + outputName) + ": " + ignoredKeys +
           (several ? " are ignored" : " is ignored");
}

} // namespace ZanMovie
