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

// Slice `index` (from 0) of `count` contiguous slices of a frame range, for
// farms that run one command per slice.
struct Shard
{
    int index = 0;
    int count = 1;
};

// "I/N" with 0 <= I < N; throws UsageError otherwise.
Shard parseShard(std::string_view text);

// The frames of range in shard: slice I covers the offsets from
// floor(I * C / N) up to floor((I + 1) * C / N) of the C frames, so the
// slices differ by one frame at most and together hold every frame once.
// A slice may be empty (more slices than frames): count() is 0 then.
FrameRange shardOf(const FrameRange& range, const Shard& shard);

// Parses a whole decimal integer (an optional sign, then digits, nothing
// else); throws UsageError naming what for otherwise.
int parseInteger(std::string_view text, std::string_view what);

// count frames spread evenly over range, its first and last frame included;
// every frame of the range when it holds no more than count.
std::vector<int> evenlySpacedFrames(const FrameRange& range, int count);

} // namespace zanread
