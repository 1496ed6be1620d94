// What a synthetic clip looks like, and the writer that makes one. Every
// test in the project makes its fixture clips with this.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace r3dclip {

enum class Pattern
{
    Chart,
    Ramp,
    Noise
};

// A marker the camera set during record: a still frame, or a range of
// frames (zero-based, both ends included).
struct MarkerSpec
{
    bool still = true;
    int firstFrame = 0, lastFrame = 0;
};

struct ClipSpec
{
    int width = 2048, height = 1080, frames = 24;
    float fps = 24;
    bool hdrx = false;
    float hdrStops = 3; // hdrx: two tracks, "hdr_mode" 2
    std::string sensor = "MONSTRO 8K VV";
    // Where the clip's two timecodes start, "HH:MM:SS:FF" (';' before the
    // frames allowed at the drop-frame rates).
    std::string edgeTimecode = "01:00:00:00";
    std::string absoluteTimecode = "01:00:00:00";
    // Width over height of one pixel as shown: 2 for a 2x anamorphic lens,
    // whose pictures are desqueezed to twice their width.
    float pixelAspect = 1;
    // Set items: a key of the item list keeps its type when the value reads
    // as one, and is set where the list keeps it (clip, frames or both);
    // any other value, and a new key, is an int if it parses as one, a
    // float if it parses as one, a string otherwise.
    std::vector<std::pair<std::string, std::string>> meta;
    // Set an item of every frame alone, typed the same way.
    std::vector<std::pair<std::string, std::string>> frameMeta;
    // Keys left out of the clip and its frames, as older cameras and SDKs
    // lack some items (even those RED's SDK always has today).
    std::vector<std::string> omitMeta;
    Pattern pattern = Pattern::Chart;
    // Frame indices whose coded data is damaged (the CRC no longer matches).
    std::vector<int> corruptFrames;
    // Frame indices the camera dropped: stored without picture data.
    std::vector<int> droppedFrames;
    bool lossless = false;
    int quality = 90; // 1..100 for lossy
    // The colour version the clip is recorded for (1 and 2 Legacy, 3 IPP2
    // as current cameras record, 4 Broadcast) and the lowest it accepts. A
    // path ending in ".nev" makes a Nikon N-RAW clip, which is IPP2 only.
    int colorVersion = 3;
    int minColorVersion = 1;
    // Nikon's R3D NE: a .R3D file that is a clip of its own, IPP2 only,
    // sensor "NIKON", which may record float sound.
    bool r3dNe = false;
    // Frames a part holds: 0 writes one file; N > 0 writes the clip as a
    // camera does, in parts NAME_001.R3D, NAME_002.R3D, ... of N frames
    // each (the path names the first).
    int partFrames = 0;
    // Channels of camera sound (0 to 4) at 48 kHz: 24-bit integers, or
    // 32-bit floats (R3D NE only). Each channel is a tone of its own, and
    // each frame listed in audioClicks a loud burst on every channel (a
    // slate's clap): audioSignal gives the values.
    int audioChannels = 0;
    bool floatAudio = false;
    std::vector<int> audioClicks;
    std::vector<MarkerSpec> markers;
    // The look set on the camera for IPP2's creative stage, recorded with
    // an IPP2 clip and on by default: an ASC CDL of ten numbers (slope,
    // offset and power of red, green and blue, then saturation), none when
    // empty, also written as an ASC CDL file beside the clip; and a
    // creative 3D LUT, the .cube file at this path, copied beside the clip
    // under its own file name, none when empty.
    std::vector<float> cdl;
    std::string lookLut;
};

// Whether writeClip makes a Nikon N-RAW file of this path: its name ends in
// ".nev", in any case.
bool isNikonPath(const std::string& path);

// Writes the clip to a temporary file beside `path` and renames it into
// place. Throws std::runtime_error naming the path and the reason.
void writeClip(const std::string& path, const ClipSpec& spec);

// The clip's sound as recorded, full scale 1: channel `channel`'s value at
// sample `sample` (48 kHz, the clip's first frame starts at sample 0). Its
// 24-bit code is the value times 2^23 - 1, rounded (held to 24 bits); a
// float clip holds the value as a float. A click goes above full scale in
// a float clip, which has the headroom.
double audioSignal(const ClipSpec& spec, int channel, std::int64_t sample);
// The sample frame `frame` starts at: the sound runs on the video rate's
// clock, frame f at floor(f * 48000 / rate) with the clip's exact rate
// (24000/1001 for 23.976).
std::int64_t audioFrameStart(const ClipSpec& spec, std::int64_t frame);

struct Rgb
{
    float r, g, b;
};

// The scene of the clip's pattern, in scene-linear RWG (1.0 = diffuse
// white), at pixel (x, y) of frame `frame`.
Rgb chartScene(const ClipSpec& spec, int x, int y, int frame);

// The 24 patches: their linear RWG values and their rectangles
// [x0, x1) x [y0, y1) in a clip of the given size.
struct Patch
{
    std::string name;
    Rgb linear;
    int x0, y0, x1, y1;
};
std::vector<Patch> chartPatches(int width, int height);

struct Rect
{
    int x0, y0, x1, y1;
};
// The highlight region: its scene value clips track 0 at whiteLinear but
// not track 1 of an HDRx clip.
Rect chartHighlight(int width, int height);
// The grey ramp: scene value rises linearly from left to right.
Rect chartRamp(int width, int height);
// The bar that moves: its rectangle in frame `frame`.
Rect chartMovingBar(int width, int height, int frame);

} // namespace r3dclip
