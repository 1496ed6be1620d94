/*
 * Converts RGB pictures to the codec's YUV format, encodes them and muxes them into a movie file
 * with optional sound. A MoviePicture does the scaling and placing in its constructor, touching
 * only its arguments and a frame of its own. MovieWriter's constructor opens the encoder,
 * describes the streams and writes the header, in that order; write then numbers each picture,
 * sends it to the encoder and drains the packets that are ready. finish must come last, since it
 * flushes the encoder before the trailer is written. FFmpeg objects sit in unique_ptrs, so a
 * failed check frees them as it throws.
 */
#include "MovieWriter.h"

#include "FfmpegCall.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <stdexcept>

namespace zanread {
namespace {

// FFmpeg's failures as exceptions.
void check(int code, const std::string& what)
{
    checkFfmpeg(code, what);
}

struct DictionaryDeleter
{
    // av_dict_free wants the address of a pointer so that it can null it; here that is the
    // parameter, a local copy.
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

struct ScalerDeleter
{
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// These are labels only and convert nothing. They have to agree with the matrix and range given to
// sws_setColorspaceDetails, and with the codec context's tags.
void tagBt709(AVFrame& frame)
{
    frame.color_primaries = AVCOL_PRI_BT709;
    frame.color_trc = AVCOL_TRC_BT709;
    frame.colorspace = AVCOL_SPC_BT709;
    frame.color_range = AVCOL_RANGE_MPEG;
}

} // namespace

void MoviePicture::FrameDeleter::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

MoviePicture::MoviePicture(MoviePicture&&) noexcept = default;
MoviePicture& MoviePicture::operator=(MoviePicture&&) noexcept = default;
MoviePicture::~MoviePicture() = default;

MoviePicture::MoviePicture(const MovieSpec& spec, const std::uint16_t* rgb, int width, int height)
    : m_frame(av_frame_alloc())
{
    if (!m_frame) {
        throw std::runtime_error("out of memory for a movie frame");
    }
    const auto format = static_cast<AVPixelFormat>(spec.choice.profile->pixelFormat);
    m_frame->format = format;
    m_frame->width = spec.width;
    m_frame->height = spec.height;
    tagBt709(*m_frame);
    // Format, width and height must be set before this call, which sizes the planes from them; 0
    // lets FFmpeg choose the alignment.
    check(av_frame_get_buffer(m_frame.get(), 0), "cannot make a movie frame");

    const bool whole = spec.source.width == 0;
    const PixelRect source = whole ? PixelRect{0, 0, width, height} : spec.source;
    const PixelRect target = whole ? PixelRect{0, 0, spec.width, spec.height} : spec.target;
    // Written as a subtraction so that x + width cannot overflow. With a 1920-wide picture and a
    // 1900-wide source, x may be 20 but not 21.
    if (source.x < 0 || source.y < 0 || source.width < 1 || source.height < 1 ||
        source.x > width - source.width || source.y > height - source.height) {
        throw std::runtime_error("the movie's picture lies outside the decoded frame");
    }
    if (!(target == PixelRect{0, 0, spec.width, spec.height})) {
        // A new frame's memory holds no defined values, so the bars must be painted. A target that
        // fills the raster skips this, as scaling overwrites it all.
        const std::ptrdiff_t linesizes[4] = {m_frame->linesize[0], m_frame->linesize[1],
                                             m_frame->linesize[2], m_frame->linesize[3]};
        check(av_image_fill_black(m_frame->data, linesizes, format, AVCOL_RANGE_MPEG, spec.width,
                                  spec.height),
              "cannot clear a movie frame");
    }

    std::unique_ptr<SwsContext, ScalerDeleter> scaler(sws_getContext(
        source.width, source.height, AV_PIX_FMT_RGB48, target.width, target.height, format,
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!scaler) {
        throw std::runtime_error("libswscale cannot convert " + std::to_string(source.width) + "x" +
                                 std::to_string(source.height) + " RGB to " +
                                 av_get_pix_fmt_name(format));
    }
    // Full-range RGB in, video-range BT.709 YUV out.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // The 1 and 0 are the full source range and the limited output range; then come brightness 0
    // and contrast and saturation at 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    const std::uint8_t* from[4] = {
        reinterpret_cast<const std::uint8_t*>(
            rgb + (static_cast<std::size_t>(source.y) * width + source.x) * 3),
        nullptr, nullptr, nullptr};
    // Three 16-bit samples make 6 bytes a pixel. The stride spans the whole picture's row even
    // when the source is narrower, so each step lands on the same column one row down.
    const int fromStride[4] = {width * 6, 0, 0, 0};
    if (target == PixelRect{0, 0, spec.width, spec.height}) {
        sws_scale(scaler.get(), from, fromStride, 0, source.height, m_frame->data,
                  m_frame->linesize);
        return;
    }
    // Scaled on its own, then copied into place between the bars: libswscale
    // may write a few pixels past the end of a row it scales.
    std::unique_ptr<AVFrame, FrameDeleter> placed(av_frame_alloc());
    if (!placed) {
        throw std::runtime_error("out of memory for a movie frame");
    }
    placed->format = format;
    placed->width = target.width;
    placed->height = target.height;
    check(av_frame_get_buffer(placed.get(), 0), "cannot make a movie frame");
    sws_scale(scaler.get(), from, fromStride, 0, source.height, placed->data, placed->linesize);
    // The target's corner in each plane: its offsets are even, so they fall
    // on whole chroma samples.
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(format);
    std::uint8_t* to[4] = {nullptr, nullptr, nullptr, nullptr};
    // A target at (240, 60) in 4:2:0 starts at (120, 30) in the chroma planes; in 4:2:2 only x is
    // halved. The step is the bytes per sample, 2 for the 10-bit formats, so x = 120 is 240 bytes
    // in.
    for (int plane = 0; plane < 4 && m_frame->data[plane] != nullptr; ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        const int x = chroma ? target.x >> layout->log2_chroma_w : target.x;
        const int y = chroma ? target.y >> layout->log2_chroma_h : target.y;
        to[plane] = m_frame->data[plane] +
                    static_cast<std::ptrdiff_t>(y) * m_frame->linesize[plane] +
                    x * layout->comp[0].step;
    }
    av_image_copy(to, m_frame->linesize, const_cast<const std::uint8_t**>(placed->data),
                  placed->linesize, format, target.width, target.height);
}

void MovieWriter::ContextDeleter::operator()(AVCodecContext* context) const
{
    avcodec_free_context(&context);
}

void MovieWriter::ContextDeleter::operator()(AVFormatContext* context) const
{
    // After finish pb is already null. Otherwise the file is closed here, before the context that
    // holds the pointer is freed.
    if (context->pb != nullptr) {
        avio_closep(&context->pb);
    }
    avformat_free_context(context);
}

MovieWriter::MovieWriter(const std::string& path, const MovieSpec& spec) : m_path(path)
{
    const MovieChoice& choice = spec.choice;
    const AVCodec* encoder = avcodec_find_encoder_by_name(choice.codec->encoder);
    if (encoder == nullptr) {
        throw std::runtime_error(std::string("FFmpeg here has no ") + choice.codec->encoder +
                                 " encoder");
    }
    AVFormatContext* format = nullptr;
    check(avformat_alloc_output_context2(&format, nullptr, choice.container, path.c_str()),
          "cannot make a movie");
    m_format.reset(format);
    m_codec.reset(avcodec_alloc_context3(encoder));
    if (!m_codec) {
        throw std::runtime_error("out of memory for the encoder");
    }
    AVCodecContext& codec = *m_codec;
    codec.width = spec.width;
    codec.height = spec.height;
    codec.pix_fmt = static_cast<AVPixelFormat>(choice.profile->pixelFormat);
    // The inverse of the frame rate, so one tick is one frame and write can simply count:
    // 24000/1001 fps gives 1001/24000 s.
    codec.time_base = AVRational{spec.rate.denominator, spec.rate.numerator};
    codec.framerate = AVRational{spec.rate.numerator, spec.rate.denominator};
    codec.sample_aspect_ratio = AVRational{1, 1};
    codec.color_primaries = AVCOL_PRI_BT709;
    codec.color_trc = AVCOL_TRC_BT709;
    codec.colorspace = AVCOL_SPC_BT709;
    codec.color_range = AVCOL_RANGE_MPEG;
    codec.thread_count = spec.threads;
    // Such containers keep the codec's headers in the file header. The encoder has to know before
    // it is opened.
    if ((m_format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        codec.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }

    AVDictionary* raw = nullptr;
    av_log_set_level(AV_LOG_ERROR); // the encoders' statistics are not for our users
    av_dict_set(&raw, "profile", choice.profile->encoderName, 0);
    if (choice.codec->codec == MovieCodec::H264) {
        av_dict_set_int(&raw, "crf", choice.crf, 0);
        av_dict_set(&raw, "preset", "fast", 0);
    }
    std::unique_ptr<AVDictionary, DictionaryDeleter> options(raw);
    // avcodec_open2 frees the dictionary it is given and leaves one of unused options in its
    // place. Ownership is let go before the call and taken back before check can throw.
    raw = options.release();
    const int opened = avcodec_open2(&codec, encoder, &raw);
    options.reset(raw);
    check(opened, std::string("cannot start the ") + choice.codec->encoder + " encoder");

    AVStream* stream = avformat_new_stream(m_format.get(), nullptr);
    if (stream == nullptr) {
        throw std::runtime_error("out of memory for the movie's stream");
    }
    m_stream = stream->index;
    // Copied only after avcodec_open2, which fills in the codec's extra data that the container
    // needs.
    check(avcodec_parameters_from_context(stream->codecpar, &codec), "cannot describe the stream");
    stream->time_base = codec.time_base;
    stream->avg_frame_rate = codec.framerate;
    stream->sample_aspect_ratio = codec.sample_aspect_ratio;
    if (!spec.timecode.empty()) {
        av_dict_set(&stream->metadata, "timecode", spec.timecode.c_str(), 0);
    }
    if (!spec.title.empty()) {
        av_dict_set(&m_format->metadata, "title", spec.title.c_str(), 0);
    }
    // The muxer's streams must all exist before avformat_write_header.
    if (spec.sound) {
        m_sound = std::make_unique<MovieSound>(*m_format, *spec.sound);
    }

    check(avio_open(&m_format->pb, path.c_str(), AVIO_FLAG_WRITE), "cannot open the movie");
    check(avformat_write_header(m_format.get(), nullptr), "cannot write the movie's header");
}

MovieWriter::~MovieWriter() = default;

void MovieWriter::write(MoviePicture picture)
{
    picture.m_frame->pts = m_next++;
    check(avcodec_send_frame(m_codec.get(), picture.m_frame.get()), "cannot encode a frame");
    // Emptying the encoder after each frame keeps it ready to accept the next one.
    drain();
}

void MovieWriter::writeSound(const float* samples, std::size_t count)
{
    if (m_sound) {
        m_sound->write(samples, count);
    }
}

void MovieWriter::drain()
{
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!packet) {
        throw std::runtime_error("out of memory for a packet");
    }
    AVStream* stream = m_format->streams[m_stream];
    // One frame may yield no packet or several. EAGAIN means the encoder wants more frames; EOF
    // comes once finish has flushed it.
    for (;;) {
        const int received = avcodec_receive_packet(m_codec.get(), packet.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return;
        }
        check(received, "cannot encode a frame");
        // The muxer may have replaced the stream's time base when writing the header. From 1/24 to
        // 1/12288, frame 3 becomes 1536.
        av_packet_rescale_ts(packet.get(), m_codec->time_base, stream->time_base);
        packet->stream_index = m_stream;
        check(av_interleaved_write_frame(m_format.get(), packet.get()), "cannot write the movie");
    }
}

void MovieWriter::finish()
{
    // A null frame starts the flush, after which the encoder takes no more pictures; drain then
    // runs to EOF.
    check(avcodec_send_frame(m_codec.get(), nullptr), "cannot finish encoding");
    drain();
    if (m_sound) {
        m_sound->finish();
    }
    check(av_write_trailer(m_format.get()), "cannot finish the movie");
    // Closed here rather than left to the deleter, so that a failure in the last writes is
    // reported.
    check(avio_closep(&m_format->pb), "cannot close the movie");
}

} // namespace zanread
