// What an export to a movie is asked for: the codec and its profile, the
// quality of H.264 and what to burn in (BurnInFields.h; the
// size, as for images, is --resize or --width). A movie is an export whose
// OUT_PATTERN ends in .mov or .mp4; without --codec a .mov is ProRes and an
// .mp4 H.264.
//
//   prores  ProRes, --profile proxy, lt, 422, hq (the default) or 4444;
//           10-bit 4:2:2 (4:4:4 for 4444), in .mov.
//   dnxhr   DNxHR, --profile lb, sq, hq (the default), hqx or 444; 8-bit
//           4:2:2 up to hq, 10-bit 4:2:2 for hqx, 10-bit 4:4:4 for 444,
//           in .mov; at least 256x120.
//   h264    H.264 High, 8-bit 4:2:0, --crf 0-51 (18 by default), in .mp4
//           or .mov.
//
// The clip's sound goes beside the pictures unless --no-audio: 24-bit PCM
// in .mov, AAC in .mp4.
#pragma once

#include "BurnInFields.h"

#include <optional>
#include <string>

namespace zanread {

enum class MovieCodec
{
    ProRes,
    DnxHr,
    H264,
};

struct MovieOptions
{
    std::optional<MovieCodec> codec;
    std::string profile; // empty: the codec's default
    std::optional<int> crf;
    bool burnIn = false;
    std::optional<BurnInLayout> burnInFields; // --burn-in-fields: burns in these
    bool noAudio = false;                     // leave the clip's sound out

    bool anyGiven() const
    {
        return codec || !profile.empty() || crf || burnIn || burnInFields || noAudio;
    }
    // What to burn in, when anything.
    std::optional<BurnInLayout> burnInLayout() const
    {
        return burnInFields ? burnInFields
               : burnIn     ? std::optional<BurnInLayout>(BurnInLayout::standard())
                            : std::nullopt;
    }
};

// One profile of a codec, as FFmpeg's encoder names it.
struct MovieProfile
{
    const char* name;        // the user's: "hq"
    const char* encoderName; // the encoder's "profile" option: "hq", "dnxhr_hq"
    int pixelFormat;         // an AVPixelFormat
    int bits;                // of each sample
};

struct MovieCodecEntry
{
    MovieCodec codec;
    const char* name;    // "prores"
    const char* encoder; // FFmpeg's encoder: "prores_ks"
    const char* defaultProfile;
    std::initializer_list<MovieProfile> profiles;
    std::initializer_list<const char*> containers; // ".mov"
    // The encoder's smallest picture (0: any).
    int smallestWidth = 0;
    int smallestHeight = 0;
};

// Throws UsageError for a name not in the table, listing the names.
MovieCodec parseMovieCodec(const std::string& name);
const MovieCodecEntry& movieCodecEntry(MovieCodec codec);

// Whether path names a movie (.mov or .mp4, in any case).
bool isMoviePath(const std::string& path);

// What was asked, checked against the path: the codec (or the path's
// default), its profile (or the codec's default), and that the container
// holds the codec. Throws UsageError naming what does not fit.
struct MovieChoice
{
    const MovieCodecEntry* codec = nullptr;
    const MovieProfile* profile = nullptr;
    int crf = 18;
    const char* container = nullptr;    // FFmpeg's muxer: "mov" or "mp4"
    const char* soundEncoder = nullptr; // FFmpeg's, for the container's sound
};
MovieChoice chooseMovie(const MovieOptions& options, const std::string& path);

// Throws UsageError, naming the codec's limit and path, when a movie of
// width x height is smaller than the codec encodes.
void checkMovieSize(const MovieChoice& choice, int width, int height, const std::string& path);

} // namespace zanread
