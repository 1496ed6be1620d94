/*
 * Turns a movie export's options and output path into a MovieChoice, driven by two constant
 * tables, one of codecs and one of containers. chooseMovie settles the container from the path's
 * extension first, then the codec, then the profile, because each default depends on the step
 * before. What does not fit ends in a UsageError. The choice points into the codec table rather
 * than copying from it, and checkMovieSize reads the size limits through that pointer.
 */
#include "MovieOptions.h"

#include "UsageError.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace zanread {
namespace {

// Rows and their profiles are handed out by reference and pointer, so the table must outlive each
// MovieChoice; static storage sees to that. A row that leaves out the last two numbers, as ProRes
// and H.264 do, gets 0 for both and so sets no lower size limit.
const MovieCodecEntry kCodecs[] = {
    {MovieCodec::ProRes,
     "prores",
     "prores_ks",
     "hq",
     {{"proxy", "proxy", AV_PIX_FMT_YUV422P10LE, 10},
      {"lt", "lt", AV_PIX_FMT_YUV422P10LE, 10},
      {"422", "standard", AV_PIX_FMT_YUV422P10LE, 10},
      {"hq", "hq", AV_PIX_FMT_YUV422P10LE, 10},
      {"4444", "4444", AV_PIX_FMT_YUV444P10LE, 10}},
     {".mov"}},
    {MovieCodec::DnxHr,
     "dnxhr",
     "dnxhd",
     "hq",
     {{"lb", "dnxhr_lb", AV_PIX_FMT_YUV422P, 8},
      {"sq", "dnxhr_sq", AV_PIX_FMT_YUV422P, 8},
      {"hq", "dnxhr_hq", AV_PIX_FMT_YUV422P, 8},
      {"hqx", "dnxhr_hqx", AV_PIX_FMT_YUV422P10LE, 10},
      {"444", "dnxhr_444", AV_PIX_FMT_YUV444P10LE, 10}},
     {".mov"},
     256,
     120},
    {MovieCodec::H264,
     "h264",
     "libx264",
     "high",
     {{"high", "high", AV_PIX_FMT_YUV420P, 8}},
     {".mp4", ".mov"}},
};

struct Container
{
    const char* extension;
    const char* muxer;
    const char* soundEncoder;
};

// Editorial .mov takes uncompressed sound; .mp4, for viewing, AAC.
const Container kContainers[] = {{".mov", "mov", "pcm_s24le"}, {".mp4", "mp4", "aac"}};

std::string extensionOf(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    // std::tolower is undefined for negative values, so bytes go in as unsigned char. CLIP.MOV
    // gives .mov; a path with no extension gives an empty string, which matches no container.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

template <class List, class Name> std::string namesOf(const List& list, Name name)
{
    std::string text;
    for (const auto& entry : list) {
        text += (text.empty() ? "" : ", ") + std::string(name(entry));
    }
    return text;
}

} // namespace

MovieCodec parseMovieCodec(const std::string& name)
{
    for (const MovieCodecEntry& entry : kCodecs) {
        if (name == entry.name) {
            return entry.codec;
        }
    }
    throw UsageError("unknown --codec '" + name + "' (use " +
                     namesOf(kCodecs, [](const MovieCodecEntry& e) { return e.name; }) + ")");
}

const MovieCodecEntry& movieCodecEntry(MovieCodec codec)
{
    // Dereferenced without a check: an enumerator added to MovieCodec needs a row in kCodecs too.
    return *std::find_if(std::begin(kCodecs), std::end(kCodecs),
                         [&](const MovieCodecEntry& entry) { return entry.codec == codec; });
}

bool isMoviePath(const std::string& path)
{
    const std::string extension = extensionOf(path);
    return std::any_of(std::begin(kContainers), std::end(kContainers),
                       [&](const Container& c) { return extension == c.extension; });
}

MovieChoice chooseMovie(const MovieOptions& options, const std::string& path)
{
    const std::string extension = extensionOf(path);
    const auto container =
        std::find_if(std::begin(kContainers), std::end(kContainers),
                     [&](const Container& c) { return extension == c.extension; });
    if (container == std::end(kContainers)) {
        throw UsageError(
            "--codec, --profile, --crf, --burn-in, --burn-in-fields and --no-audio apply to "
            "movies (.mov or .mp4), not to " +
            path);
    }
    MovieChoice choice;
    choice.container = container->muxer;
    choice.soundEncoder = container->soundEncoder;
    choice.codec = &movieCodecEntry(
        options.codec.value_or(extension == ".mp4" ? MovieCodec::H264 : MovieCodec::ProRes));
    const auto& containers = choice.codec->containers;
    // ProRes asked for with an .mp4 path passes the container lookup but stops here, with "prores
    // is written in .mov, not .mp4".
    if (std::find_if(containers.begin(), containers.end(),
                     [&](const char* c) { return extension == c; }) == containers.end()) {
        throw UsageError(std::string(choice.codec->name) + " is written in " +
                         namesOf(containers, [](const char* c) { return c; }) + ", not " +
                         extension);
    }
    const std::string profile =
        options.profile.empty() ? choice.codec->defaultProfile : options.profile;
    // Names are matched exactly, case included, unlike the extension. The stored pointer goes to
    // the table's own entry, and no match leaves it null for the check below.
    for (const MovieProfile& entry : choice.codec->profiles) {
        if (profile == entry.name) {
            choice.profile = &entry;
        }
    }
    if (choice.profile == nullptr) {
        throw UsageError(
            "unknown --profile '" + profile + "' for " + choice.codec->name + " (use " +
            namesOf(choice.codec->profiles, [](const MovieProfile& p) { return p.name; }) + ")");
    }
    // Tested against the settled codec, not the option: --crf 20 with a .mov path and no --codec
    // is refused, since the default there is ProRes.
    if (options.crf && choice.codec->codec != MovieCodec::H264) {
        throw UsageError("--crf applies to h264, not to " + std::string(choice.codec->name));
    }
    choice.crf = options.crf.value_or(18);
    return choice;
}

void checkMovieSize(const MovieChoice& choice, int width, int height, const std::string& path)
{
    const MovieCodecEntry& codec = *choice.codec;
    // Either side alone is enough to refuse: DNxHR at 1920x100 fails on its height though its
    // width is ample.
    if (width < codec.smallestWidth || height < codec.smallestHeight) {
        throw UsageError(std::string(codec.name) + " needs a picture of at least " +
                         std::to_string(codec.smallestWidth) + "x" +
                         std::to_string(codec.smallestHeight) + ", and " + path + " would be " +
                         std::to_string(width) + "x" + std::to_string(height) +
                         " (choose a larger size or another --codec)");
    }
}

} // namespace zanread
