// The sound stream of a movie: the clip's channels at its rate, encoded as
// the container holds them (24-bit PCM in .mov, AAC in .mp4) into the
// movie's muxer, which interleaves it with the pictures.
#pragma once

#include "MovieEncoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;

namespace zanread {

class MovieSound
{
  public:
    // Adds the stream to format, before its header is written. Throws
    // std::runtime_error saying why it cannot.
    MovieSound(AVFormatContext& format, const SoundSpec& spec);
    MovieSound(const MovieSound&) = delete;
    MovieSound& operator=(const MovieSound&) = delete;
    ~MovieSound();

    // The next samples, interleaved, full scale 1 (beyond it clipped).
    void write(const float* samples, std::size_t count);
    // Encodes what is left and drains the encoder.
    void finish();

  private:
    void encodePending(bool last);
    void send(AVFrame* frame);

    struct ContextDeleter
    {
        void operator()(AVCodecContext* context) const;
    };
    AVFormatContext& m_format;
    std::unique_ptr<AVCodecContext, ContextDeleter> m_codec;
    int m_stream = 0;
    int m_channels = 0;
    std::size_t m_frameSize = 0;  // samples a channel the encoder takes at a time
    std::vector<float> m_pending; // interleaved, not yet encoded
    std::int64_t m_next = 0;      // the next sample's time, in samples
};

} // namespace zanread
