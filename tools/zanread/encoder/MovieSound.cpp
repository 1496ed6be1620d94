/*
 * Encodes interleaved float samples and muxes the packets into an AVFormatContext that it borrows
 * and that must outlive it. The constructor opens the encoder and adds the stream. write appends
 * to m_pending, from which encodePending cuts encoder frames, timed by m_next, and send passes
 * each to the encoder and muxes the packets that come out. finish must follow the last write and
 * precede the movie's trailer, since it still produces packets.
 */
#include "MovieSound.h"

#include "FfmpegCall.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace zanread {
namespace {

// Samples a channel handed to an encoder that takes any number at a time.
constexpr std::size_t kPcmFrameSize = 2048;
// AAC's bit rate a channel.
constexpr std::int64_t kAacBitsPerChannel = 96000;

// The first sample format of the encoder's that this writer can fill.
AVSampleFormat sampleFormatFor(const AVCodec& encoder)
{
    // The encoder's own order decides among the three formats that encodePending can fill. A null
    // or exhausted list ends in the throw below.
    for (const AVSampleFormat* format = encoder.sample_fmts;
         format && *format != AV_SAMPLE_FMT_NONE; ++format) {
        if (*format == AV_SAMPLE_FMT_S32 || *format == AV_SAMPLE_FMT_FLTP ||
            *format == AV_SAMPLE_FMT_FLT) {
            return *format;
        }
    }
    throw std::runtime_error(std::string("the ") + encoder.name +
                             " encoder takes no sample format zanread writes");
}

// A clip's channels are its microphones, side by side. PCM, which takes
// any layout, gets mono, stereo or, beyond two channels, no positions at
// all, so that no player takes the third for the LFE of a 2.1 or the
// fourth for the back of a 4.0. AAC places channels by their count: it
// gets its default.
bool isPcm(const AVCodec& encoder)
{
    // FFmpeg numbers its PCM codecs from AV_CODEC_ID_PCM_S16LE up to the
    // first ADPCM one.
    return encoder.id >= AV_CODEC_ID_PCM_S16LE && encoder.id < AV_CODEC_ID_ADPCM_IMA_QT;
}

void setChannelLayout(AVCodecContext& codec, const AVCodec& encoder, int channels)
{
    if (isPcm(encoder) && channels > 2) {
        // An unspecified order holds a channel count and no speaker positions; whatever layout was
        // there is cleared first.
        av_channel_layout_uninit(&codec.ch_layout);
        codec.ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
        codec.ch_layout.nb_channels = channels;
        return;
    }
    av_channel_layout_default(&codec.ch_layout, channels);
}

} // namespace

void MovieSound::ContextDeleter::operator()(AVCodecContext* context) const
{
    avcodec_free_context(&context);
}

MovieSound::MovieSound(AVFormatContext& format, const SoundSpec& spec)
    : m_format(format), m_channels(spec.channels)
{
    const AVCodec* encoder = avcodec_find_encoder_by_name(spec.encoder);
    if (encoder == nullptr) {
        throw std::runtime_error(std::string("FFmpeg here has no ") + spec.encoder + " encoder");
    }
    m_codec.reset(avcodec_alloc_context3(encoder));
    if (!m_codec) {
        throw std::runtime_error("out of memory for the sound encoder");
    }
    AVCodecContext& codec = *m_codec;
    codec.sample_rate = spec.rate;
    codec.sample_fmt = sampleFormatFor(*encoder);
    setChannelLayout(codec, *encoder, spec.channels);
    // One tick a sample, so that a frame's pts is a plain count of samples: at 48000 Hz, pts 48000
    // is one second.
    codec.time_base = AVRational{1, spec.rate};
    // The float formats get a target rate, 192000 bit/s for two channels. For S32 the encoder's
    // default stands, as the rate of PCM follows from its sample size.
    if (codec.sample_fmt != AV_SAMPLE_FMT_S32) {
        codec.bit_rate = kAacBitsPerChannel * spec.channels;
    }
    // Such containers keep the codec's setup data in their header, not in the packets. The encoder
    // must know this before it is opened.
    if ((format.oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        codec.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    checkFfmpeg(avcodec_open2(&codec, encoder, nullptr),
                std::string("cannot start the ") + spec.encoder + " encoder");
    // Known only once the encoder is open; 0 means that it takes any number of samples.
    m_frameSize = codec.frame_size > 0 ? std::size_t(codec.frame_size) : kPcmFrameSize;

    AVStream* stream = avformat_new_stream(&format, nullptr);
    if (stream == nullptr) {
        throw std::runtime_error("out of memory for the movie's sound stream");
    }
    m_stream = stream->index;
    // Copied after opening, because opening the encoder may fill in setup data that the container
    // needs.
    checkFfmpeg(avcodec_parameters_from_context(stream->codecpar, &codec),
                "cannot describe the sound stream");
    stream->time_base = codec.time_base;
}

MovieSound::~MovieSound() = default;

void MovieSound::write(const float* samples, std::size_t count)
{
    // count is samples a channel: 1000 of stereo append 2000 floats. m_pending therefore holds
    // whole groups of channels, and the divisions by channels in encodePending leave no remainder.
    m_pending.insert(m_pending.end(), samples, samples + count * std::size_t(m_channels));
    encodePending(false);
}

void MovieSound::finish()
{
    encodePending(true);
    // A null frame tells the encoder that no more will come, and send then collects what it still
    // held. The encoder accepts no samples after this.
    send(nullptr);
}

// Whole encoder frames of the pending samples; with last, the rest too (as a
// short frame where the encoder takes one, padded with silence otherwise).
void MovieSound::encodePending(bool last)
{
    const std::size_t channels = std::size_t(m_channels);
    const bool shortLast = (m_codec->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME |
                                                            AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
    // Floats consumed so far, over all channels. They are erased once after the loop, which spares
    // moving the remainder down for each frame.
    std::size_t used = 0;
    while (m_pending.size() - used >= m_frameSize * channels || (last && m_pending.size() > used)) {
        const std::size_t available = (m_pending.size() - used) / channels;
        const std::size_t count = std::min(available, m_frameSize);
        std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
        if (!frame) {
            throw std::runtime_error("out of memory for a sound frame");
        }
        frame->format = m_codec->sample_fmt;
        frame->sample_rate = m_codec->sample_rate;
        checkFfmpeg(av_channel_layout_copy(&frame->ch_layout, &m_codec->ch_layout),
                    "cannot lay out a sound frame");
        // With a frame size of 1024 and 300 samples left, an encoder that takes short frames gets
        // 300; another gets 1024, the last 724 of them silence.
        frame->nb_samples = int(count < m_frameSize && !shortLast ? m_frameSize : count);
        checkFfmpeg(av_frame_get_buffer(frame.get(), 0), "cannot make a sound frame");
        checkFfmpeg(av_frame_make_writable(frame.get()), "cannot write a sound frame");
        const float* in = m_pending.data() + used;
        for (std::size_t n = 0; n < std::size_t(frame->nb_samples); ++n) {
            for (std::size_t c = 0; c < channels; ++c) {
                const float value =
                    n < count ? std::clamp(in[n * channels + c], -1.0f, 1.0f) : 0.0f;
                switch (m_codec->sample_fmt) {
                case AV_SAMPLE_FMT_S32:
                    // 0.5 becomes 1073741824. Full scale 1.0 would be 2147483648, one more than an
                    // int32 holds, so the upper limit is 2147483647; -1.0 fits exactly.
                    reinterpret_cast<std::int32_t*>(frame->data[0])[n * channels + c] =
                        std::int32_t(std::lround(
                            std::clamp(double(value) * 2147483648.0, -2147483648.0, 2147483647.0)));
                    break;
                case AV_SAMPLE_FMT_FLTP:
                    // Planar samples have one plane a channel. extended_data reaches all of them,
                    // where data has room for eight.
                    reinterpret_cast<float*>(frame->extended_data[c])[n] = value;
                    break;
                default:
                    reinterpret_cast<float*>(frame->data[0])[n * channels + c] = value;
                    break;
                }
            }
        }
        frame->pts = m_next;
        // Counts real samples without the padding: a frame of 1024 and a last one of 300 leave
        // m_next at 1324.
        m_next += std::int64_t(count);
        used += count * channels;
        send(frame.get());
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(used));
}

void MovieSound::send(AVFrame* frame)
{
    // Each call takes out every packet that is ready before it returns, so the encoder has room
    // for the next frame and does not refuse it with EAGAIN.
    checkFfmpeg(avcodec_send_frame(m_codec.get(), frame), "cannot encode the sound");
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!packet) {
        throw std::runtime_error("out of memory for a packet");
    }
    AVStream* stream = m_format.streams[m_stream];
    for (;;) {
        // A frame may yield no packet or several. EAGAIN means that the encoder wants more
        // samples, EOF that it is drained after the null frame.
        const int received = avcodec_receive_packet(m_codec.get(), packet.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return;
        }
        checkFfmpeg(received, "cannot encode the sound");
        // Writing the header may have replaced the time base the constructor asked for, so the
        // packet's times are converted from samples to whatever the stream uses now.
        av_packet_rescale_ts(packet.get(), m_codec->time_base, stream->time_base);
        packet->stream_index = m_stream;
        // The muxer takes over the packet's data and leaves the packet blank, so the same one
        // serves the next turn.
        checkFfmpeg(av_interleaved_write_frame(&m_format, packet.get()), "cannot write the movie");
    }
}

} // namespace zanread
