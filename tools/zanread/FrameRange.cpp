/*
 * Turns command-line text into numbers, frame ranges and shards, and picks frames out of a range
 * as a contiguous slice or an even spread. The parsers are strict: the whole text must be used up,
 * and anything else ends in a UsageError quoting it. The selection functions work with offsets
 * from the range's first frame, computed in long long so that the products do not overflow an int.
 */
#include "FrameRange.h"

#include "UsageError.h"

#include <charconv>
#include <string>

namespace zanread {

int parseInteger(std::string_view text, std::string_view what)
{
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1); // from_chars takes a minus sign but no plus sign
    }
    int value = 0;
    const char* end = digits.data() + digits.size();
    auto [stop, error] = std::from_chars(digits.data(), end, value);
    // from_chars stops at the first character it cannot use, so "12x" leaves stop short of end. A
    // number too large for an int comes back as an error.
    if (digits.empty() || error != std::errc() || stop != end) {
        throw UsageError(std::string(what) + " must be a whole number, not '" + std::string(text) +
                         "'");
    }
    return value;
}

FrameRange parseFrameRange(std::string_view text)
{
    const auto fail = [&]() -> FrameRange {
        throw UsageError("bad frame range '" + std::string(text) + "' (expected A-B or A)");
    };
    const auto number = [&](std::string_view part) {
        // from_chars would accept a minus sign, so the first character must be a digit. This
        // refuses "1--5" as well as the empty half of "5-".
        if (part.empty() || part.front() < '0' || part.front() > '9') {
            fail();
        }
        int value = 0;
        const char* end = part.data() + part.size();
        auto [stop, error] = std::from_chars(part.data(), end, value);
        if (error != std::errc() || stop != end) {
            fail();
        }
        return value;
    };

    // The first dash splits the text, so "-5" has an empty first half and is refused.
    const std::size_t dash = text.find('-');
    FrameRange range;
    if (dash == std::string_view::npos) {
        range.first = range.last = number(text);
    } else {
        range.first = number(text.substr(0, dash));
        range.last = number(text.substr(dash + 1));
    }
    if (range.first > range.last) {
        fail();
    }
    return range;
}

Shard parseShard(std::string_view text)
{
    const auto fail = [&]() -> Shard {
        throw UsageError("bad shard '" + std::string(text) +
                         "' (expected I/N, slice I of N counted from 0)");
    };
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        fail();
    }
    const auto number = [&](std::string_view part) {
        int value = 0;
        const char* end = part.data() + part.size();
        auto [stop, error] = std::from_chars(part.data(), end, value);
        if (part.empty() || part.front() < '0' || part.front() > '9' || error != std::errc() ||
            stop != end) {
            fail();
        }
        return value;
    };
    const Shard shard{number(text.substr(0, slash)), number(text.substr(slash + 1))};
    // number has already ruled out negatives. A count of at least 1 is what lets shardOf divide by
    // it.
    if (shard.count < 1 || shard.index >= shard.count) {
        fail();
    }
    return shard;
}

FrameRange shardOf(const FrameRange& range, const Shard& shard)
{
    const long long frames = range.count();
    // Ten frames in three slices give the offsets 0, 3, 6 and 10, so slices of 3, 3 and 4 frames.
    // Each slice ends just before the next one's offset, which leaves no gap or overlap.
    const auto offset = [&](long long slice) {
        return static_cast<int>(slice * frames / shard.count);
    };
    return FrameRange{range.first + offset(shard.index), range.first + offset(shard.index + 1) - 1};
}

std::vector<int> evenlySpacedFrames(const FrameRange& range, int count)
{
    std::vector<int> frames;
    if (count <= 0 || range.count() <= 0) {
        return frames;
    }
    if (range.count() <= count) {
        for (int frame = range.first; frame <= range.last; ++frame) {
            frames.push_back(frame);
        }
        return frames;
    }
    // Handled apart because the spacing below divides by count - 1.
    if (count == 1) {
        frames.push_back(range.first);
        return frames;
    }
    // Integer arithmetic keeps the choice exact: step i lands on
    // first + round(i * span / (count - 1)).
    const long long span = range.last - range.first;
    for (int i = 0; i < count; ++i) {
        // Adding half the divisor before dividing rounds to nearest, halves upwards. Three frames
        // of 1-10 have the offsets 0, 4.5 and 9, which become 0, 5 and 9: frames 1, 6 and 10. The
        // range holds more than count frames here, so steps are longer than one frame and none
        // repeats.
        const long long offset = (2 * i * span + (count - 1)) / (2LL * (count - 1));
        frames.push_back(range.first + static_cast<int>(offset));
    }
    return frames;
}

} // namespace zanread
