/*
 * Turns RGB rows into YUV pictures, encodes them and muxes them, with optional sound, into one
 * movie. MoviePicture scales into a buffer from PicturePool. If m_framesStandAlone,
 * MovieWriter::encode compresses on the calling thread with an encoder from m_idle, and write only
 * muxes; otherwise encode just stamps the picture, and write feeds the single encoder m_codec. The
 * idle list has a lock, the muxer has none: write, writeSound and finish must come one at a time,
 * frames in order and finish last.
 */
#include "MovieWriter.h"

#include "FfmpegCall.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zanread {
namespace {

// FFmpeg's failures as exceptions.
void check(int code, const std::string& what)
{
    checkFfmpeg(code, what);
}

struct DictionaryDeleter
{
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

struct ScalerDeleter
{
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The converter of this thread from planar RGB pictures width x height to
// outWidth x outHeight of format, kept while they stay the same: making one
// costs about as much as converting a frame.
SwsContext* scalerFor(int width, int height, int outWidth, int outHeight, AVPixelFormat format)
{
    struct Cached
    {
        int width = 0, height = 0, outWidth = 0, outHeight = 0;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        std::unique_ptr<SwsContext, ScalerDeleter> scaler;
    };
    // One a thread, because a scaler keeps rows between slices and cannot serve two conversions at
    // once.
    thread_local Cached cached;
    if (cached.scaler && cached.width == width && cached.height == height &&
        cached.outWidth == outWidth && cached.outHeight == outHeight && cached.format == format) {
        return cached.scaler.get();
    }
    cached.scaler.reset(sws_getContext(width, height, AV_PIX_FMT_GBRP16LE, outWidth, outHeight,
                                       format, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                       nullptr, nullptr, nullptr));
    // After a failure the scaler is null, so the sizes kept from an earlier one cannot match on
    // the next call.
    if (!cached.scaler) {
        throw std::runtime_error("libswscale cannot convert " + std::to_string(width) + "x" +
                                 std::to_string(height) + " RGB to " + av_get_pix_fmt_name(format));
    }
    // Full-range RGB in, video-range BT.709 YUV out.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // The 1 after the first table marks the input as full range, the 0 after the second marks the
    // output as video range. Brightness 0 and contrast and saturation of 1 << 16, which is 1.0 in
    // 16.16 fixed point, leave the picture as it is.
    sws_setColorspaceDetails(cached.scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    cached.width = width;
    cached.height = height;
    cached.outWidth = outWidth;
    cached.outHeight = outHeight;
    cached.format = format;
    return cached.scaler.get();
}

// A row of interleaved RGB split into FFmpeg's planes, green, blue, red.
__attribute__((target_clones("avx2", "default"))) void
splitRow(const std::uint16_t* rgb, std::size_t pixels, std::uint16_t* green, std::uint16_t* blue,
         std::uint16_t* red)
{
    // Pixel 2 comes from rgb[6], rgb[7] and rgb[8]. target_clones has the loop built both for AVX2
    // and for the base instruction set, and the processor decides at run time which one runs.
    for (std::size_t x = 0; x < pixels; ++x) {
        red[x] = rgb[3 * x];
        green[x] = rgb[3 * x + 1];
        blue[x] = rgb[3 * x + 2];
    }
}

// The part `source` of the picture whose rows come from `rows`, through the
// scaler into `out`. libswscale reads planar RGB several times
// faster than interleaved, and takes a picture in slices from the top: each
// slice of rows is split into planes in memory that stays in the cache
// while the scaler reads it, and that the thread keeps from frame to frame.
void scaleInSlices(SwsContext* scaler, const MoviePicture::Rows& rows, const PixelRect& source,
                   AVFrame& out)
{
    constexpr int kSliceRows = 16;
    const std::size_t planePixels = static_cast<std::size_t>(source.width) * kSliceRows;
    thread_local std::vector<std::uint16_t> slice;
    // Three planes of 16 rows: a width of 1920 takes 3 x 30720 samples. Once grown, the vector
    // keeps its capacity, so later frames of that size or smaller allocate nothing.
    slice.resize(planePixels * 3);
    std::uint16_t* green = slice.data();
    std::uint16_t* blue = green + planePixels;
    std::uint16_t* red = blue + planePixels;
    // The planes must stand in the order of AV_PIX_FMT_GBRP16LE, green, blue, red, or the colours
    // would change places.
    const std::uint8_t* from[4] = {reinterpret_cast<const std::uint8_t*>(green),
                                   reinterpret_cast<const std::uint8_t*>(blue),
                                   reinterpret_cast<const std::uint8_t*>(red), nullptr};
    // Strides are in bytes, two a sample.
    const int fromStride[4] = {source.width * 2, source.width * 2, source.width * 2, 0};
    for (int y0 = 0; y0 < source.height; y0 += kSliceRows) {
        // The last slice may be shorter: 1080 rows make 67 slices of 16 and one of 8.
        const int sliceRows = std::min(kSliceRows, source.height - y0);
        for (int y = 0; y < sliceRows; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * source.width;
            // Each row is copied out before the next is asked for, so a pointer from rows need
            // only hold until the following call. The left edge lies three samples in for each
            // pixel of source.x.
            splitRow(rows(source.y + y0 + y) + static_cast<std::size_t>(source.x) * 3,
                     static_cast<std::size_t>(source.width), green + at, blue + at, red + at);
        }
        // y0 counts from the top of the source rectangle, not of the decoded frame. Slices go in
        // order from the top, because the vertical filter needs rows of the slice before, which
        // the scaler keeps.
        sws_scale(scaler, from, fromStride, y0, sliceRows, out.data, out.linesize);
    }
}

// The matrix is the conversion's (BT.709, video range) whatever the display.
template <typename Tagged> void tagColour(Tagged& tagged, const MovieColourTags& colour)
{
    // Serves both the frame and the codec context, which have these four fields in common, so that
    // the two cannot disagree.
    tagged.color_primaries = static_cast<AVColorPrimaries>(colour.primaries);
    tagged.color_trc = static_cast<AVColorTransferCharacteristic>(colour.transfer);
    tagged.colorspace = AVCOL_SPC_BT709;
    tagged.color_range = AVCOL_RANGE_MPEG;
}

} // namespace

void MoviePicture::FrameDeleter::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

MoviePicture::MoviePicture(MoviePicture&&) noexcept = default;
MoviePicture& MoviePicture::operator=(MoviePicture&&) noexcept = default;
MoviePicture::~MoviePicture() = default;

void PicturePool::PoolDeleter::operator()(AVBufferPool* pool) const
{
    // This only marks the pool for release: its memory goes when the last buffer lent out comes
    // back, so a picture may outlive the PicturePool.
    av_buffer_pool_uninit(&pool);
}

PicturePool::PicturePool(const MovieSpec& spec)
{
    // Laid out as av_frame_get_buffer lays a frame out: rows of whole
    // 64-byte lines, the height rounded up to 32 rows, a little to spare
    // at the end for the vector loops that read past it.
    constexpr int kAlign = 64;
    const auto format = static_cast<AVPixelFormat>(spec.choice.profile->pixelFormat);
    // Rounding the width up to 64 pixels makes a width of 1918 lay out as 1920.
    check(av_image_fill_linesizes(m_lineBytes, format, FFALIGN(spec.width, kAlign)),
          "cannot lay out a movie frame");
    // A height of 1080 becomes 1088. The extra rows are memory only; the frame keeps its true
    // height.
    m_paddedHeight = FFALIGN(spec.height, 32);
    const std::ptrdiff_t lineBytes[4] = {m_lineBytes[0], m_lineBytes[1], m_lineBytes[2],
                                         m_lineBytes[3]};
    std::size_t planeBytes[4] = {};
    check(av_image_fill_plane_sizes(planeBytes, format, m_paddedHeight, lineBytes),
          "cannot lay out a movie frame");
    const std::size_t bytes = planeBytes[0] + planeBytes[1] + planeBytes[2] + planeBytes[3];
    m_pool.reset(av_buffer_pool_init(bytes + kAlign, nullptr));
    if (!m_pool) {
        throw std::runtime_error("out of memory for movie frames");
    }
}

PicturePool::~PicturePool() = default;

// Builds a finished picture: a frame with its size and tags, memory from the pool, black bars if
// the target leaves some, then the scaled source. A throw on the way frees the frame, which gives
// its buffer back to the pool.
MoviePicture::MoviePicture(const MovieSpec& spec, PicturePool& pool, const Rows& rows, int width,
                           int height)
    : m_frame(av_frame_alloc())
{
    if (!m_frame) {
        throw std::runtime_error("out of memory for a movie frame");
    }
    const auto format = static_cast<AVPixelFormat>(spec.choice.profile->pixelFormat);
    m_frame->format = format;
    m_frame->width = spec.width;
    m_frame->height = spec.height;
    tagColour(*m_frame, spec.colour);
    // buf[0] owns the memory, and freeing the frame returns it to the pool. A reused buffer still
    // holds an earlier picture, so the code below has to cover the whole raster.
    m_frame->buf[0] = av_buffer_pool_get(pool.m_pool.get());
    if (m_frame->buf[0] == nullptr) {
        throw std::runtime_error("out of memory for a movie frame");
    }
    std::copy(pool.m_lineBytes, pool.m_lineBytes + 4, m_frame->linesize);
    // Uses the padded height the pool was sized with; with the true height the later planes would
    // start at other places than the layout planned.
    check(av_image_fill_pointers(m_frame->data, format, pool.m_paddedHeight, m_frame->buf[0]->data,
                                 m_frame->linesize),
          "cannot lay out a movie frame");
    m_frame->extended_data = m_frame->data;

    // A source width of 0 stands for the whole decoded frame spread over the whole raster;
    // spec.target is ignored then.
    const bool whole = spec.source.width == 0;
    const PixelRect source = whole ? PixelRect{0, 0, width, height} : spec.source;
    const PixelRect target = whole ? PixelRect{0, 0, spec.width, spec.height} : spec.target;
    // Compared by subtraction, so that a large offset cannot overflow a sum. A source as wide as
    // the frame passes only at x = 0.
    if (source.x < 0 || source.y < 0 || source.width < 1 || source.height < 1 ||
        source.x > width - source.width || source.y > height - source.height) {
        throw std::runtime_error("the movie's picture lies outside the decoded frame");
    }
    // The picture will not cover the raster, so the bars around it are set to black, in video
    // range like the rest.
    if (!(target == PixelRect{0, 0, spec.width, spec.height})) {
        const std::ptrdiff_t linesizes[4] = {m_frame->linesize[0], m_frame->linesize[1],
                                             m_frame->linesize[2], m_frame->linesize[3]};
        check(av_image_fill_black(m_frame->data, linesizes, format, AVCOL_RANGE_MPEG, spec.width,
                                  spec.height),
              "cannot clear a movie frame");
    }

    SwsContext* scaler =
        scalerFor(source.width, source.height, target.width, target.height, format);
    const bool fillsRaster = target == PixelRect{0, 0, spec.width, spec.height};
    std::unique_ptr<AVFrame, FrameDeleter> placed;
    if (!fillsRaster) {
        // Scaled on its own, then copied into place between the bars:
        // libswscale may write a few pixels past the end of a row it scales.
        placed.reset(av_frame_alloc());
        if (!placed) {
            throw std::runtime_error("out of memory for a movie frame");
        }
        placed->format = format;
        placed->width = target.width;
        placed->height = target.height;
        check(av_frame_get_buffer(placed.get(), 0), "cannot make a movie frame");
    }
    scaleInSlices(scaler, rows, source, fillsRaster ? *m_frame : *placed);
    if (fillsRaster) {
        return;
    }
    // The target's corner in each plane: its offsets are even, so they fall
    // on whole chroma samples.
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(format);
    // In 4:2:2, chroma is halved across but not down: a target at 240, 20 starts at 120, 20 in
    // planes 1 and 2. The step is the bytes from one luma sample to the next, 2 for planar 10-bit
    // formats, and is used for every plane, which relies on a planar format whose samples are all
    // the same size.
    std::uint8_t* to[4] = {nullptr, nullptr, nullptr, nullptr};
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
    // Freeing the context does not close its file, so that comes first. After a completed finish
    // pb is already null. An error in closing is dropped here, as this runs for movies that were
    // not finished.
    if (context->pb != nullptr) {
        avio_closep(&context->pb);
    }
    avformat_free_context(context);
}

// Holds a picture still to be encoded and no packets; write tells the two kinds of frame apart by
// this.
MovieFrame::MovieFrame(MoviePicture picture) : m_picture(std::move(picture))
{}
MovieFrame::MovieFrame(MovieFrame&&) noexcept = default;
MovieFrame& MovieFrame::operator=(MovieFrame&&) noexcept = default;
MovieFrame::~MovieFrame() = default;

void MovieFrame::PacketDeleter::operator()(AVPacket* packet) const
{
    av_packet_free(&packet);
}

// Opens one encoder with the movie's settings. encode calls this from several threads at once, so
// it must go on changing nothing in the writer. It reads the container's flags, so m_format has to
// exist first.
MovieWriter::Encoder MovieWriter::openEncoder(int threads) const
{
    const MovieChoice& choice = m_spec.choice;
    Encoder opened(avcodec_alloc_context3(m_encoder));
    if (!opened) {
        throw std::runtime_error("out of memory for the encoder");
    }
    AVCodecContext& codec = *opened;
    codec.width = m_spec.width;
    codec.height = m_spec.height;
    codec.pix_fmt = static_cast<AVPixelFormat>(choice.profile->pixelFormat);
    // The time base is the frame rate turned over: at 24000/1001 a tick lasts 1001/24000 s, one
    // frame, and a frame's pts is its index.
    codec.time_base = AVRational{m_spec.rate.denominator, m_spec.rate.numerator};
    codec.framerate = AVRational{m_spec.rate.numerator, m_spec.rate.denominator};
    codec.sample_aspect_ratio = AVRational{1, 1};
    tagColour(codec, m_spec.colour);
    codec.thread_count = threads;
    if ((m_format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        codec.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }

    AVDictionary* raw = nullptr;
    av_dict_set(&raw, "profile", choice.profile->encoderName, 0);
    if (choice.codec->codec == MovieCodec::H264) {
        av_dict_set_int(&raw, "crf", choice.crf, 0);
        av_dict_set(&raw, "preset", "fast", 0);
    }
    std::unique_ptr<AVDictionary, DictionaryDeleter> options(raw);
    // avcodec_open2 takes out the options it knows and may replace the dictionary it is given. The
    // owner therefore lets go for the call and takes back what is left, before check can throw.
    raw = options.release();
    const int started = avcodec_open2(&codec, m_encoder, &raw);
    options.reset(raw);
    check(started, std::string("cannot start the ") + choice.codec->encoder + " encoder");
    return opened;
}

// The order of steps matters: the container comes first because openEncoder asks for its flags,
// then the encoder, whose parameters describe the stream, then the sound stream, and last the file
// and its header, after which no stream can be added. A throw at any step releases what the
// members hold by then.
MovieWriter::MovieWriter(const std::string& path, const MovieSpec& spec)
    : m_path(path), m_shownAs(spec.shownAs.empty() ? path : spec.shownAs), m_spec(spec)
{
    const MovieChoice& choice = spec.choice;
    m_encoder = avcodec_find_encoder_by_name(choice.codec->encoder);
    if (m_encoder == nullptr) {
        throw std::runtime_error(std::string("FFmpeg here has no ") + choice.codec->encoder +
                                 " encoder");
    }
    // A codec whose every frame is a picture of its own, each packet out as
    // its frame goes in.
    const AVCodecDescriptor* described = avcodec_descriptor_get(m_encoder->id);
    // Both tests must pass for several encoders to share the work, since no frame may then depend
    // on another or wait for one. H.264 predicts between frames, so it fails the first and goes
    // through the single encoder.
    m_framesStandAlone = described != nullptr &&
                         (described->props & AV_CODEC_PROP_INTRA_ONLY) != 0 &&
                         (m_encoder->capabilities & AV_CODEC_CAP_DELAY) == 0;
    AVFormatContext* format = nullptr;
    check(avformat_alloc_output_context2(&format, nullptr, choice.container, path.c_str()),
          "cannot make a movie");
    // Owned from here on, so that each throw below frees it.
    m_format.reset(format);
    av_log_set_level(AV_LOG_ERROR); // the encoders' statistics are not for our users
    // Encoders that stand alone run side by side on the callers' threads, so one thread is enough
    // for each; the single encoder gets the threads asked for.
    m_codec = openEncoder(m_framesStandAlone ? 1 : spec.threads);
    const AVCodecContext& codec = *m_codec;

    AVStream* stream = avformat_new_stream(m_format.get(), nullptr);
    if (stream == nullptr) {
        throw std::runtime_error("out of memory for the movie's stream");
    }
    m_stream = stream->index;
    // Taken from this first encoder. Those opened later have the same settings, so their packets
    // fit the description.
    check(avcodec_parameters_from_context(stream->codecpar, &codec), "cannot describe the stream");
    stream->time_base = codec.time_base;
    stream->avg_frame_rate = codec.framerate;
    stream->sample_aspect_ratio = codec.sample_aspect_ratio;
    if (!spec.timecode.empty()) {
        av_dict_set(&stream->metadata, "timecode", spec.timecode.c_str(), 0);
    }
    if (!spec.reel.empty()) {
        // The timecode track takes its name from the video stream's.
        av_dict_set(&stream->metadata, "reel_name", spec.reel.c_str(), 0);
        av_dict_set(&m_format->metadata, "reel_name", spec.reel.c_str(), 0);
    }
    if (!spec.title.empty()) {
        av_dict_set(&m_format->metadata, "title", spec.title.c_str(), 0);
    }
    if (spec.sound) {
        m_sound = std::make_unique<MovieSound>(*m_format, *spec.sound);
    }

    // Opening for writing empties an existing file. It waits until the encoders have started, so
    // that a missing or refused encoder leaves the path untouched.
    check(avio_open(&m_format->pb, path.c_str(), AVIO_FLAG_WRITE), "cannot write " + m_shownAs);
    // Keys the container has no name of its own for (reel_name) are kept
    // as metadata keys beside its own.
    AVDictionary* muxing = nullptr;
    av_dict_set(&muxing, "movflags", "use_metadata_tags", 0);
    const int written = avformat_write_header(m_format.get(), &muxing);
    // The muxer leaves the options it did not use in the dictionary. They are freed before the
    // check, which may throw.
    av_dict_free(&muxing);
    check(written, "cannot write " + m_shownAs);
    if (m_framesStandAlone) {
        // The encoder that described the stream becomes the first idle one. m_codec is null from
        // here on, and finish goes by that.
        m_idle.push_back(std::move(m_codec));
    }
}

MovieWriter::~MovieWriter() = default;

MovieFrame MovieWriter::encode(MoviePicture picture, std::int64_t index)
{
    // Pictures may be encoded in any order; the index gives each its time, in ticks of one frame.
    picture.m_frame->pts = index;
    if (!m_framesStandAlone) {
        return MovieFrame(std::move(picture));
    }
    Encoder encoder;
    {
        // The lock covers the list alone. Opening and encoding happen outside it, or callers would
        // wait for each other's frames.
        const std::lock_guard<std::mutex> hold(m_idleLock);
        if (!m_idle.empty()) {
            encoder = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    // A new encoder is opened only when all others are busy, so the list grows to the largest
    // number of calls that overlapped: four callers at once lead to at most four encoders.
    if (!encoder) {
        encoder = openEncoder(1);
    }
    MovieFrame encoded;
    check(avcodec_send_frame(encoder.get(), picture.m_frame.get()), "cannot encode a frame");
    for (;;) {
        // A new packet each turn, because the frame keeps them until write muxes them, perhaps
        // much later and on another thread.
        std::unique_ptr<AVPacket, MovieFrame::PacketDeleter> packet(av_packet_alloc());
        if (!packet) {
            throw std::runtime_error("out of memory for a packet");
        }
        const int received = avcodec_receive_packet(encoder.get(), packet.get());
        if (received == AVERROR(EAGAIN)) {
            break;
        }
        check(received, "cannot encode a frame");
        encoded.m_packets.push_back(std::move(packet));
    }
    // The constructor chose this path on the promise of a packet for each frame. Going on without
    // one would lose the frame, or let its packet turn up in the MovieFrame of another index.
    if (encoded.m_packets.empty()) {
        throw std::runtime_error(std::string("the ") + m_spec.choice.codec->encoder +
                                 " encoder kept back a frame");
    }
    // Reached only after success: an encoder that failed is freed with the local owner and not
    // used again.
    const std::lock_guard<std::mutex> hold(m_idleLock);
    m_idle.push_back(std::move(encoder));
    return encoded;
}

void MovieWriter::write(MovieFrame frame)
{
    if (frame.m_picture) {
        // The encoder wants rising times, so frames have to be written in the order of their
        // indices.
        check(avcodec_send_frame(m_codec.get(), frame.m_picture->m_frame.get()),
              "cannot encode a frame");
        drain();
        return;
    }
    // mux changes the packets and gives their data away. The frame is taken by value, as it can be
    // written only once.
    for (const auto& packet : frame.m_packets) {
        mux(*packet);
    }
}

void MovieWriter::writeSound(const float* samples, std::size_t count)
{
    if (m_sound) {
        m_sound->write(samples, count);
    }
}

void MovieWriter::mux(AVPacket& packet)
{
    // Encoders count in frames, the container in its own ticks: at 24 frames a second and a stream
    // time base of 1/12288, pts 10 becomes 10 x 512 = 5120.
    av_packet_rescale_ts(&packet, AVRational{m_spec.rate.denominator, m_spec.rate.numerator},
                         m_format->streams[m_stream]->time_base);
    packet.stream_index = m_stream;
    check(av_interleaved_write_frame(m_format.get(), &packet), "cannot write " + m_shownAs);
}

void MovieWriter::drain()
{
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!packet) {
        throw std::runtime_error("out of memory for a packet");
    }
    for (;;) {
        const int received = avcodec_receive_packet(m_codec.get(), packet.get());
        // EAGAIN is the usual end after a frame: the encoder may hold several back before the
        // first packet appears. EOF comes only after the null frame from finish.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return;
        }
        check(received, "cannot encode a frame");
        mux(*packet);
    }
}

void MovieWriter::finish()
{
    // Frames that stand alone left nothing in their encoders.
    if (m_codec) {
        // A null frame makes the encoder give up the frames it held for looking ahead and
        // reordering; without it the end of the movie would be missing.
        check(avcodec_send_frame(m_codec.get(), nullptr), "cannot finish encoding");
        drain();
    }
    if (m_sound) {
        m_sound->finish();
    }
    // The trailer writes out the packets still waiting to be interleaved and completes the
    // container, so both streams have to be drained before it.
    check(av_write_trailer(m_format.get()), "cannot write " + m_shownAs);
    // Closing flushes the last buffered bytes, so a full disk may show only here. It also sets pb
    // to null, which keeps the deleter from closing it again.
    check(avio_closep(&m_format->pb), "cannot write " + m_shownAs);
}

} // namespace zanread
