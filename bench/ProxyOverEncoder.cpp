/*
 * Measures how much longer zanread takes to export a ProRes HQ proxy than FFmpeg's encoder needs
 * for the same pictures. The first export is decoded into memory; further exports then take turns
 * with encodes of those frames, and the figure is the ratio of the two medians. The decoded frames
 * are shared by every encode and never decoded again. FFmpeg failures become exceptions through
 * check, and the measuring function turns them into the figure's note, so one failed measurement
 * does not end the benchmark program.
 */
#include "ProxyOverEncoder.h"

#include "Interleave.h"
#include "ProcessRunner.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace rozbench {
namespace {

// Deleters that let unique_ptr free FFmpeg objects when an exception unwinds. FFmpeg's free
// functions take the address of a pointer and null it; here that is the deleter's own copy.
struct FrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct CodecDeleter
{
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct InputDeleter
{
    void operator()(AVFormatContext* input) const { avformat_close_input(&input); }
};

using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

// FFmpeg reports errors as negative numbers, while zero and positive results are successes, so
// this also suits calls that return an index.
void check(int code, const char* what)
{
    if (code < 0) {
        throw std::runtime_error(std::string("FFmpeg: ") + what);
    }
}

// A whole movie uncompressed in memory. At 10-bit 4:2:2 a pixel takes 4 bytes, so a frame of about
// 1920x1012 is near 7.8 MB and 240 of them near 1.9 GB.
struct RawMovie
{
    std::vector<Frame> frames; // yuv422p10le, as the proxy holds them
    AVRational rate{0, 1};
};

// Every picture of the movie, decoded.
RawMovie decodeMovie(const std::string& path)
{
    AVFormatContext* opened = nullptr;
    // On failure avformat_open_input frees the context itself, so the pointer gets its owner only
    // after the check.
    check(avformat_open_input(&opened, path.c_str(), nullptr, nullptr), "cannot open the proxy");
    std::unique_ptr<AVFormatContext, InputDeleter> input(opened);
    check(avformat_find_stream_info(input.get(), nullptr), "cannot read the proxy");
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    check(video, "the proxy has no video");
    const AVStream* stream = input->streams[video];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(decoder));
    check(avcodec_parameters_to_context(codec.get(), stream->codecpar), "cannot describe");
    check(avcodec_open2(codec.get(), decoder, nullptr), "cannot start the decoder");
    RawMovie movie;
    movie.rate = stream->r_frame_rate;
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    // Collects the pictures that are ready. Each needs an AVFrame of its own because the movie
    // keeps it. One packet need not yield one picture: a threaded decoder holds some back.
    const auto take = [&] {
        for (;;) {
            Frame frame(av_frame_alloc());
            if (avcodec_receive_frame(codec.get(), frame.get()) != 0) {
                return;
            }
            movie.frames.push_back(std::move(frame));
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == video) {
            // Taking the pictures after every packet keeps the decoder's output from filling up,
            // which would make it refuse the next packet.
            check(avcodec_send_packet(codec.get(), packet.get()), "cannot decode the proxy");
            take();
        }
        // av_read_frame hands over a reference with each packet, so packets of other streams must
        // be released too.
        av_packet_unref(packet.get());
    }
    // A null packet marks the end of the stream and makes the decoder give up the pictures it
    // still holds; without it the last ones would be lost.
    avcodec_send_packet(codec.get(), nullptr);
    take();
    return movie;
}

// The cores this process may run on: what zanread's jobs default to.
int usableCores()
{
    // The affinity mask rather than the machine's core count, so a run held to a few cores counts
    // only those. If the mask cannot be read, one core is assumed.
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Seconds FFmpeg's ProRes HQ encoder takes on the frames, as zanread sets
// it up (BT.709 tags, its thread count), the packets dropped.
double encodeSeconds(const RawMovie& movie, int threads)
{
    const AVCodec* encoder = avcodec_find_encoder_by_name("prores_ks");
    if (encoder == nullptr) {
        throw std::runtime_error("FFmpeg here has no prores_ks encoder");
    }
    // The time covers setting up the encoder, all the frames and the final flush. Freeing the
    // codec comes after the result is computed and is not counted.
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(encoder));
    // Needs at least one frame; the first one's size and pixel format stand for the whole movie.
    const AVFrame& first = *movie.frames.front();
    codec->width = first.width;
    codec->height = first.height;
    codec->pix_fmt = static_cast<AVPixelFormat>(first.format);
    // The inverse of the frame rate, so one tick is one frame: 24000/1001 frames a second gives
    // 1001/24000 s.
    codec->time_base = AVRational{movie.rate.den, movie.rate.num};
    codec->framerate = movie.rate;
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_BT709;
    codec->colorspace = AVCOL_SPC_BT709;
    codec->color_range = AVCOL_RANGE_MPEG;
    codec->thread_count = threads;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "profile", "hq", 0);
    const int opened = avcodec_open2(codec.get(), encoder, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary. It is freed before the
    // check so that a throw does not leak it.
    av_dict_free(&options);
    check(opened, "cannot start the encoder");
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    const auto drain = [&] {
        while (avcodec_receive_packet(codec.get(), packet.get()) == 0) {
            av_packet_unref(packet.get());
        }
    };
    std::int64_t pts = 0;
    for (const Frame& frame : movie.frames) {
        // The decoded frames carry the movie's own timestamps; the encoder's time base needs 0, 1,
        // 2 and so on. Starting again from 0 gives every turn the same input.
        frame->pts = pts++;
        // The encoder takes its own reference to the picture, so the movie keeps its frames for
        // the next turn.
        check(avcodec_send_frame(codec.get(), frame.get()), "cannot encode");
        drain();
    }
    // A null frame flushes the encoder; the packets still held in its threads belong to the time
    // measured.
    check(avcodec_send_frame(codec.get(), nullptr), "cannot finish encoding");
    drain();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

} // namespace

Figure measureProxyOverEncoder(const BuildTree& tree, const FixtureClips& clips,
                               const std::string& workDirectory, int repetitions)
{
    Figure figure;
    figure.name = "proxy_over_encoder";
    figure.goal = Goal::AtMost;
    figure.target = 1.25;
    if (tree.zanread.empty()) {
        figure.note = "zanread is not built in " + tree.binDir + ": not measured";
        return figure;
    }
    const fs::path out = fs::path(workDirectory) / "proxy-encoder";
    const std::string movie = (out / "proxy.mov").string();
    const std::string log = (fs::path(workDirectory) / "proxy-encoder.log").string();
    // 8 usable cores give 8 threads, 64 give 16.
    const int threads = std::min(usableCores(), 16); // as zanread's encoder
    try {
        std::cerr << "  zanread export to ProRes HQ, and the encoder alone on its frames"
                  << std::flush;
        fs::remove_all(out);
        fs::create_directories(out);
        const std::vector<std::string> command = {
            tree.zanread, "--plugin-dir", fs::path(tree.pluginModule).parent_path().string(),
            "export",     clips.metaClip, movie,
            "--codec",    "prores",       "--width",
            "1920"};
        // Each turn writes a new movie, as a day's proxies are: replacing
        // the last turn's would add the file system's freeing of its pages
        // to zanread's time, which the encoder alone never pays.
        const auto exportProxy = [&] {
            // On the first turn there is no movie yet, and fs::remove then simply returns false.
            // The removal happens before the process is started and timed.
            fs::remove(movie);
            return timedSuccess(command, log);
        };
        std::vector<double> zanread, encoder;
        // The first turn stands outside the loop because the encoder needs an exported movie to
        // get its frames from. So even a repetition count of 0 or 1 makes one measurement of each
        // side.
        zanread.push_back(exportProxy());
        // Held in memory, so later turns may delete the file.
        const RawMovie frames = decodeMovie(movie);
        encoder.push_back(encodeSeconds(frames, threads));
        for (int i = 1; i < repetitions; ++i) {
            zanread.push_back(exportProxy());
            encoder.push_back(encodeSeconds(frames, threads));
            std::cerr << '.' << std::flush;
        }
        std::cerr << '\n';
        fs::remove_all(out);
        const double zanreadSeconds = median(zanread), encoderSeconds = median(encoder);
        // 10 s of zanread against 8 s of encoding gives 1.25, just within the target.
        figure.value = zanreadSeconds / encoderSeconds;
        figure.a = Side{"zanread proxy", zanreadSeconds};
        figure.b = Side{"prores_ks alone", encoderSeconds};
        char note[200];
        std::snprintf(note, sizeof note,
                      "%zu frames, ProRes HQ %dx%d: zanread from the 4096x2160 clip against "
                      "prores_ks on its frames (%d threads)",
                      frames.frames.size(), frames.frames.front()->width,
                      frames.frames.front()->height, threads);
        figure.note = note;
    } catch (const std::exception& error) {
        // Ends the progress line, which an exception can leave open.
        std::cerr << '\n';
        figure.note = error.what();
    }
    return figure;
}

} // namespace rozbench
