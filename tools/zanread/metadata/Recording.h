// What a clip records beyond its pictures, as zanread shows it: the parts a
// camera split it into, its sound (channels, rate, sample format and
// duration) and the markers set during record, from what the plug-in
// labels and gives a reader whose "Audio" setting is on.
#pragma once

#include "Json.h"

#include <ZanMovie/Movie.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zanread {

struct SoundDescription
{
    int channels = 0;
    double rate = 0;
    std::string format;  // "24-bit" or "32-bit float"
    double duration = 0; // seconds, from the first frame's start
};

struct MarkerDescription
{
    std::string type;        // "still" or "range"
    int first = 0, last = 0; // the host's frame numbers, both included
};

struct Recording
{
    int parts = 1;
    std::optional<SoundDescription> sound;
    std::vector<MarkerDescription> markers;
};

// reader: opened with "Audio" on (a reader with it off has no sound).
Recording recordingOf(ZanMovie::MovieReader& reader);

// {"parts": N, "sound": {"channels", "rate", "format", "duration"} or null,
//  "markers": [{"type", "first", "last"}, ...]}
Json recordingJson(const Recording& recording);
// Rows for the clip's table: "parts", then "sound_channels", "sound_rate",
// "sound_format" and "sound_duration" for a clip with sound, then "markers"
// ("still 12; range 30-60") for one with markers.
std::vector<std::pair<std::string, std::string>> recordingRows(const Recording& recording);

} // namespace zanread
