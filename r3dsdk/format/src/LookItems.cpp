/*
 * Writes floats as text and reads three of them back, for values kept as strings. The text is the
 * shortest that parses to the same float, so finite triplets survive the round trip exactly.
 */
#include "r3dformat/LookItems.h"

#include <charconv>
#include <cmath>

namespace r3dformat {

std::string numberText(float value)
{
    char digits[32];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::string tripletText(const std::array<float, 3>& values)
{
    return numberText(values[0]) + ' ' + numberText(values[1]) + ' ' + numberText(values[2]);
}

std::optional<std::array<float, 3>> tripletOf(const std::string& text)
{
    std::array<float, 3> values{};
    const char* p = text.data();
    const char* end = p + text.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Without this, "1-2 3" would read as three numbers, since parsing stops at the minus
        // sign.
        if (i > 0 && (p == end || *p != ' ')) {
            return std::nullopt; // numbers stand apart
        }
        while (p < end && *p == ' ') {
            ++p;
        }
        const auto result = std::from_chars(p, end, values[i]);
        // from_chars accepts "inf" and "nan", hence the finite check.
        if (result.ec != std::errc() || !std::isfinite(values[i])) {
            return std::nullopt;
        }
        p = result.ptr;
    }
    while (p < end && *p == ' ') {
        ++p;
    }
    // Anything but spaces after the third number, such as a fourth, refuses the whole text.
    return p == end ? std::optional(values) : std::nullopt;
}

} // namespace r3dformat
