#include "r3dformat/Clip.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace r3dformat {

namespace {
int clampToInt(std::int64_t v)
{
    return int(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max()));
}

const char* skipSpace(const char* p, const char* end)
{
    while (p != end && (*p == ' ' || *p == '\t')) {
        ++p;
    }
    return p;
}
} // namespace

std::string Item::asString() const
{
    switch (type) {
    case ItemType::Int:
        return std::to_string(intValue);
    case ItemType::Float: {
        char buf[64];
        const auto result = std::to_chars(buf, buf + sizeof buf, floatValue);
        return std::string(buf, result.ptr);
    }
    case ItemType::String:
        return stringValue;
    }
    return {};
}

int Item::asInt() const
{
    switch (type) {
    case ItemType::Int:
        return clampToInt(intValue);
    case ItemType::Float:
        if (!std::isfinite(floatValue)) {
            return 0;
        }
        return clampToInt(std::int64_t(std::clamp(floatValue, -9.0e18, 9.0e18)));
    case ItemType::String: {
        const char* end = stringValue.data() + stringValue.size();
        const char* p = skipSpace(stringValue.data(), end);
        if (p != end && *p == '+') {
            ++p;
        }
        std::int64_t v = 0;
        const auto result = std::from_chars(p, end, v);
        if (result.ec == std::errc::result_out_of_range) {
            return *p == '-' ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
        }
        return result.ec == std::errc() ? clampToInt(v) : 0;
    }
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
    case ItemType::String: {
        const char* end = stringValue.data() + stringValue.size();
        const char* p = skipSpace(stringValue.data(), end);
        if (p != end && *p == '+') {
            ++p;
        }
        double v = 0;
        const auto result = std::from_chars(p, end, v);
        return result.ec == std::errc() ? float(v) : 0.0f;
    }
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
constexpr const char* kOpenStatusText[] = {"ok",         "file not found", "cannot open the file",
                                           "not a clip", "corrupt clip",   "unsupported clip"};
constexpr const char* kFrameStatusText[] = {"ok", "out of range", "damaged frame data",
                                            "frame data cannot be read",
                                            "a frame the camera dropped"};
} // namespace

const char* toString(OpenStatus status)
{
    const auto i = std::size_t(status);
    return i < std::size(kOpenStatusText) ? kOpenStatusText[i] : "unknown status";
}

const char* toString(FrameStatus status)
{
    const auto i = std::size_t(status);
    return i < std::size(kFrameStatusText) ? kFrameStatusText[i] : "unknown status";
}

} // namespace r3dformat
