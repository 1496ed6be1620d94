/*
 * Builds OpenColorIO transforms, compiles them into CPU processors and resolves the names in a
 * config, turning an unknown name into a UsageError. A transform made here holds only settings
 * until cpuProcessor resolves it against a config; applyProcessor then runs the result over packed
 * RGB floats. Role lookups go through spaceForRole, which reports a miss as an empty string and
 * leaves it to callers such as acesInterchangeSpace to make that an error.
 */
#include "OcioConfig.h"

#include "UsageError.h"

#include <algorithm>

namespace zanread {

namespace OCIO = OCIO_NAMESPACE;

OCIO::TransformRcPtr builtinTransform(const char* style)
{
    auto transform = OCIO::BuiltinTransform::Create();
    transform->setStyle(style);
    return transform;
}

OCIO::TransformRcPtr colourSpaceTransform(const std::string& from, const std::string& to)
{
    auto transform = OCIO::ColorSpaceTransform::Create();
    transform->setSrc(from.c_str());
    transform->setDst(to.c_str());
    return transform;
}

OCIO::ConstCPUProcessorRcPtr cpuProcessor(const OCIO::ConstConfigRcPtr& config,
                                          const OCIO::ConstTransformRcPtr& transform)
{
    return config->getProcessor(transform)->getDefaultCPUProcessor();
}

void applyProcessor(const OCIO::ConstCPUProcessorRcPtr& processor, float* rgb, std::size_t pixels)
{
    if (pixels == 0) {
        return;
    }
    // The whole run is described as a single row of three channels, so 1920 pixels read and
    // overwrite 5760 floats.
    OCIO::PackedImageDesc image(rgb, static_cast<long>(pixels), 1, 3);
    processor->apply(image);
}

std::vector<std::string> spaceNames(const OCIO::ConstConfigRcPtr& config)
{
    std::vector<std::string> names;
    for (int i = 0; i < config->getNumColorSpaces(); ++i) {
        names.emplace_back(config->getColorSpaceNameByIndex(i));
    }
    return names;
}

std::string quotedNames(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        // The text so far picks the separator: 'a' comes first without a comma, then 'b' joins it
        // as 'a', 'b'. Only an empty list leaves the text empty.
        text += (text.empty() ? "'" : ", '") + name + "'";
    }
    return text.empty() ? "none" : text;
}

void checkName(const std::string& name, const std::vector<std::string>& names,
               const std::string& what, const std::string& where)
{
    // The comparison is exact, including case, so 'acescg' does not pass for 'ACEScg'.
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        throw UsageError("unknown " + what + " '" + name + "'" + where + "; the " + what +
                         "s are " + quotedNames(names));
    }
}

std::string spaceForRole(const OCIO::ConstConfigRcPtr& config, const char* role,
                         const char* fallbackName)
{
    // getColorSpace takes space names as well as roles, so hasRole first makes sure that the word
    // really is a role. A role whose space cannot be found falls through to fallbackName.
    if (config->hasRole(role)) {
        if (auto space = config->getColorSpace(role)) {
            return space->getName();
        }
    }
    if (fallbackName != nullptr) {
        if (auto space = config->getColorSpace(fallbackName)) {
            return space->getName();
        }
    }
    return {};
}

std::string acesInterchangeSpace(const OCIO::ConstConfigRcPtr& config,
                                 const std::string& configPath)
{
    const std::string aces = spaceForRole(config, OCIO::ROLE_INTERCHANGE_SCENE, "ACES2065-1");
    if (aces.empty()) {
        throw UsageError("the OpenColorIO config " + configPath +
                         " has no aces_interchange role nor a space ACES2065-1 to bring "
                         "the frames into: name their space with --colorspace (the "
                         "config's spaces are " +
                         quotedNames(spaceNames(config)) + ")");
    }
    return aces;
}

} // namespace zanread
