/*
 * Splits an output name into literal text and {tokens} once, when the template is built, then
 * fills the tokens in for one clip at a time. The constructor rejects names missing from the token
 * table, so expand can look its pieces up without checking again. Values come from the clip's name
 * or its metadata items and are cleaned before they join the path, while the user's literal text
 * goes in untouched.
 */
#include "OutputTemplate.h"

#include "UsageError.h"

#include <algorithm>
#include <stdexcept>

namespace zanread {
namespace {

struct TokenEntry
{
    const char* name;
    // RED's items that give its value, the first present wins; none: not
    // from the items.
    std::vector<const char*> items;
};

// The order of a row's items is their precedence, and the order of the rows is the order
// tokenNames lists them in.
const TokenEntry kTokens[] = {
    {"clip", {}},
    {"reel", {"RED/reel_id"}},
    {"camera", {"RED/camera_id"}},
    {"date", {"RED/local_date", "RED/gmt_date"}},
    {"frame", {}},
};

const TokenEntry* findToken(const std::string& name)
{
    for (const TokenEntry& entry : kTokens) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

std::string tokenNames()
{
    std::string names;
    for (const TokenEntry& entry : kTokens) {
        names += (names.empty() ? "{" : ", {") + std::string(entry.name) + "}";
    }
    return names;
}

std::string itemText(const ZanFB::FrameBuffer& items, const char* name)
{
    const ZanFB::FBAttribute* attribute = items.findAttribute(name);
    return attribute ? attribute->valueAsString() : std::string();
}

} // namespace

std::string safeNameComponent(const std::string& value)
{
    if (value == "." || value == "..") {
        return "_";
    }
    std::string safe = value;
    std::replace_if(
        safe.begin(), safe.end(),
        [](char c) {
            // As a signed char, a UTF-8 byte of 0x80 or more would be negative, compare below 0x20
            // and be replaced.
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7f || c == '/' || c == '\\' || c == '%' || c == '#' ||
                   c == ':';
        },
        '_');
    return safe;
}

// "plates/{clip}.exr" becomes literal "plates/", token "clip" and literal ".exr". A '}' with no
// '{' before it stays literal text.
OutputTemplate::OutputTemplate(std::string text) : m_text(std::move(text))
{
    std::size_t at = 0;
    while (at < m_text.size()) {
        const std::size_t open = m_text.find('{', at);
        if (open == std::string::npos) {
            m_pieces.push_back({false, m_text.substr(at)});
            break;
        }
        if (open > at) {
            m_pieces.push_back({false, m_text.substr(at, open - at)});
        }
        const std::size_t close = m_text.find('}', open);
        const std::string name =
            close == std::string::npos ? std::string() : m_text.substr(open + 1, close - open - 1);
        if (close == std::string::npos || findToken(name) == nullptr) {
            throw UsageError("unknown token '" + m_text.substr(open, close - open + 1) + "' in " +
                             m_text + " (use " + tokenNames() + ")");
        }
        m_pieces.push_back({true, name});
        m_hasFrame = m_hasFrame || name == "frame";
        m_namesClips = m_namesClips || name != "frame";
        at = close + 1;
    }
}

std::string OutputTemplate::expand(const std::string& clipName, const ZanFB::FrameBuffer& clipItems,
                                   const std::string& frameAs) const
{
    std::string path;
    for (const Piece& piece : m_pieces) {
        if (!piece.token) {
            path += piece.text;
            continue;
        }
        // Kept out of safeNameComponent, which would turn the '%' of "%d" into '_'.
        if (piece.text == "frame") {
            path += frameAs;
            continue;
        }
        std::string value = piece.text == "clip" ? clipName : std::string();
        const TokenEntry& entry = *findToken(piece.text);
        for (const char* item : entry.items) {
            // An item that is present but empty counts as missing, so {date} goes on to
            // RED/gmt_date when RED/local_date is blank.
            if (value.empty()) {
                value = itemText(clipItems, item);
            }
        }
        if (value.empty()) {
            throw std::runtime_error(clipName + " has no " + entry.items.front() + " for {" +
                                     piece.text + "} in " + m_text);
        }
        path += safeNameComponent(value);
    }
    return path;
}

} // namespace zanread
