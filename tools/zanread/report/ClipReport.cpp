/*
 * Builds one report row from a clip's description. A single table pairs each column's name with a
 * function that reads its value from ClipFacts; reportColumns lists the names and reportRowOf runs
 * the functions, both in the table's order, so a column added there appears in the two alike.
 * reportRowOf gathers the facts first, and refuses a clip without a frame rate.
 */
#include "ClipReport.h"

#include "Json.h"
#include "MovieTimecode.h"
#include "Timecode.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace zanread {
namespace {

// An item the clip lacks reads as an empty string, which becomes an empty field.
std::string item(const ZanFB::FrameBuffer& proxy, const char* name)
{
    const ZanFB::FBAttribute* attribute = proxy.findAttribute(name);
    return attribute ? attribute->valueAsString() : std::string();
}

struct ColourVersionName
{
    const char* number;
    const char* name;
};

const ColourVersionName kColourVersions[] = {
    {"1", "Legacy"}, {"2", "Legacy"}, {"3", "IPP2"}, {"4", "Broadcast"}};

// A number outside the table is shown as it is, and an empty one stays empty.
std::string colourVersionName(const std::string& number)
{
    for (const ColourVersionName& entry : kColourVersions) {
        if (number == entry.number) {
            return entry.name;
        }
    }
    return number;
}

// What a row knows of its clip, for the columns to read.
struct ClipFacts
{
    // The references and pointers are borrowed from reportRowOf's arguments and locals, so the
    // facts must not be kept beyond that call.
    const std::string& name;
    const std::string& path;
    const ZanMovie::MovieInfo& info;
    const MovieTimecode* timecode; // null: the clip has none
    const MovieTimecode* counting; // the rate's counting, for the length; null: none
    long frames;
    std::string fps;
};

struct ReportColumn
{
    const char* name;
    std::function<std::string(const ClipFacts&)> value;
};

// A column that shows one of RED's items as it is.
ReportColumn itemColumn(const char* name, const char* redItem)
{
    return {name, [redItem](const ClipFacts& clip) { return item(clip.info.proxy, redItem); }};
}

// Built at the first call and shared from then on. The order here is the order of the report's
// columns.
const std::vector<ReportColumn>& columns()
{
    static const std::vector<ReportColumn> kColumns = {
        {"Name", [](const ClipFacts& clip) { return clip.name; }},
        {"Tape",
         [](const ClipFacts& clip) {
             const std::string reel = item(clip.info.proxy, "RED/reel_id");
             return reel.empty() ? clip.name : reel;
         }},
        {"Start",
         [](const ClipFacts& clip) { return clip.timecode ? clip.timecode->textAt(0) : ""; }},
        {"End",
         [](const ClipFacts& clip) {
             // The label at offset frames is one past the last frame: 24 frames from 01:00:00:00
             // at 24 fps end at 01:00:01:00.
             return clip.timecode ? clip.timecode->textAt(clip.frames) : "";
         }},
        {"Duration",
         [](const ClipFacts& clip) {
             return clip.counting ? clip.counting->durationOf(clip.frames) : "";
         }},
        {"Tracks",
         [](const ClipFacts& clip) {
             std::string tracks = "V";
             // Channels count from 1, so stereo gives VA1A2; a clip without sound gives V whatever
             // its channel count says.
             for (int channel = 1; clip.info.audio && channel <= clip.info.audioChannels;
                  ++channel) {
                 tracks += "A" + std::to_string(channel);
             }
             return tracks;
         }},
        {"FPS", [](const ClipFacts& clip) { return clip.fps; }},
        itemColumn("Camera", "RED/camera_id"),
        itemColumn("Camera Model", "RED/camera_model"),
        itemColumn("Lens", "RED/lens_name"),
        itemColumn("ISO", "RED/iso"),
        itemColumn("Kelvin", "RED/white_balance_kelvin"),
        itemColumn("Tint", "RED/white_balance_tint"),
        {"Color Version",
         [](const ClipFacts& clip) {
             return colourVersionName(item(clip.info.proxy, "RED/clip_default_color_version"));
         }},
        {"Resolution",
         [](const ClipFacts& clip) {
             const std::string width = item(clip.info.proxy, "RED/image_width");
             const std::string height = item(clip.info.proxy, "RED/image_height");
             // With either side missing the field is empty, not half a size such as "4096x".
             return width.empty() || height.empty() ? std::string() : width + "x" + height;
         }},
        itemColumn("Scene", "RED/user_scene"),
        itemColumn("Take", "RED/user_take"),
        itemColumn("Markers", "RED/markers"),
        {"Source File", [](const ClipFacts& clip) { return clip.path; }},
    };
    return kColumns;
}

} // namespace

const std::vector<std::string>& reportColumns()
{
    // The names are copied out of the table once, so the returned reference stays valid.
    static const std::vector<std::string> kNames = [] {
        std::vector<std::string> names;
        for (const ReportColumn& column : columns()) {
            names.emplace_back(column.name);
        }
        return names;
    }();
    return kNames;
}

std::string rateText(int numerator, int denominator)
{
    // Not printf: it writes the user's decimal separator ("23,976").
    char text[32];
    const auto written =
        std::to_chars(text, text + sizeof text, static_cast<double>(numerator) / denominator,
                      std::chars_format::fixed, 3);
    std::string rate(text, written.ptr);
    // Three decimals lose their trailing zeros: 29.970 becomes 29.97. For 24.000 the stripping
    // stops at the point, which is then dropped too; that point also keeps the zero of 30 from
    // being stripped.
    rate.erase(rate.find_last_not_of('0') + 1);
    if (rate.back() == '.') {
        rate.pop_back();
    }
    return rate;
}

ReportRow reportRowOf(const std::string& clipName, const std::string& path,
                      const ZanMovie::MovieInfo& info)
{
    const double fps = floatAsDouble(info.fps);
    const std::optional<FrameRate> rate = frameRateOf(info.proxy, fps);
    if (!rate) {
        throw std::runtime_error(path + " has no frame rate to count its timecode at");
    }
    // Stays empty when the clip has no timecode or when none can be started from it at this rate.
    std::optional<MovieTimecode> timecode;
    if (const auto first = clipTimecodeAt(info.proxy, fps, 0)) {
        timecode = MovieTimecode::starting(*first, *rate);
    }
    // A clip without a timecode still has a length, counted as its rate
    // counts (drop-frame at NTSC's 29.97 and 59.94, as its files would).
    Timecode zero;
    zero.dropFrame = true;
    const std::optional<MovieTimecode> counting =
        timecode ? timecode : MovieTimecode::starting(zero, *rate);
    // Both ends count towards the length: start 0 and end 99 make 100 frames, and an end before
    // the start makes 0.
    const ClipFacts facts{clipName,
                          path,
                          info,
                          timecode ? &*timecode : nullptr,
                          counting ? &*counting : nullptr,
                          info.end < info.start ? 0L : static_cast<long>(info.end - info.start + 1),
                          rateText(rate->numerator, rate->denominator)};
    ReportRow row;
    for (const ReportColumn& column : columns()) {
        row.values.push_back(column.value(facts));
    }
    row.fps = facts.fps;
    // atoi gives 0 for an empty string, which is the row's mark for an unknown size.
    row.width = std::atoi(item(info.proxy, "RED/image_width").c_str());
    row.height = std::atoi(item(info.proxy, "RED/image_height").c_str());
    return row;
}

} // namespace zanread
