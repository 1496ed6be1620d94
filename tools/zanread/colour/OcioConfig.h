// What the colour transforms share of OpenColorIO: its built-ins, a studio
// config's names, roles and spaces, and processors to apply.
#pragma once

#include <OpenColorIO/OpenColorIO.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zanread {

OCIO_NAMESPACE::TransformRcPtr builtinTransform(const char* style);
OCIO_NAMESPACE::TransformRcPtr colourSpaceTransform(const std::string& from, const std::string& to);
OCIO_NAMESPACE::ConstCPUProcessorRcPtr
cpuProcessor(const OCIO_NAMESPACE::ConstConfigRcPtr& config,
             const OCIO_NAMESPACE::ConstTransformRcPtr& transform);
// Interleaved RGB floats, in place.
void applyProcessor(const OCIO_NAMESPACE::ConstCPUProcessorRcPtr& processor, float* rgb,
                    std::size_t pixels);

// The names of the config's colour spaces.
std::vector<std::string> spaceNames(const OCIO_NAMESPACE::ConstConfigRcPtr& config);

// name, which must be one of names: otherwise a UsageError that lists them
// ("unknown view 'Video' of display 'Grading'; the views are 'Film'"); what
// says what it names and where where it was looked for.
void checkName(const std::string& name, const std::vector<std::string>& names,
               const std::string& what, const std::string& where = "");
// 'a', 'b' (or "none"), for messages.
std::string quotedNames(const std::vector<std::string>& names);

// A space of the config by a role, or by one of its own names; empty for
// none.
std::string spaceForRole(const OCIO_NAMESPACE::ConstConfigRcPtr& config, const char* role,
                         const char* fallbackName = nullptr);

// The config's ACES2065-1, into which a frame's own description brings it:
// the space of its aces_interchange role, or one of that name. Throws
// UsageError naming configPath when it has neither.
std::string acesInterchangeSpace(const OCIO_NAMESPACE::ConstConfigRcPtr& config,
                                 const std::string& configPath);

} // namespace zanread
