// Frame ranges as the user writes them: "A-B" (both included) or "A".
#pragma once

#include <string_view>
#include <vector>

namespace zanread {

struct FrameRange
{
    int first = 0;
    int last = 0;

    int count() const { return last - first + 1; }
    bool contains(int frame) const { return frame >= first && frame <= last; }
};

// Throws UsageError for anything but one or two non-negative decimal numbers
// with the first not above the second.
FrameRange parseFrameRange(std::string_view text);

// Parses a whole decimal integer (an optional sign, then digits, nothing
// else); throws UsageError naming what for otherwise.
int parseInteger(std::string_view text, std::string_view what);

// count frames spread evenly over range, its first and last frame included;
// every frame of the range when it holds no more than count.
std::vector<int> evenlySpacedFrames(const FrameRange& range, int count);

} // namespace zanread
