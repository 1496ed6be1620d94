/*
 * Turns a clip into one JSON document and prints that document either as JSON or as indented text.
 * dumpClip opens the clip, describe gathers the header, markers, items and frame table into an
 * ordered_json, and printText renders the text form from that same document, so both outputs show
 * the same facts. Damage inside frames is recorded as status text beside the data and does not end
 * the dump; failing to open the clip does. The key names are the contract between describe and
 * printText, so a key renamed in one must be renamed in the other.
 */
#include "Dump.h"

#include "r3dformat/Clip.h"

#include <nlohmann/json.hpp>

#include <cinttypes>

namespace r3dclip {

using nlohmann::ordered_json;
using r3dformat::Item;

namespace {

// Indexed by the numeric value of an item's type, so the order here must follow the enumerators'
// values, and a new type needs its name added.
constexpr const char* kTypeNames[] = {"int", "float", "string"};

// The type decides which one of the item's three value fields is copied, so "value" holds a JSON
// integer, number or string to match "type".
ordered_json itemJson(const Item& item)
{
    ordered_json j;
    j["key"] = item.key;
    j["type"] = kTypeNames[std::size_t(item.type)];
    switch (item.type) {
    case r3dformat::ItemType::Int:
        j["value"] = item.intValue;
        break;
    case r3dformat::ItemType::Float:
        j["value"] = item.floatValue;
        break;
    case r3dformat::ItemType::String:
        j["value"] = item.stringValue;
        break;
    }
    return j;
}

struct Named
{
    std::uint32_t value;
    const char* name;
};

// Value 2 has no entry, so nameOf reports it as "unknown".
const Named kFileKinds[] = {{1, "R3D"}, {3, "N-RAW"}, {4, "R3D NE"}};
const Named kAudioFormats[] = {{0, "none"}, {1, "24-bit"}, {2, "32-bit float"}};
const Named kMarkerTypes[] = {{0, "range"}, {1, "still"}};

// Takes the table by reference so that N is deduced from it and the loop always covers the whole
// table. A value without an entry gives "unknown", which lets a dump go on past values these
// tables do not list.
template <std::size_t N> const char* nameOf(const Named (&names)[N], std::uint32_t value)
{
    for (const Named& n : names) {
        if (n.value == value) {
            return n.name;
        }
    }
    return "unknown";
}

std::string hexOf(const r3dformat::ClipIdentity& identity)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : identity) {
        // High half first, so the byte 0x3f becomes "3f" and each byte gives exactly two digits,
        // leading zero included.
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

ordered_json audioJson(const r3dformat::AudioLayout& a)
{
    ordered_json peaks = ordered_json::array();
    // Lists peaks for the channels in use only; a clip without channels gets an empty array, not a
    // missing key.
    for (std::uint32_t c = 0; c < a.channelCount(); ++c) {
        peaks.push_back(double(a.peaks[c]));
    }
    // A braced list of pairs that each start with a string becomes a JSON object, and ordered_json
    // keeps the pairs in the order written here.
    return {{"channel_mask", a.channelMask},
            {"format", nameOf(kAudioFormats, std::uint32_t(a.format))},
            {"sample_rate", a.sampleRate},
            {"first_sample", a.firstSample},
            {"sample_count", a.sampleCount},
            {"block_count", a.blockCount},
            {"peaks", peaks}};
}

// Builds the whole document in memory, reading every band of every track and frame on the way, so
// the time it takes grows with the size of the clip and not just its header.
ordered_json describe(const std::string& path, const r3dformat::ClipFile& clip)
{
    const r3dformat::Header& h = clip.header();
    ordered_json doc;
    doc["file"] = path;
    // The order here is the order in which both outputs show the header. The two color version
    // fields belong to the header itself but are listed under "look".
    doc["header"] = {
        {"width", h.width},
        {"height", h.height},
        {"frame_count", h.frameCount},
        {"fps", double(h.fps)},
        {"track_count", h.trackCount},
        {"hdr_stops", double(h.hdrStops)},
        {"black_level", h.blackLevel},
        {"white_level", h.whiteLevel},
        {"white_linear", double(h.whiteLinear)},
        {"look",
         {{"iso", h.look.iso},
          {"kelvin", double(h.look.kelvin)},
          {"tint", double(h.look.tint)},
          {"exposure", double(h.look.exposure)},
          {"color_space", h.look.colorSpace},
          {"gamma_curve", h.look.gammaCurve},
          {"color_version", h.colorVersion},
          {"min_color_version", h.minColorVersion}}},
        {"file_kind", nameOf(kFileKinds, std::uint32_t(h.kind))},
        {"plane_width", h.planeWidth},
        {"plane_height", h.planeHeight},
        {"band_rows", h.bandRows},
        {"band_count", h.bandCount},
        {"levels", h.levels},
        {"part", {{"number", h.part.number}, {"first_frame", h.part.firstFrame}}},
        {"identity", hexOf(h.identity)},
        {"audio", audioJson(h.audio)},
    };
    // Set to an array before the loop so that a clip without markers still shows an empty list; an
    // untouched key would be null.
    doc["markers"] = ordered_json::array();
    for (const r3dformat::Marker& m : clip.markers()) {
        doc["markers"].push_back({{"type", nameOf(kMarkerTypes, std::uint32_t(m.type))},
                                  {"first_frame", m.firstFrame},
                                  {"last_frame", m.lastFrame}});
    }
    doc["clip_items"] = ordered_json::array();
    for (const Item& item : clip.clipItems()) {
        doc["clip_items"].push_back(itemJson(item));
    }
    doc["frames"] = ordered_json::array();
    std::vector<Item> items;
    std::vector<std::uint8_t> scratch;
    for (std::size_t f = 0; f < h.frameCount; ++f) {
        ordered_json frame;
        frame["index"] = f;
        // The status is stored next to the items, so a frame whose items cannot be read is
        // reported and the frames after it are still listed.
        const r3dformat::FrameStatus itemStatus = clip.frameItems(f, items);
        frame["items_status"] = r3dformat::toString(itemStatus);
        frame["items"] = ordered_json::array();
        for (const Item& item : items) {
            frame["items"].push_back(itemJson(item));
        }
        frame["tracks"] = ordered_json::array();
        for (std::size_t t = 0; t < h.trackCount; ++t) {
            ordered_json bands = ordered_json::array();
            for (std::size_t b = 0; b < h.bandCount; ++b) {
                // Zeroed first, so any field bandInfo leaves unset shows as 0 and not as a stray
                // value.
                r3dformat::ClipFile::BandInfo info{};
                clip.bandInfo(t, f, b, info);
                // Reading the band checks its CRC, so damage shows here.
                const r3dformat::FrameStatus s = clip.readBand(t, f, b, scratch);
                bands.push_back({{"offset", info.offset},
                                 {"size", info.size},
                                 {"crc", info.crc},
                                 {"status", r3dformat::toString(s)}});
            }
            frame["tracks"].push_back({{"bands", bands}});
        }
        doc["frames"].push_back(frame);
    }
    return doc;
}

// Strings come out bare, since dump() would put them in quotes and escape them; numbers and arrays
// use their JSON form.
std::string valueText(const ordered_json& value)
{
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Looks keys up in a const document, where operator[] cannot add a missing key and requires it to
// exist. Every key read here must therefore have been set by describe.
void printText(const ordered_json& doc, std::FILE* out)
{
    std::fprintf(out, "clip %s\n", doc["file"].get<std::string>().c_str());
    std::fprintf(out, "header\n");
    for (const auto& [key, value] : doc["header"].items()) {
        // Nested objects are flattened by one level into dotted names such as "look.iso" or
        // "part.number". An array is not an object, so the audio peaks print on one line as
        // "audio.peaks: [...]".
        if (value.is_object()) {
            for (const auto& [k, v] : value.items()) {
                std::fprintf(out, "  %s.%s: %s\n", key.c_str(), k.c_str(), valueText(v).c_str());
            }
        } else {
            std::fprintf(out, "  %s: %s\n", key.c_str(), valueText(value).c_str());
        }
    }
    std::fprintf(out, "markers (%zu)\n", doc["markers"].size());
    for (const auto& marker : doc["markers"]) {
        std::fprintf(out, "  %s %s-%s\n", marker["type"].get<std::string>().c_str(),
                     marker["first_frame"].dump().c_str(), marker["last_frame"].dump().c_str());
    }
    std::fprintf(out, "clip items (%zu)\n", doc["clip_items"].size());
    for (const auto& item : doc["clip_items"]) {
        std::fprintf(out, "  %s (%s) = %s\n", item["key"].get<std::string>().c_str(),
                     item["type"].get<std::string>().c_str(), valueText(item["value"]).c_str());
    }
    std::fprintf(out, "frames (%zu)\n", doc["frames"].size());
    for (const auto& frame : doc["frames"]) {
        std::fprintf(out, "  frame %s", frame["index"].dump().c_str());
        for (const auto& item : frame["items"]) {
            std::fprintf(out, " %s=%s", item["key"].get<std::string>().c_str(),
                         valueText(item["value"]).c_str());
        }
        // Compares with the text that toString gave for the status, so this literal depends on
        // that wording.
        if (frame["items_status"] != "ok") {
            std::fprintf(out, " (items: %s)", frame["items_status"].get<std::string>().c_str());
        }
        std::fprintf(out, "\n");
        int t = 0;
        for (const auto& track : frame["tracks"]) {
            int b = 0;
            for (const auto& band : track["bands"]) {
                // The CRC is fetched as a number to print eight padded hex digits: 31 shows as
                // 0000001f here but as 31 in the JSON form.
                std::fprintf(out, "    track %d band %d: offset %s size %s crc %08" PRIx32 " %s\n",
                             t, b++, band["offset"].dump().c_str(), band["size"].dump().c_str(),
                             band["crc"].get<std::uint32_t>(),
                             band["status"].get<std::string>().c_str());
            }
            ++t;
        }
    }
}

} // namespace

bool dumpClip(const std::string& path, bool json, std::FILE* out, std::string& error)
{
    std::unique_ptr<r3dformat::ClipFile> clip;
    // The file as it is: a part of a clip in parts shows its own frames.
    if (const auto status = r3dformat::ClipFile::openFile(path, clip);
        status != r3dformat::OpenStatus::Ok) {
        error = path + ": " + r3dformat::toString(status);
        return false;
    }
    // Nothing has been written to `out` before this point, so a clip that fails to open leaves it
    // untouched. The document is complete before the first line is printed.
    const ordered_json doc = describe(path, *clip);
    if (json) {
        std::fprintf(out, "%s\n", doc.dump(2).c_str());
    } else {
        printText(doc, out);
    }
    return true;
}

} // namespace r3dclip
