// The JSON zanread writes: objects keep their members in the order made,
// and floats read as their shortest decimal text.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zanread {

using Json = nlohmann::ordered_json;

// A float as the double nearest its shortest decimal text, so that 23.976f
// reads 23.976 and not 23.9759998...
double floatAsDouble(float value);

// JSON text that is always valid: invalid UTF-8 in a metadata text becomes
// U+FFFD.
std::string jsonText(const Json& json);

} // namespace zanread
