// The boundary between zanread and its movie encoder, a module of its own
// (encoder/EncoderModule.cpp) that zanread loads only to write a movie:
// FFmpeg's libraries, and the hundred and more they bring in, take longer
// to load than most of zanread's commands take to run. The module is
// built with zanread, so the two share these C++ types; the one thing
// looked up by name is the function that gives the module's encoders.
#pragma once

#include "Framing.h"
#include "MovieOptions.h"
#include "Timecode.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zanread {

inline constexpr const char* kEncoderModuleFileName = "zanread_encoder.so";
inline constexpr const char* kEncoderFunctionName = "zanread_movie_encoders";

struct SoundSpec
{
    int channels = 0;
    int rate = 0;
    const char* encoder = nullptr; // FFmpeg's: "pcm_s24le", "aac"
};

// The primaries and curve a movie is tagged with, as FFmpeg numbers them
// (AVColorPrimaries, AVColorTransferCharacteristic): MovieColourTags.h.
struct MovieColourTags
{
    int primaries = 0;
    int transfer = 0;
};

struct MovieSpec
{
    MovieChoice choice;
    int width = 0; // of the movie, even
    int height = 0;
    // The part of each picture shown and where it lands in the movie's
    // raster (even offsets and sides), black around it; an empty source is
    // the whole picture scaled to the whole raster.
    PixelRect source;
    PixelRect target;
    FrameRate rate;
    // "HH:MM:SS:FF" counting the movie's own frames (';' before FF when
    // drop-frame), or empty.
    std::string timecode;
    std::string reel; // the reel name, in the timecode track and the movie's metadata
    std::string title;
    std::string shownAs; // the movie's final name, for messages
    // The display the pictures' code values are for; the matrix is always
    // BT.709's, the conversion made.
    MovieColourTags colour;
    // The encoder's own threads, for a codec whose frames depend on each
    // other (H.264); frames that stand alone (ProRes, DNxHR) are each
    // encoded on one thread, their caller's (MovieEncoder::encode).
    int threads = 1;
    // The clip's sound beside the pictures, or none.
    std::optional<SoundSpec> sound;
};

// A frame of the movie on its way to the file.
class EncodedFrame
{
  public:
    virtual ~EncodedFrame() = default;
};

// One movie being written (encoder/MovieWriter.h says how).
class MovieEncoder
{
  public:
    // Row y of a picture: its width x 3 interleaved 16-bit display code
    // values, good until the next call; rows are asked for from the top,
    // each at most once.
    using Rows = std::function<const std::uint16_t*(int y)>;

    virtual ~MovieEncoder() = default;

    // The frame at index in the movie, from a picture width x height, placed
    // in the movie's raster: encoded on the caller's thread when the codec's
    // frames stand alone, else kept for write. Any thread may call it,
    // several at once. Throws std::runtime_error.
    virtual std::unique_ptr<EncodedFrame> encode(const Rows& rows, int width, int height,
                                                 std::int64_t index) = 0;
    // Whether encode does the encoding, rather than write.
    virtual bool encodesOnCallers() const = 0;
    // The next frame of the movie, in the movie's order.
    virtual void write(std::unique_ptr<EncodedFrame> frame) = 0;
    // The next samples of its sound, interleaved (a movie with sound only).
    virtual void writeSound(const float* samples, std::size_t count) = 0;
    // Drains the encoder and writes the trailer.
    virtual void finish() = 0;
};

// What the module gives: a movie opened at path (a temporary name: the
// codec choice picks the muxer), its header written. Throws
// std::runtime_error saying why not, naming the movie by its shownAs name.
class MovieEncoders
{
  public:
    virtual std::unique_ptr<MovieEncoder> open(const std::string& path,
                                               const MovieSpec& spec) const = 0;

  protected:
    ~MovieEncoders() = default;
};

// The module's one function, named kEncoderFunctionName.
using MovieEncodersFunction = const MovieEncoders* (*)();

// The module's encoders, loaded from the program's lib folder on the first
// call. Throws std::runtime_error when it cannot be loaded.
const MovieEncoders& movieEncoders();

} // namespace zanread
