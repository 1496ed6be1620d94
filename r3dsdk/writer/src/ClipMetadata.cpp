#include "ClipMetadata.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace r3dclip {

using r3dformat::Item;

namespace {
constexpr float kShutterAngle = 180.0f;
constexpr const char* kPatternNames[] = {"chart", "ramp", "noise"}; // by Pattern

double exposureSeconds(float fps)
{
    return kShutterAngle / 360.0 / fps;
}

// RED's anamorphic_mode codes by desqueeze factor.
struct AnamorphicMode
{
    float pixelAspect;
    int mode;
};
constexpr AnamorphicMode kAnamorphicModes[] = {
    {1.0f, 0}, {2.0f, 1}, {1.3f, 2}, {1.25f, 3}, {1.6f, 4}, {1.8f, 5}, {1.5f, 6},
};

// "pixel_aspect_ratio", and "anamorphic_mode" where RED has a code for the
// factor.
void addAnamorphicItems(const ClipSpec& spec, std::vector<Item>& items)
{
    items.push_back(Item::makeFloat("pixel_aspect_ratio", spec.pixelAspect));
    for (const AnamorphicMode& m : kAnamorphicModes) {
        if (m.pixelAspect == spec.pixelAspect) {
            items.push_back(Item::makeInt("anamorphic_mode", m.mode));
        }
    }
}
} // namespace

Item typedItem(const std::string& key, const std::string& value)
{
    const char* begin = value.data();
    const char* end = begin + value.size();
    std::int64_t i = 0;
    if (auto r = std::from_chars(begin, end, i); r.ec == std::errc() && r.ptr == end) {
        return Item::makeInt(key, i);
    }
    double d = 0;
    if (auto r = std::from_chars(begin, end, d);
        r.ec == std::errc() && r.ptr == end && std::isfinite(d)) {
        return Item::makeFloat(key, d);
    }
    return Item::makeString(key, value);
}

std::vector<Item> clipItems(const ClipSpec& spec, const r3dformat::Header& h,
                            const std::string& clipName)
{
    char shutter[32];
    std::snprintf(shutter, sizeof shutter, "1/%.0f", 1.0 / exposureSeconds(spec.fps));
    const bool hdrx = h.trackCount == 2;
    std::vector<Item> items = {
        Item::makeString("camera_model", "RZ-1 Stand-in Cinema Camera"),
        Item::makeString("camera_serial", "RZ1-004217"),
        Item::makeString("camera_firmware", "8.4.0"),
        Item::makeString("camera_id", "A"),
        Item::makeString("sensor_name", spec.sensor),
        Item::makeInt("iso", 800),
        Item::makeFloat("kelvin", 5600),
        Item::makeFloat("tint", 0),
        Item::makeFloat("exposure_compensation", 0),
        Item::makeFloat("shutter_angle", kShutterAngle),
        Item::makeString("shutter_speed", shutter),
        Item::makeFloat("record_framerate", spec.fps),
        Item::makeFloat("project_framerate", spec.fps),
        Item::makeString("lens_make", "Rozoptik"),
        Item::makeString("lens_model", "Rozoptik Prime 35mm T1.5"),
        Item::makeFloat("focal_length", 35.0),
        Item::makeFloat("aperture", 2.8),
        Item::makeFloat("focus_distance", 3.2),
        Item::makeInt("hdr_mode", hdrx ? 2 : 0),
        Item::makeFloat("hdr_stops", hdrx ? spec.hdrStops : 0.0f),
        Item::makeString("reel_name", "A001"),
        Item::makeString("clip_name", clipName),
        Item::makeString("date", "2024-05-14"),
        Item::makeString("time", "14:32:07"),
        Item::makeString("timezone", "+01:00"),
        Item::makeString("camera_operator", "Ines Varga"),
        Item::makeString("project_name", "roz_e3r test scenes"),
        Item::makeInt("white_level", h.whiteLevel),
        Item::makeInt("black_level", h.blackLevel),
        Item::makeFloat("white_linear", h.whiteLinear),
        Item::makeString("colorspace_recorded", "REDWideGamutRGB"),
        Item::makeString("gamma_recorded", "Log3G10"),
        Item::makeInt("sensor_width", spec.width),
        Item::makeInt("sensor_height", spec.height),
        Item::makeInt("frame_count", spec.frames),
        Item::makeInt("video_tracks", int(h.trackCount)),
        Item::makeString("bayer_pattern", "RGGB"),
        Item::makeString("codec", spec.lossless ? "HTJ2K lossless" : "HTJ2K"),
        Item::makeInt("quality", spec.lossless ? 100 : spec.quality),
        Item::makeString("compression_ratio", "-"), // set once the frames are coded
        Item::makeString("media_serial", "RZM-2TB-0091"),
        Item::makeString("test_pattern", kPatternNames[int(spec.pattern)]),
    };
    addAnamorphicItems(spec, items);
    for (const auto& [key, value] : spec.meta) {
        Item item = typedItem(key, value);
        auto same = std::find_if(items.begin(), items.end(),
                                 [&](const Item& i) { return i.key == item.key; });
        if (same != items.end()) {
            *same = std::move(item);
        } else {
            items.push_back(std::move(item));
        }
    }
    return items;
}

r3dformat::Look lookOf(const std::vector<Item>& items)
{
    r3dformat::Look look;
    for (const Item& i : items) {
        if (i.key == "iso" && i.asInt() > 0) {
            look.iso = std::uint32_t(i.asInt());
        } else if (i.key == "kelvin" && std::isfinite(i.asFloat())) {
            look.kelvin = i.asFloat();
        } else if (i.key == "tint" && std::isfinite(i.asFloat())) {
            look.tint = i.asFloat();
        } else if (i.key == "exposure_compensation" && std::isfinite(i.asFloat())) {
            look.exposure = i.asFloat();
        }
    }
    return look;
}

std::string timecode(int frame, float fps)
{
    const int base = std::max(1, int(std::lround(fps)));
    const long long seconds = frame / base;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02d", seconds / 3600 % 100,
                  seconds / 60 % 60, seconds % 60, frame % base);
    return text;
}

std::vector<Item> frameItems(const ClipSpec& spec, int frame)
{
    std::vector<Item> items = {
        Item::makeString("timecode", timecode(frame, spec.fps)),
        Item::makeInt("frame_number", frame),
        Item::makeInt("exposure_time_us", std::llround(exposureSeconds(spec.fps) * 1e6)),
    };
    for (const auto& [key, value] : spec.frameMeta) {
        items.push_back(typedItem(key, value));
    }
    return items;
}

} // namespace r3dclip
