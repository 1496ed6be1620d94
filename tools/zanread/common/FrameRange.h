// Frames as the user writes them, in oiiotool's forms: "A", "A-B" (both
// included), "A-BxS" (every S-th from A), "A-" (A to the clip's last
// frame), and lists of these joined by commas.
#pragma once

#include <optional>
#include <string>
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

struct FrameSpecPart
{
    int first = 0;
    std::optional<int> last; // none: to the clip's last frame
    int step = 1;
};

struct FrameSpec
{
    std::string text; // as written
    std::vector<FrameSpecPart> parts;
};

// Throws UsageError for anything but the forms above: non-negative decimal
// numbers, a range's first frame not above its last, a step of at least 1.
FrameSpec parseFrameSpec(std::string_view text);

// The frames the parsed list names in a clip of frames clip, in the order
// written, each once. Throws UsageError naming clipName when an item of the
// list reaches outside the clip: "frames 20-30 are not all in a.r3d, whose
// frames are 1-24".
std::vector<int> framesOf(const FrameSpec& spec, const FrameRange& clip,
                          const std::string& clipName);

// The message for a frame outside a clip: "frame 30 is not in a.r3d, whose
// frames are 1-24".
std::string frameOutsideMessage(const std::string& asked, bool several, const FrameRange& clip,
                                const std::string& clipName);

// Slice `index` (from 0) of `count` contiguous slices of a frame range, for
// farms that run one command per slice.
struct Shard
{
    int index = 0;
    int count = 1;
};

// "I/N" with 0 <= I < N; throws UsageError otherwise.
// Slice I of N of a list of frames, as shardOf slices their offsets.
std::vector<int> framesInShard(const std::vector<int>& frames, const Shard& shard);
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
// The same over a list of frames, by their places in it.
std::vector<int> pickEvenlySpaced(const std::vector<int>& frames, int count);

} // namespace zanread
