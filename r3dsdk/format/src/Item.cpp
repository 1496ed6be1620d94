/*
 * Holds one keyed value as an integer, a real or text, and answers for it in whichever of those
 * forms a caller asks. The type picks the one field that is read, so each make function sets the
 * type together with its matching field. The conversions report no errors: a type outside the
 * three falls past the switch to an empty or zero result. Status codes are turned into text here
 * as well, by table lookup.
 */
#include "r3dformat/Clip.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace r3dformat {

namespace {
// RED answers ints as unsigned 32-bit values: a negative one wraps, as a
// cast of it would; one beyond either end of 32 bits is held at that end.
std::uint32_t toUnsigned(std::int64_t v)
{
    // So -1 gives 4294967295, -3000000000 is held at -2147483648 and gives 2147483648, and
    // 5000000000 gives 4294967295.
    return std::uint32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::uint32_t>::max()));
}
} // namespace

std::string Item::asString() const
{
    switch (type) {
    case ItemType::Int:
        return std::to_string(intValue);
    case ItemType::Float: {
        // RED's float items are 32-bit: the shortest text of that float.
        char buf[64];
        // Narrowing first keeps the digits of the double out: 0.1f widened to double still prints
        // as 0.1. No terminator is written, so the end pointer bounds the text.
        const auto result = std::to_chars(buf, buf + sizeof buf, float(floatValue));
        return std::string(buf, result.ptr);
    }
    case ItemType::String:
        return stringValue;
    }
    return {};
}

std::uint32_t Item::asInt() const
{
    switch (type) {
    case ItemType::Int:
        return toUnsigned(intValue);
    case ItemType::Float:
        // A NaN would pass through the clamp below, and llround has no defined result for it.
        if (!std::isfinite(floatValue)) {
            return 0;
        }
        // The limits lie just inside 64 bits, so llround cannot overflow. Halves round away from
        // zero: 2.5 gives 3.
        return toUnsigned(std::llround(std::clamp(floatValue, -9.0e18, 9.0e18)));
    case ItemType::String:
        // A string answers with its length in bytes, not a number parsed from it: "24" gives 2.
        return toUnsigned(std::int64_t(stringValue.size()));
    }
    return 0;
}

float Item::asFloat() const
{
    switch (type) {
    case ItemType::Int:
        return float(intValue);
    case ItemType::Float:
        return float(floatValue);
    case ItemType::String:
        return float(stringValue.size());
    }
    return 0;
}

Item Item::makeInt(std::string key, std::int64_t value)
{
    Item item;
    item.key = std::move(key);
    item.type = ItemType::Int;
    item.intValue = value;
    return item;
}

Item Item::makeFloat(std::string key, double value)
{
    Item item;
    item.key = std::move(key);
    item.type = ItemType::Float;
    item.floatValue = value;
    return item;
}

Item Item::makeString(std::string key, std::string value)
{
    Item item;
    item.key = std::move(key);
    item.type = ItemType::String;
    item.stringValue = std::move(value);
    return item;
}

namespace {
// Indexed by the enumerations' values.
constexpr const char* kOpenStatusText[] = {"ok",
                                           "file not found",
                                           "cannot open the file",
                                           "not a clip",
                                           "corrupt clip",
                                           "unsupported clip",
                                           "a part of the clip is missing",
                                           "a part of another clip or out of its place"};
constexpr const char* kFrameStatusText[] = {"ok", "out of range", "damaged frame data",
                                            "frame data cannot be read",
                                            "a frame the camera dropped"};
} // namespace

const char* toString(OpenStatus status)
{
    // A value past the table's end gets the fallback text instead of an outside read.
    const auto i = std::size_t(status);
    return i < std::size(kOpenStatusText) ? kOpenStatusText[i] : "unknown status";
}

const char* toString(FrameStatus status)
{
    const auto i = std::size_t(status);
    return i < std::size(kFrameStatusText) ? kFrameStatusText[i] : "unknown status";
}

} // namespace r3dformat
