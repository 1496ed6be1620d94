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
};

const DevelopmentRule rules[] = {
    {DecodeSetting::Iso, [](const std::string& t) { return double(isoFromText(t)); },
     [](double v) { return isoText(static_cast<std::uint32_t>(v)); }, {1, 2, 3, 4}},
    {DecodeSetting::Kelvin, [](const std::string& t) { return double(decimalFromText(t)); },
     [](double v) { return decimalText(static_cast<float>(v)); }, {1, 2, 3, 4}},
    {DecodeSetting::Tint, [](const std::string& t) { return double(decimalFromText(t)); },
     [](double v) { return decimalText(static_cast<float>(v)); }, {1, 2, 3, 4}},
    {DecodeSetting::ExposureAdjust, [](const std::string& t) { return double(decimalFromText(t)); },
     [](double v) { return decimalText(static_cast<float>(v)); }, {3, 4}},
    {DecodeSetting::OutputToneMap, [](const std::string& t) { return double(toneMapFromName(t)); },
     [](double v) { return toneMapName(static_cast<std::int32_t>(v)); }, {3}},
    {DecodeSetting::HighlightRollOff,
     [](const std::string& t) { return double(rollOffFromName(t)); },
     [](double v) { return rollOffName(static_cast<std::int32_t>(v)); }, {3}},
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

bool Development::appliedIn(DecodeSetting setting, int version)
{
    const DevelopmentRule* rule = ruleOf(setting);
    return rule && std::find(rule->versions.begin(), rule->versions.end(), version) !=
                       rule->versions.end();
}

std::string ignoredDevelopmentNotice(const std::string& path, const char* versionName,
                                     const std::string& ignoredKeys, bool several)
{
    return std::string("DozudI3Z: ") + path + " decodes in " + versionName + ": " + ignoredKeys +
           (several ? " are ignored" : " is ignored");
}

} // namespace ZanMovie
