// One movie written through FFmpeg's libraries: pictures in display code
// values become the codec's YUV (BT.709 matrix, video range) at the movie's
// size by libswscale, and are encoded and muxed in the order given. The
// stream and the container are tagged BT.709 (primaries, transfer and
// matrix), carry the exact rational frame rate and, when given, a timecode
// track starting at the first frame's timecode, with the reel's name as
// "reel_name" in the track and in the movie's metadata, where editing
// applications read it, and the clip's sound (MovieSound.h).
#pragma once

#include "Framing.h"
#include "MovieOptions.h"
#include "MovieSound.h"
#include "Timecode.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct AVBufferPool;
struct AVFrame;
struct AVCodecContext;
struct AVFormatContext;

namespace zanread {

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
    int threads = 1;     // the encoder's own
    // The clip's sound beside the pictures, or none.
    std::optional<SoundSpec> sound;
};

// The memory of a movie's pictures, each taken back once the encoder is
// done with its picture: a picture's worth of fresh pages every frame costs
// the kernel about as much as filling them. Any thread may take from it.
class PicturePool
{
  public:
    // For pictures of the spec's raster and pixel format.
    explicit PicturePool(const MovieSpec& spec);
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;
    // Pictures still held keep their memory.
    ~PicturePool();

  private:
    friend class MoviePicture;
    struct PoolDeleter
    {
        void operator()(AVBufferPool* pool) const;
    };
    int m_lineBytes[4] = {};
    int m_paddedHeight = 0;
    std::unique_ptr<AVBufferPool, PoolDeleter> m_pool;
};

// A picture converted for the encoder; made on any thread.
class MoviePicture
{
  public:
    // rgb: interleaved 16-bit display code values, width x height, top row
    // first; placed in the MovieSpec's raster, in memory of the pool made
    // for that spec. Throws std::runtime_error.
    MoviePicture(const MovieSpec& spec, PicturePool& pool, const std::uint16_t* rgb, int width,
                 int height);
    // The same from a picture made a row at a time: rows(y) gives row y's
    // width x 3 codes, good until its next call; rows are asked for from
    // the top, each at most once.
    using Rows = std::function<const std::uint16_t*(int y)>;
    MoviePicture(const MovieSpec& spec, PicturePool& pool, const Rows& rows, int width, int height);
    MoviePicture(MoviePicture&&) noexcept;
    MoviePicture& operator=(MoviePicture&&) noexcept;
    ~MoviePicture();

  private:
    friend class MovieWriter;
    struct FrameDeleter
    {
        void operator()(AVFrame* frame) const;
    };
    std::unique_ptr<AVFrame, FrameDeleter> m_frame;
};

class MovieWriter
{
  public:
    // Opens path (a temporary name: the codec choice picks the muxer) and
    // writes the movie's header. Throws std::runtime_error saying why and
    // naming the movie by its shownAs name.
    MovieWriter(const std::string& path, const MovieSpec& spec);
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;
    // Closes the file; an unfinished movie is left incomplete.
    ~MovieWriter();

    // The next frame of the movie.
    void write(MoviePicture picture);
    // The next samples of its sound, interleaved (a movie with sound only).
    void writeSound(const float* samples, std::size_t count);
    // Drains the encoder and writes the trailer.
    void finish();

  private:
    void drain();

    struct ContextDeleter
    {
        void operator()(AVCodecContext* context) const;
        void operator()(AVFormatContext* context) const;
    };
    std::string m_path;
    std::string m_shownAs;
    std::unique_ptr<AVCodecContext, ContextDeleter> m_codec;
    std::unique_ptr<AVFormatContext, ContextDeleter> m_format;
    std::unique_ptr<MovieSound> m_sound;
    int m_stream = 0;
    std::int64_t m_next = 0;
};

} // namespace zanread
