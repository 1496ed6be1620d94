/*
 * Rounds floats by a trip through decimal text, and dumps JSON on one line.
 */
#include "Json.h"

#include <charconv>

namespace zanread {

double floatAsDouble(float value)
{
    char text[64];
    // Given no precision, to_chars writes the fewest digits that read back as the same float: 0.1f
    // gives "0.1".
    const auto written = std::to_chars(text, text + sizeof text, value);
    double result = value;
    std::from_chars(text, written.ptr, result);
    return result;
}

std::string jsonText(const Json& json)
{
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace zanread
