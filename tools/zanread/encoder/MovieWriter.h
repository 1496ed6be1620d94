// One movie written through FFmpeg's libraries: pictures in display code
// values become the codec's YUV (BT.709 matrix, video range) at the movie's
// size by libswscale, and are encoded and muxed in the order given. The
// stream and the container are tagged with that matrix and the display's
// primaries and curve (MovieColourTags), carry the exact rational
// frame rate and, when given, a timecode track starting at the first
// frame's timecode, with the reel's name as "reel_name" in the track and in
// the movie's metadata, where editing applications read it, and the clip's
// sound (MovieSound.h).
#pragma once

#include "MovieEncoder.h"
#include "MovieSound.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct AVBufferPool;
struct AVFrame;
struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;

namespace zanread {

// The memory of a movie's pictures, each taken back once the encoder is
// done with its picture: a picture's worth of fresh pages every frame costs
// the kernel about as much as filling them. Any thread may take from it.
class PicturePool
{
  public:
    // For pictures of the movie's raster and pixel format.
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
    using Rows = MovieEncoder::Rows;
    // A picture width x height whose rows come from rows (MovieEncoder.h),
    // placed in the MovieSpec's raster, in memory of the pool made for that
    // spec. Throws std::runtime_error.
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

// A frame of the movie on its way to the file: encoded already when the
// codec's frames stand alone, otherwise the picture the encoder is still to
// take in the movie's order.
class MovieFrame
{
  public:
    MovieFrame(MovieFrame&&) noexcept;
    MovieFrame& operator=(MovieFrame&&) noexcept;
    ~MovieFrame();

  private:
    friend class MovieWriter;
    explicit MovieFrame(MoviePicture picture);
    MovieFrame() = default;
    struct PacketDeleter
    {
        void operator()(AVPacket* packet) const;
    };
    std::optional<MoviePicture> m_picture;
    std::vector<std::unique_ptr<AVPacket, PacketDeleter>> m_packets;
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

    // The frame at index in the movie, from its picture: encoded here, on
    // the caller's thread, when the codec's frames stand alone (the packets
    // do not depend on which thread or encoder made them), else kept for
    // write. Any thread may call it, several at once. Throws
    // std::runtime_error.
    MovieFrame encode(MoviePicture picture, std::int64_t index);
    // Whether encode does the encoding, rather than write.
    bool encodesOnCallers() const { return m_framesStandAlone; }
    // The next frame of the movie, in the movie's order.
    void write(MovieFrame frame);
    // The next samples of its sound, interleaved (a movie with sound only).
    void writeSound(const float* samples, std::size_t count);
    // Drains the encoder and writes the trailer.
    void finish();

  private:
    struct ContextDeleter
    {
        void operator()(AVCodecContext* context) const;
        void operator()(AVFormatContext* context) const;
    };
    using Encoder = std::unique_ptr<AVCodecContext, ContextDeleter>;

    Encoder openEncoder(int threads) const;
    void drain();
    void mux(AVPacket& packet);

    std::string m_path;
    std::string m_shownAs;
    MovieSpec m_spec;
    const AVCodec* m_encoder = nullptr;
    // Frames that stand alone are encoded on the callers' threads, each
    // by an encoder of its own from this pool: one encoder's slice threads
    // would make every frame wait for the slowest of them.
    bool m_framesStandAlone = false;
    std::mutex m_idleLock;
    std::vector<Encoder> m_idle;
    Encoder m_codec; // describes the stream; encodes frames that depend on each other
    std::unique_ptr<AVFormatContext, ContextDeleter> m_format;
    std::unique_ptr<MovieSound> m_sound;
    int m_stream = 0;
};

} // namespace zanread
