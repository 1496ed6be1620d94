/*
 * Splits an output pattern once, in the constructor, into the text before the frame number, the
 * text after it and a minimum width; pathFor then joins these around the digits.
 */
#include "OutputPattern.h"

#include "UsageError.h"

#include <cctype>

namespace zanread {

OutputPattern::OutputPattern(const std::string& pattern) : m_text(pattern)
{
    int placeholders = 0;
    // Literal text goes to the prefix until a placeholder redirects it to the suffix.
    std::string* out = &m_prefix;
    const auto bad = [&](const std::string& why) {
        throw UsageError("output pattern '" + pattern + "' " + why +
                         " (write one frame number as %04d, %d or ####)");
    };

    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '#') {
            std::size_t run = pattern.find_first_not_of('#', i);
            if (run == std::string::npos) {
                run = pattern.size();
            }
            // The length of the run is the width: "shot.####.exr" gives 4.
            m_width = static_cast<int>(run - i);
            ++placeholders;
            out = &m_suffix;
            i = run;
        } else if (c == '%') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
                *out += '%';
                i += 2;
                continue;
            }
            std::size_t j = i + 1;
            int width = 0;
            // The zero is optional and changes nothing: "%4d" and "%04d" both pad with zeros.
            if (j < pattern.size() && pattern[j] == '0') {
                ++j;
            }
            while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) {
                width = width * 10 + (pattern[j] - '0');
                // Checked at each digit, so a long digit string is refused before width can
                // overflow.
                if (width > 32) {
                    bad("asks for too wide a frame number");
                }
                ++j;
            }
            if (j >= pattern.size() || pattern[j] != 'd') {
                bad("has a '%' that is not a frame number");
            }
            m_width = width;
            ++placeholders;
            out = &m_suffix;
            i = j + 1;
        } else {
            *out += c;
            ++i;
        }
    }
    if (placeholders == 0) {
        bad("has no frame number");
    }
    if (placeholders > 1) {
        bad("has more than one frame number");
    }
}

std::string OutputPattern::pathFor(int frame) const
{
    std::string digits = std::to_string(frame < 0 ? -frame : frame);
    if (static_cast<int>(digits.size()) < m_width) {
        digits.insert(0, static_cast<std::size_t>(m_width) - digits.size(), '0');
    }
    // The sign is added after padding and does not count towards the width: frame -5 at width 4
    // becomes "-0005".
    if (frame < 0) {
        digits.insert(0, 1, '-');
    }
    return m_prefix + digits + m_suffix;
}

} // namespace zanread
