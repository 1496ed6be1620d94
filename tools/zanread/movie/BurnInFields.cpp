/*
 * Turns the --burn-in-fields text into a field for each corner, and those fields into the strings
 * drawn on a frame. parse and standard store only field names found in kFields, and textsFor
 * relies on that when it looks them up again. A value comes from the BurnInFrame itself or from
 * attributes of its two frame buffers, and kFields supplies the words around it.
 */
#include "BurnInFields.h"

#include "UsageError.h"

#include <algorithm>
#include <vector>

namespace zanread {
namespace {

// In the order of BurnInLayout::Corner: parse uses a name's index here as the index into
// m_corners.
const char* const kCornerNames[] = {"tl", "tr", "bl", "br"};

// A field shown from the frame's items: the first of them present, with
// what stands before and after its value.
struct FieldEntry
{
    const char* name;
    std::vector<const char*> items;
    const char* before = "";
    const char* after = "";
};

// Items stand in order of preference; a field without any gets its value in textsFor. text has to
// stay last, because fieldNames appends ":WORDS" to the end of the list.
const FieldEntry kFields[] = {
    {"clip", {}},
    {"reel", {"RED/reel_id"}},
    {"camera", {"RED/camera_id"}},
    {"tc", {}},
    {"frame", {}},
    {"iso", {"RED/Decode/ISO", "RED/iso"}, "ISO "},
    {"kelvin", {"RED/Decode/Kelvin", "RED/white_balance_kelvin"}, "", "K"},
    {"fps", {}, "", " FPS"},
    {"date", {"RED/local_date", "RED/gmt_date"}},
    {"text", {}},
};

const FieldEntry* findField(const std::string& name)
{
    for (const FieldEntry& entry : kFields) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

std::string fieldNames()
{
    std::string names;
    for (const FieldEntry& entry : kFields) {
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    }
    return names + ":WORDS";
}

std::string itemText(const ZanFB::FrameBuffer* frame, const char* name)
{
    const ZanFB::FBAttribute* attribute = frame ? frame->findAttribute(name) : nullptr;
    return attribute ? attribute->valueAsString() : std::string();
}

} // namespace

BurnInLayout BurnInLayout::standard()
{
    BurnInLayout layout;
    layout.m_corners[BottomLeft] = Field{"clip", ""};
    layout.m_corners[BottomRight] = Field{"tc", ""};
    return layout;
}

BurnInLayout BurnInLayout::parse(const std::string& text)
{
    BurnInLayout layout;
    std::size_t at = 0;
    // Running while at equals the size gives an empty text one pass, and likewise the empty part
    // after a trailing comma; both fail the corner test. After the last part, at is size + 1 and
    // the loop ends.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, comma - at);
        const std::size_t equals = part.find('=');
        const auto corner =
            std::find(std::begin(kCornerNames), std::end(kCornerNames), part.substr(0, equals));
        if (equals == std::string::npos || corner == std::end(kCornerNames)) {
            throw UsageError("--burn-in-fields takes CORNER=FIELD joined by commas, the corners "
                             "tl, tr, bl and br, not '" +
                             part + "'");
        }
        // Only the first = splits, so words may hold more of them: tl=text:A=B gives the words
        // A=B.
        const std::string value = part.substr(equals + 1);
        Field field{value, ""};
        if (value.rfind("text:", 0) == 0) {
            field = Field{"text", value.substr(5)};
        }
        // The bare name text is in the table but carries no words, so it is refused separately.
        if (findField(field.name) == nullptr || value == "text") {
            throw UsageError("unknown burn-in field '" + value + "' (use " + fieldNames() + ")");
        }
        std::optional<Field>& slot = layout.m_corners[corner - std::begin(kCornerNames)];
        if (slot) {
            throw UsageError("--burn-in-fields names " + std::string(*corner) + " twice");
        }
        slot = field;
        at = comma + 1;
    }
    return layout;
}

BurnInLayout::Texts BurnInLayout::textsFor(const BurnInFrame& frame) const
{
    Texts texts;
    for (std::size_t c = 0; c < m_corners.size(); ++c) {
        if (!m_corners[c]) {
            continue;
        }
        const Field& field = *m_corners[c];
        const FieldEntry& entry = *findField(field.name);
        std::string value;
        if (field.name == "clip") {
            value = frame.clip;
        } else if (field.name == "tc") {
            value =
                frame.timecode.empty() ? "frame " + std::to_string(frame.frame) : frame.timecode;
        } else if (field.name == "frame") {
            value = std::to_string(frame.frame);
        } else if (field.name == "fps") {
            value = frame.fps;
        } else if (field.name == "text") {
            value = field.words;
        }
        // A value set above skips the lookups. For iso the order is RED/Decode/ISO in decoded,
        // then in items, then RED/iso in each the same way.
        for (const char* item : entry.items) {
            if (value.empty()) {
                value = itemText(frame.decoded, item);
            }
            if (value.empty()) {
                value = itemText(frame.items, item);
            }
        }
        // An empty value gets no surroundings, so a missing ISO shows nothing and not a lone "ISO
        // ".
        texts[c] = value.empty() ? value : entry.before + value + entry.after;
    }
    return texts;
}

} // namespace zanread
