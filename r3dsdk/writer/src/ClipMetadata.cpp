/*
 * Builds the metadata items stored with a clip and with its frames, and derives the recorded look
 * from them. A table gives each listed item a key, a type, a place and a value, fixed or made from
 * a Context; clipItems and frameItems walk it through listed for their own store. ClipSpec's
 * overrides then replace items by key, and its omissions remove them, so the order of those steps
 * decides which wins. lookOf works on a list of items rather than on the ClipSpec, so it sees
 * overrides and omissions when given a finished list. checkTimecodes reports the start timecodes
 * that timecodeOf would count from 0.
 */
#include "ClipMetadata.h"

#include "ClipTimecode.h"
#include "LookSidecars.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <numeric>
#include <optional>

namespace r3dclip {

using r3dformat::Item;
using r3dformat::ItemType;

namespace {

// The shutter_degrees entry of kItems spells the same angle as text, so the two must change
// together.
constexpr double kShutterDegrees = 180.0;

// The open part of one frame's time. At 24 fps it is 180 / 360 / 24 = 0.0208333 s, which the items
// show as an exposure_time of 20833 and a shutter_fractions of 48.
double exposureSeconds(float fps)
{
    return kShutterDegrees / 360.0 / fps;
}

// Without a precision, to_chars writes the shortest text that reads back as the same Number. The
// rates are passed as float for that reason: 23.976f gives "23.976", where the same value widened
// to double would give a long tail of digits.
template <typename Number> std::string numberText(Number value)
{
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

} // namespace

Fraction rateOf(float fps)
{
    const long whole = std::lround(fps);
    if (std::abs(fps - whole) < 1e-3) {
        return {whole, 1};
    }
    // 29.97 * 1.001 rounds to 30, and 30 / 1.001 = 29.97003 is within the tolerance, so the rate
    // becomes 30000/1001.
    const long ntsc = std::lround(fps * 1.001);
    if (std::abs(fps - ntsc / 1.001) < 1e-3) {
        return {ntsc * 1000, 1001};
    }
    // Other rates are held to three decimals and reduced: 12.5 gives 12500 thousandths, the common
    // divisor with 1000 is 500, and the result is 25/2.
    const long thousandths = std::lround(fps * 1000.0);
    const long divisor = std::gcd(thousandths, 1000L);
    return {thousandths / divisor, 1000 / divisor};
}

namespace {

// RED's anamorphic_mode codes by desqueeze factor.
struct AnamorphicMode
{
    float pixelAspect;
    int mode;
};
constexpr AnamorphicMode kAnamorphicModes[] = {
    {1.0f, 0}, {2.0f, 1}, {1.3f, 2}, {1.25f, 3}, {1.6f, 4}, {1.8f, 5}, {1.5f, 6},
};

// RED's code for the factor, none for a factor RED has no code for.
std::optional<int> anamorphicModeOf(float pixelAspect)
{
    for (const AnamorphicMode& m : kAnamorphicModes) {
        // Exact comparison works because both sides are floats: 1.3f is the table's own value and
        // gives 2, while 1.33f matches nothing. No match must stay distinct from 0, which is the
        // code for square pixels.
        if (m.pixelAspect == pixelAspect) {
            return m.mode;
        }
    }
    return std::nullopt;
}

// What an item's value is made from: the clip, and the frame (0 for the
// clip's store, which holds the first frame's values).
struct Context
{
    // These are references, so a Context must not outlive what it was built from. clipItems and
    // frameItems make one as a temporary that lasts for the call to listed.
    const ClipSpec& spec;
    const r3dformat::Header& header;
    const std::string& fileName;
    int frame;
};

// Nikon's cameras count at the playback rate, RED's at half of it above 30 fps.
TimecodeRate timecodeRateOf(r3dformat::FileKind kind)
{
    return kind == r3dformat::FileKind::NikonNRaw ? TimecodeRate::Playback
                                                  : TimecodeRate::HalfAbove30;
}

std::string timecodeOf(const Context& c, const std::string& start)
{
    const TimecodeCount count(c.spec.fps, timecodeRateOf(c.header.kind));
    // The clip's store is made with frame 0, so its start timecodes and the first frame's own
    // timecodes come from the same calculation and agree. A start that does not read as a timecode
    // counts from 0 here; checkTimecodes applies the same rate rule and reports it.
    return count.text(count.countOf(start).value_or(0), c.frame);
}

// Besides choosing the store an item is written to, the place routes a ClipSpec::meta override of
// its key. A key outside the list has no place and goes to the clip's store alone.
enum class Place
{
    Clip,  // the clip's store only
    Frame, // every frame only
    Both,  // every frame, and the clip's store with the first frame's value
};

// One item of the list: a fixed value, or one made from the clip.
struct Entry
{
    // Must be unique in the list: entryOf stops at the first match, while listed would add both
    // entries.
    const char* key;
    ItemType type;
    Place place;
    // May be null only when made is set, because listed builds a string from it otherwise.
    const char* fixed;
    // Takes precedence over fixed. It is a plain function pointer, so the lambdas in the list
    // cannot capture and must take everything from the Context.
    std::string (*made)(const Context&) = nullptr;
};

using T = ItemType;
using P = Place;

// RED's items a camera of this kind records, with RED's keys and types;
// where RED does not state a type, the natural one.
const Entry kItems[] = {
    {"camera_model", T::String, P::Clip, "WEAPON"},
    {"camera_pin", T::String, P::Clip, "RZ1-004217"},
    {"camera_firmware_version", T::String, P::Clip, "8.4.0"},
    {"camera_id", T::String, P::Clip, "A"},
    {"camera_position", T::String, P::Clip, "C"},
    {"camera_network_name", T::String, P::Clip, "RZ-A"},
    {"sensor_name", T::String, P::Clip, nullptr, [](const Context& c) { return c.spec.sensor; }},
    {"clip_id", T::Int, P::Clip, "1"},
    {"reel_id", T::String, P::Clip, "A001"},
    {"original_filename", T::String, P::Clip, nullptr, [](const Context& c) { return c.fileName; }},
    {"image_width", T::Int, P::Clip, nullptr,
     [](const Context& c) { return std::to_string(c.spec.width); }},
    {"image_height", T::Int, P::Clip, nullptr,
     [](const Context& c) { return std::to_string(c.spec.height); }},
    {"framerate", T::Float, P::Clip, nullptr,
     [](const Context& c) { return numberText(c.spec.fps); }},
    {"framerate_numerator", T::Int, P::Clip, nullptr,
     [](const Context& c) { return std::to_string(rateOf(c.spec.fps).numerator); }},
    {"framerate_denominator", T::Int, P::Clip, nullptr,
     [](const Context& c) { return std::to_string(rateOf(c.spec.fps).denominator); }},
    {"user_timecode_preference", T::Int, P::Clip, "1"},
    {"start_edge_timecode", T::String, P::Clip, nullptr,
     [](const Context& c) { return timecodeOf(c, c.spec.edgeTimecode); }},
    {"start_absolute_timecode", T::String, P::Clip, nullptr,
     [](const Context& c) { return timecodeOf(c, c.spec.absoluteTimecode); }},
    {"frame_edge_timecode", T::String, P::Frame, nullptr,
     [](const Context& c) { return timecodeOf(c, c.spec.edgeTimecode); }},
    {"frame_absolute_timecode", T::String, P::Frame, nullptr,
     [](const Context& c) { return timecodeOf(c, c.spec.absoluteTimecode); }},
    {"frame_timestamp", T::String, P::Frame, nullptr, // µs since the first frame
     [](const Context& c) { return std::to_string(std::llround(c.frame * 1e6 / c.spec.fps)); }},
    {"record_framerate", T::Float, P::Both, nullptr,
     [](const Context& c) { return numberText(c.spec.fps); }},
    {"record_framerate_numerator", T::Int, P::Both, nullptr,
     [](const Context& c) { return std::to_string(rateOf(c.spec.fps).numerator); }},
    {"record_framerate_denominator", T::Int, P::Both, nullptr,
     [](const Context& c) { return std::to_string(rateOf(c.spec.fps).denominator); }},
    {"iso", T::Int, P::Clip, "800"},
    {"white_balance_kelvin", T::Float, P::Clip, "5600"},
    {"white_balance_tint", T::Float, P::Clip, "0"},
    {"exposure_compensation", T::Float, P::Clip, "0"},
    {"exposure_time", T::Int, P::Both, nullptr, // µs
     [](const Context& c) {
         return std::to_string(std::llround(exposureSeconds(c.spec.fps) * 1e6));
     }},
    {"shutter_degrees", T::Float, P::Both, "180"},
    {"shutter_fractions", T::Float, P::Both, nullptr, // the 1/N of a second exposed
     [](const Context& c) { return numberText(float(1.0 / exposureSeconds(c.spec.fps))); }},
    {"hdr_mode", T::Int, P::Clip, nullptr,
     [](const Context& c) { return std::string(c.header.trackCount == 2 ? "2" : "0"); }},
    {"hdr_stops_over", T::Float, P::Both, nullptr,
     [](const Context& c) {
         // The header's track count decides, as for hdr_mode, so the default hdrStops of 3 does
         // not show up in a clip with one track.
         return numberText(c.header.trackCount == 2 ? c.spec.hdrStops : 0.0f);
     }},
    {"anamorphic_mode", T::Int, P::Clip, nullptr,
     [](const Context& c) {
         // The 0 for a factor without a code is only a placeholder that reads as an int; clipItems
         // removes the item again in that case.
         return std::to_string(anamorphicModeOf(c.spec.pixelAspect).value_or(0));
     }},
    {"pixel_aspect_ratio", T::Float, P::Clip, nullptr,
     [](const Context& c) { return numberText(c.spec.pixelAspect); }},
    {"flip_horizontal", T::Int, P::Clip, "0"},
    {"flip_vertical", T::Int, P::Clip, "0"},
    {"dropped_frame_count", T::Int, P::Clip, nullptr,
     [](const Context& c) { return std::to_string(c.spec.droppedFrames.size()); }},
    {"clip_default_color_version", T::Int, P::Clip, nullptr,
     [](const Context& c) { return std::to_string(c.header.colorVersion); }},
    {kCodingItem, T::String, P::Clip, kCodingPending}, // "N:1" once the frames are coded
    {"lens_brand", T::String, P::Clip, "Rozoptik"},
    {"lens_name", T::String, P::Clip, "Rozoptik Prime 35mm T1.5"},
    {"lens_mount", T::String, P::Clip, "PL"},
    {"lens_serial_number", T::String, P::Clip, "RP35-0042"},
    {"lens_focal_length", T::Int, P::Both, "35"}, // mm
    {"lens_aperture", T::Int, P::Both, "28"},     // the f-number times 10
    {"lens_aperture_label", T::String, P::Both, "f2.8"},
    {"lens_aperture_units", T::Int, P::Clip, "0"},    // f-stops
    {"lens_focus_distance", T::Int, P::Both, "3200"}, // mm
    {"lens_distance_units", T::Int, P::Clip, "0"},    // metric
    {"media_serial_number", T::String, P::Clip, "RZM-2TB-0091"},
    {"local_date", T::String, P::Clip, "2024-05-14"},
    {"local_time", T::String, P::Clip, "14:32:07"},
    {"gmt_date", T::String, P::Clip, "2024-05-14"},
    {"gmt_time", T::String, P::Clip, "13:32:07"},
    {"user_production_name", T::String, P::Clip, "roz_e3r test scenes"},
    {"user_director_of_photography", T::String, P::Clip, "Mara Lind"},
    {"user_camera_operator", T::String, P::Clip, "Ines Varga"},
    {"user_location", T::String, P::Clip, "Studio 2"},
    {"user_scene", T::String, P::Clip, "12"},
    {"user_take", T::String, P::Clip, "3"},
};

// Null means the key is not in the list, which callers treat as a case of its own. The pointer
// refers to the static list and stays valid.
const Entry* entryOf(const std::string& key)
{
    for (const Entry& e : kItems) {
        if (key == e.key) {
            return &e;
        }
    }
    return nullptr;
}

// The value as an item of the given type; none when it does not read as
// one (a string always does).
std::optional<Item> itemOfType(const std::string& key, ItemType type, const std::string& value)
{
    const Item item = typedItem(key, value);
    // A string item keeps its text exactly, even when it looks like a number: a user_take of "003"
    // does not become 3.
    if (type == ItemType::String) {
        return Item::makeString(key, value);
    }
    // Whole numbers widen to float, so "5600" for white_balance_kelvin is stored as 5600.0. The
    // reverse is refused: "800.5" for iso gives none, and setItem then stores it as a float.
    if (item.type == ItemType::Int) {
        return type == ItemType::Int ? item : Item::makeFloat(key, double(item.intValue));
    }
    if (item.type == ItemType::Float && type == ItemType::Float) {
        return item;
    }
    return std::nullopt;
}

// A --meta or --frame-meta value: the list's type for a key of the list
// when the value reads as one, else as the command line types it.
Item setItem(const std::string& key, const std::string& value)
{
    const Entry* entry = entryOf(key);
    if (entry) {
        if (auto item = itemOfType(key, entry->type, value)) {
            return *item;
        }
    }
    // Reached by new keys and by values that do not fit the listed type. An iso of "auto"
    // therefore becomes a string item, which is why lookOf checks the type before using it.
    return typedItem(key, value);
}

// Replaces the value and type where the key already stands, or appends the item. This keeps keys
// unique, and when an override names a key twice the last one wins.
void setInPlace(std::vector<Item>& items, Item item)
{
    auto same =
        std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.key == item.key; });
    if (same != items.end()) {
        *same = std::move(item);
    } else {
        items.push_back(std::move(item));
    }
}

// Keys that are not present are ignored, and the remaining items keep their order.
void omit(std::vector<Item>& items, const std::vector<std::string>& keys)
{
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const Item& i) {
                                   return std::find(keys.begin(), keys.end(), i.key) != keys.end();
                               }),
                items.end());
}

// Items a Nikon camera does not record; an N-RAW file has no
// original_filename either.
bool absentFromNikonFiles(const std::string& key, r3dformat::FileKind kind)
{
    // Some of these keys are not in kItems; they are here because ClipSpec::meta can add any key.
    static const char* const kAbsent[] = {"camera_id", "camera_position", "clip_id",
                                          "reel_id",   "reel_id_full",    "reel_id_8_character"};
    static const char kGuidePrefix[] = "frame_guide_";
    // Searching back from position 0 can only match at the start, so this tests for the prefix.
    if (key.rfind(kGuidePrefix, 0) == 0) {
        return true;
    }
    if (key == "original_filename") {
        return kind == r3dformat::FileKind::NikonNRaw;
    }
    return std::find(std::begin(kAbsent), std::end(kAbsent), key) != std::end(kAbsent);
}

// A Nikon file's items: RED's absent ones gone, Nikon's sensor and codec.
void nikonItems(std::vector<Item>& items, r3dformat::FileKind kind)
{
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const Item& i) { return absentFromNikonFiles(i.key, kind); }),
                items.end());
    // setInPlace adds these two back even if omitMeta removed them, and replaces whatever the
    // overrides set.
    setInPlace(items, Item::makeString("sensor_name", "NIKON"));
    setInPlace(
        items,
        Item::makeString(kCodingItem, kind == r3dformat::FileKind::NikonNRaw ? "N-RAW" : "R3D NE"));
}

// A clip with sound says what it is, in RED's items.
void audioItems(std::vector<Item>& items, const r3dformat::AudioLayout& audio)
{
    if (audio.channelMask == 0) {
        return;
    }
    const bool isFloat = audio.format == r3dformat::AudioFormat::Float32;
    // Appended without a search for duplicates, which holds because kItems has none of these keys
    // and clipItems calls this before it applies the overrides.
    items.push_back(Item::makeInt("samplerate", audio.sampleRate));
    items.push_back(Item::makeInt("sample_size", isFloat ? 32 : 24));
    items.push_back(Item::makeInt("channel_mask", audio.channelMask));
    items.push_back(Item::makeInt("audio_format", isFloat ? 1 : 0));
}

std::vector<Item> listed(const Context& c, bool clip)
{
    std::vector<Item> items;
    for (const Entry& e : kItems) {
        // Skips the entries that belong only to the other store. Place::Both equals neither value,
        // so those entries pass for the clip and for the frames.
        if (e.place == (clip ? Place::Frame : Place::Clip)) {
            continue;
        }
        const std::string value = e.made ? e.made(c) : std::string(e.fixed);
        // The list's own values always read as their types.
        items.push_back(itemOfType(e.key, e.type, value).value_or(Item::makeString(e.key, value)));
    }
    return items;
}

} // namespace

// The whole text must parse for a number: "28" is an int, "2.8" a float, and "2.8mm" or an empty
// value a string. from_chars ignores the locale and accepts neither leading spaces nor a plus
// sign, so "+5" stays a string too.
Item typedItem(const std::string& key, const std::string& value)
{
    const char* begin = value.data();
    const char* end = begin + value.size();
    std::int64_t i = 0;
    // Integers are tried first, since the float parse would accept them as well. A whole number
    // too large for 64 bits fails here and becomes a float.
    if (auto r = std::from_chars(begin, end, i); r.ec == std::errc() && r.ptr == end) {
        return Item::makeInt(key, i);
    }
    double d = 0;
    // from_chars also reads "inf" and "nan"; the finite test leaves those as strings.
    if (auto r = std::from_chars(begin, end, d);
        r.ec == std::errc() && r.ptr == end && std::isfinite(d)) {
        return Item::makeFloat(key, d);
    }
    return Item::makeString(key, value);
}

std::vector<Item> clipItems(const ClipSpec& spec, const r3dformat::Header& h,
                            const std::string& fileName)
{
    std::vector<Item> items = listed(Context{spec, h, fileName, 0}, true);
    audioItems(items, h.audio);
    const std::vector<Item> look = lookItems(spec, clipNameOf(fileName));
    items.insert(items.end(), look.begin(), look.end());
    for (const auto& [key, value] : spec.meta) {
        const Entry* entry = entryOf(key);
        // Keys recorded only per frame are left to frameItems. New keys are set here and not
        // there.
        if (!entry || entry->place != Place::Frame) {
            setInPlace(items, setItem(key, value));
        }
    }
    // Runs after the overrides, so a key that is both set and omitted is absent.
    omit(items, spec.omitMeta);
    // A squeeze RED has no anamorphic_mode code for is told by
    // pixel_aspect_ratio alone.
    if (!anamorphicModeOf(spec.pixelAspect)) {
        omit(items, {"anamorphic_mode"});
    }
    // Must come last: the Nikon rules hold over both the overrides and the omissions.
    if (h.kind == r3dformat::FileKind::NikonNRaw || h.kind == r3dformat::FileKind::NikonR3dNe) {
        nikonItems(items, h.kind);
    }
    return items;
}

std::vector<Item> frameItems(const ClipSpec& spec, const r3dformat::Header& h, int frame)
{
    // Frames have no file name to give; the entry that uses it is for the clip's store only and is
    // skipped here.
    const std::string noName;
    std::vector<Item> items = listed(Context{spec, h, noName, frame}, false);
    for (const auto& [key, value] : spec.meta) {
        const Entry* entry = entryOf(key);
        if (entry && entry->place != Place::Clip) {
            setInPlace(items, setItem(key, value));
        }
    }
    // Applied after meta, so frameMeta wins for a key in both. It has no place test: even a key
    // listed for the clip alone is set in the frame.
    for (const auto& [key, value] : spec.frameMeta) {
        setInPlace(items, setItem(key, value));
    }
    omit(items, spec.omitMeta);
    return items;
}

r3dformat::Look lookOf(const std::vector<Item>& items, std::uint32_t colorVersion)
{
    r3dformat::Look look;
    // A broadcast camera records for a broadcast monitor: BT1886, Rec709
    // (R3DSDK values). Others record REDWideGamutRGB and Log3G10, except
    // for version 1, older than Log3G10, whose clips record REDlogFilm.
    if (colorVersion == 4) {
        look.gammaCurve = 15;
        look.colorSpace = 1;
    } else if (colorVersion == 1) {
        look.gammaCurve = 9;
    }
    // An item that is missing or fails its test leaves the value Look starts with, so omitting iso
    // does not give an iso of 0.
    for (const Item& i : items) {
        if (i.key == "iso" && i.type != ItemType::String && i.asFloat() >= 1) {
            look.iso = i.asInt();
        } else if (i.key == "white_balance_kelvin" && std::isfinite(i.asFloat())) {
            look.kelvin = i.asFloat();
        } else if (i.key == "white_balance_tint" && std::isfinite(i.asFloat())) {
            look.tint = i.asFloat();
        } else if (i.key == "exposure_compensation" && std::isfinite(i.asFloat())) {
            look.exposure = i.asFloat();
        }
    }
    return look;
}

// Returns an empty string when both starts can be counted, otherwise a message about the first
// that cannot, with edge tested before absolute. The rate rule depends on the kind of file, so
// kind must be that of the clip being written.
std::string checkTimecodes(const ClipSpec& spec, r3dformat::FileKind kind)
{
    const TimecodeCount count(spec.fps, timecodeRateOf(kind));
    const std::pair<const char*, const std::string*> starts[] = {
        {"edge", &spec.edgeTimecode}, {"absolute", &spec.absoluteTimecode}};
    for (const auto& [name, text] : starts) {
        if (!count.countOf(*text)) {
            return std::string(name) + " timecode '" + *text + "' is not a" +
                   (count.dropFrame() ? " drop-frame" : "") + " timecode counting " +
                   std::to_string(count.base()) + " frames a second (HH:MM:SS:FF)";
        }
    }
    return {};
}

} // namespace r3dclip
