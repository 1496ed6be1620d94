/*
 * Gathers a clip's part count, markers and sound from an open reader and lays them out as JSON or
 * as name and value rows. recordingOf takes parts and markers from text attributes of the clip's
 * description, and describes sound only when the description gives channels and a sample rate. The
 * sound's length takes a read of the last frame's audio through the reader; recordingJson and
 * recordingRows need only the finished Recording.
 */
#include "Recording.h"

#include "Timecode.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace zanread {
namespace {

constexpr const char* kPartCount = "RED/clip_part_count";
constexpr const char* kMarkers = "RED/markers";
constexpr const char* kAudioFormat = "RED/audio_format";

// An absent attribute and an empty one look alike to the callers: both give empty text, which
// wholeNumber refuses and markersOf reads as no markers.
std::string attributeText(const ZanFB::FrameBuffer& proxy, const std::string& name)
{
    const ZanFB::FBAttribute* found = proxy.findAttribute(name);
    return found ? found->valueAsString() : std::string();
}

std::optional<int> wholeNumber(const std::string& text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12" passes, while "12a", " 12" and "" do not.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// "still 12; range 30-60", as the plug-in writes it; entries it cannot
// read are left out.
std::vector<MarkerDescription> markersOf(const std::string& text)
{
    std::vector<MarkerDescription> markers;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find("; ", from);
        const std::string entry = text.substr(from, end == std::string::npos ? end : end - from);
        from = end == std::string::npos ? text.size() : end + 2;
        const std::size_t space = entry.find(' ');
        if (space == std::string::npos) {
            continue;
        }
        MarkerDescription marker;
        marker.type = entry.substr(0, space);
        const std::string frames = entry.substr(space + 1);
        const std::size_t dash = frames.find('-');
        const auto first = wholeNumber(frames.substr(0, dash));
        // "still 12" has no dash, so last equals first; "range 30-60" splits into 30 and 60. A
        // leading minus counts as the dash and leaves first without digits, so that entry is
        // dropped.
        const auto last = dash == std::string::npos ? first : wholeNumber(frames.substr(dash + 1));
        if ((marker.type == "still" || marker.type == "range") && first && last) {
            marker.first = *first;
            marker.last = *last;
            markers.push_back(marker);
        }
    }
    return markers;
}

// Up to the end of the last frame's sound: the sound of every frame before
// it is whole, the last frame's as long as the reader gives.
double soundDuration(ZanMovie::MovieReader& reader)
{
    const ZanMovie::MovieInfo& info = reader.info();
    const auto rate = frameRateOf(info.proxy, floatAsDouble(info.fps));
    if (!rate || info.end < info.start) {
        return 0.0;
    }
    const double frameSeconds = double(rate->denominator) / rate->numerator;
    ZanMovie::Movie::AudioReadRequest last;
    // With frames 1 to 48 at 24 fps, the last frame starts at 47 / 24 s, about 1.958 s.
    last.startTime = (info.end - info.start) * frameSeconds;
    last.duration = frameSeconds;
    ZanMovie::Movie::AudioBuffer buffer;
    const std::size_t samples = reader.audioFillBuffer(last, buffer);
    // The start is rounded to a whole sample: at 48000 Hz, 47 / 24 s is sample 94000, and 2000
    // samples more make 2 s.
    return std::round(last.startTime * info.audioSampleRate) / info.audioSampleRate +
           double(samples) / info.audioSampleRate;
}

// The classic locale keeps the decimal point a dot whatever the global locale is. The stream's
// default precision gives six significant digits, so 3723.456 reads 3723.46, while recordingJson
// passes on the double itself.
std::string numberText(double value)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

} // namespace

Recording recordingOf(ZanMovie::MovieReader& reader)
{
    const ZanMovie::MovieInfo& info = reader.info();
    Recording recording;
    // A missing or unreadable count is taken as one part.
    recording.parts = wholeNumber(attributeText(info.proxy, kPartCount)).value_or(1);
    recording.markers = markersOf(attributeText(info.proxy, kMarkers));
    // The test of the rate also keeps soundDuration from dividing by zero.
    if (info.audio && info.audioChannels > 0 && info.audioSampleRate > 0) {
        SoundDescription sound;
        sound.channels = info.audioChannels;
        sound.rate = info.audioSampleRate;
        sound.format = attributeText(info.proxy, kAudioFormat) == "1" ? "32-bit float" : "24-bit";
        sound.duration = soundDuration(reader);
        recording.sound = sound;
    }
    return recording;
}

Json recordingJson(const Recording& recording)
{
    Json out;
    out["parts"] = recording.parts;
    if (const auto& sound = recording.sound) {
        out["sound"] = {{"channels", sound->channels},
                        {"rate", sound->rate},
                        {"format", sound->format},
                        {"duration", sound->duration}};
    } else {
        out["sound"] = nullptr;
    }
    // Set before the loop, so that a clip without markers still has the key, with an empty array.
    out["markers"] = Json::array();
    for (const MarkerDescription& m : recording.markers) {
        out["markers"].push_back({{"type", m.type}, {"first", m.first}, {"last", m.last}});
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> recordingRows(const Recording& recording)
{
    std::vector<std::pair<std::string, std::string>> rows = {
        {"parts", std::to_string(recording.parts)}};
    if (const auto& sound = recording.sound) {
        rows.emplace_back("sound_channels", std::to_string(sound->channels));
        rows.emplace_back("sound_rate", numberText(sound->rate));
        rows.emplace_back("sound_format", sound->format);
        rows.emplace_back("sound_duration", numberText(sound->duration));
    }
    std::string markers;
    for (const MarkerDescription& m : recording.markers) {
        // The same form markersOf takes apart; a still is written with its first frame alone.
        markers += (markers.empty() ? "" : "; ") + m.type + " " + std::to_string(m.first);
        if (m.type == "range") {
            markers += "-" + std::to_string(m.last);
        }
    }
    if (!markers.empty()) {
        rows.emplace_back("markers", markers);
    }
    return rows;
}

} // namespace zanread
