// Movies read back through FFmpeg's libraries (a reader we did not write):
// what the container says and the pictures its frames decode to.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zanread_test {

struct ReadMovie
{
    int frames = 0; // packets of the video stream
    int width = 0;
    int height = 0;
    std::string rate;     // "24000/1001"
    std::string timecode; // of the video stream, or of its timecode track
    std::string reelName; // of the timecode track, or of the video stream
    std::string codec;    // "prores"
    // The video stream's colour tags, by FFmpeg's names: "bt709", "bt2020",
    // "iec61966-2-1".
    std::string primaries;
    std::string transfer;
    std::string matrix;
};

// Throws std::runtime_error when the file is not a movie FFmpeg reads.
ReadMovie readMovie(const std::string& path);

// The luma plane of the movie's frame index (from 0), each sample scaled to
// 0..1 of its depth, width x height, top row first.
std::vector<float> lumaOf(const std::string& path, int index);

// ffprobe's answers about the movie, asked with these arguments (after
// "-v error"): each "key=value" line of its output, surrounding quotes taken
// off the value. Throws std::runtime_error when ffprobe fails.
std::map<std::string, std::string> probeValues(const std::string& movie,
                                               const std::vector<std::string>& arguments);

} // namespace zanread_test
