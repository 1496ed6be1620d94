/*
 * Turns frame lists and shard texts from the command line into frame numbers. Parsing and
 * resolving are separate steps: parseFrameSpec checks only the form of a list, and framesOf later
 * holds it against a clip's real range. Slicing and even picking are done on a FrameRange; for a
 * list with gaps, framesInShard and pickEvenlySpaced run the same arithmetic on positions in the
 * list and map them back to frames. Bad input throws UsageError.
 */
#include "FrameRange.h"

#include "UsageError.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace zanread {

// The whole text must be consumed, so "12a" is refused, as are an empty text and a number too
// large for int. The message quotes the text as given, plus sign included.
int parseInteger(std::string_view text, std::string_view what)
{
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1); // from_chars takes a minus sign but no plus sign
    }
    int value = 0;
    const char* end = digits.data() + digits.size();
    auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || error != std::errc() || stop != end) {
        throw UsageError(std::string(what) + " must be a whole number, not '" + std::string(text) +
                         "'");
    }
    return value;
}

namespace {

std::string rangeText(int first, int last)
{
    return first == last ? std::to_string(first)
                         : std::to_string(first) + "-" + std::to_string(last);
}

} // namespace

FrameSpec parseFrameSpec(std::string_view text)
{
    // Always throws; the return type is only nominal, so code after a call to fail() is not
    // reached.
    const auto fail = [&]() -> FrameSpec {
        throw UsageError("bad frame list '" + std::string(text) +
                         "' (expected A, A-B, A-BxS or A-, joined by commas)");
    };
    const auto number = [&](std::string_view part) {
        // from_chars would accept a leading minus. Asking for a digit first refuses it, which
        // leaves '-' free to separate A from B.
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

    FrameSpec spec;
    spec.text = std::string(text);
    std::string_view rest = text;
    // The body runs at least once, so an empty text reaches number() as an empty item and is
    // refused. So is the gap in "1,,3".
    do {
        const std::size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (comma != std::string_view::npos && rest.empty()) {
            fail(); // a trailing comma
        }
        FrameSpecPart part;
        const std::size_t dash = item.find('-');
        if (dash == std::string_view::npos) {
            part.first = number(item);
            part.last = part.first;
        } else {
            // "10-20x5" gives first 10, last 20, step 5. For "10-" last stays unset, to be filled
            // from the clip in framesOf. A step needs an end, so "10-x5" is refused, and a step of
            // 0 is too, because the loop in framesOf would never advance.
            part.first = number(item.substr(0, dash));
            std::string_view end = item.substr(dash + 1);
            if (const std::size_t x = end.find('x'); x != std::string_view::npos) {
                part.step = number(end.substr(x + 1));
                end = end.substr(0, x);
                if (end.empty() || part.step < 1) {
                    fail();
                }
            }
            if (!end.empty()) {
                part.last = number(end);
                if (part.first > *part.last) {
                    fail();
                }
            }
        }
        spec.parts.push_back(part);
    } while (!rest.empty());
    return spec;
}

std::string frameOutsideMessage(const std::string& asked, bool several, const FrameRange& clip,
                                const std::string& clipName)
{
    return (several ? "frames " + asked + " are not all in " : "frame " + asked + " is not in ") +
           clipName + ", whose frames are " + rangeText(clip.first, clip.last);
}

// Keeps the order asked for and drops repeats: "3,1-4" on a clip of 1-10 gives 3, 1, 2, 4. A part
// reaching outside the clip throws instead of being trimmed.
std::vector<int> framesOf(const FrameSpec& spec, const FrameRange& clip,
                          const std::string& clipName)
{
    std::vector<int> frames;
    std::vector<bool> taken(static_cast<std::size_t>(std::max(0, clip.count())), false);
    for (const FrameSpecPart& part : spec.parts) {
        const int last = part.last.value_or(clip.last);
        if (!clip.contains(part.first) || !clip.contains(last)) {
            const std::string asked =
                part.last ? rangeText(part.first, last) : std::to_string(part.first) + "-";
            throw UsageError(
                frameOutsideMessage(asked, part.first != last || !part.last, clip, clipName));
        }
        // Both ends were checked against the clip, so the index into taken is in range. The
        // counter is long long because adding a large step could overflow an int.
        for (long long frame = part.first; frame <= last; frame += part.step) {
            const std::size_t index = static_cast<std::size_t>(frame - clip.first);
            if (!taken[index]) {
                taken[index] = true;
                frames.push_back(static_cast<int>(frame));
            }
        }
    }
    return frames;
}

Shard parseShard(std::string_view text)
{
    const auto fail = [&]() -> Shard {
        throw UsageError("bad shard '" + std::string(text) +
                         "' (expected I/N: slice I of N, with I counted from 0 and below N)");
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
    // The index counts from 0, so "3/4" is the last slice and "4/4" is refused. A count of at
    // least 1 also keeps the division in shardOf valid.
    if (shard.count < 1 || shard.index >= shard.count) {
        fail();
    }
    return shard;
}

// A slice ends just before the next one's offset, so slices neither overlap nor leave gaps. Frames
// 1-10 in 3 shards have offsets 0, 3, 6 and 10, giving 1-3, 4-6 and 7-10. With more shards than
// frames some slices are empty, with last one below first.
FrameRange shardOf(const FrameRange& range, const Shard& shard)
{
    const long long frames = range.count();
    const auto offset = [&](long long slice) {
        return static_cast<int>(slice * frames / shard.count);
    };
    return FrameRange{range.first + offset(shard.index), range.first + offset(shard.index + 1) - 1};
}

std::vector<int> framesInShard(const std::vector<int>& frames, const Shard& shard)
{
    if (frames.empty()) {
        return {};
    }
    // Slices by place, not frame number: 10, 20, 30, 40, 50 with shard 1/2 takes places 2 to 4, so
    // 30, 40, 50. For an empty slice both iterators meet and the result is empty.
    const FrameRange places = shardOf(FrameRange{0, static_cast<int>(frames.size()) - 1}, shard);
    return std::vector<int>(frames.begin() + places.first, frames.begin() + places.last + 1);
}

std::vector<int> pickEvenlySpaced(const std::vector<int>& frames, int count)
{
    std::vector<int> chosen;
    if (frames.empty()) {
        return chosen;
    }
    for (int place :
         evenlySpacedFrames(FrameRange{0, static_cast<int>(frames.size()) - 1}, count)) {
        chosen.push_back(frames[static_cast<std::size_t>(place)]);
    }
    return chosen;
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
    // A single frame is handled apart because the spacing below divides by count - 1.
    if (count == 1) {
        frames.push_back(range.first);
        return frames;
    }
    // Integer arithmetic keeps the choice exact: step i lands on
    // first + round(i * span / (count - 1)).
    const long long span = range.last - range.first;
    for (int i = 0; i < count; ++i) {
        // Adding count - 1 before dividing by twice that rounds to nearest. For 0-10 and a count
        // of 4 the offsets are 0, 3, 7 and 10, so both ends are included. The range holds more
        // than count frames here, so steps are longer than one frame and no frame repeats.
        const long long offset = (2 * i * span + (count - 1)) / (2LL * (count - 1));
        frames.push_back(range.first + static_cast<int>(offset));
    }
    return frames;
}

} // namespace zanread
