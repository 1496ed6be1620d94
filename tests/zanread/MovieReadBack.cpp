/*
 * Reads a movie back in three ways: its stream properties and packet count through libavformat,
 * one decoded luma plane through libavcodec, and ffprobe's printed answers as a map. The first two
 * open the file through Input, which owns the format context, and hold packets, frames and codecs
 * in unique_ptrs, so a later throw still frees them. Failures to open, decode or probe a movie
 * surface as std::runtime_error.
 */
#include "MovieReadBack.h"

#include "RunProgram.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <memory>
#include <sstream>
#include <stdexcept>

namespace zanread_test {
namespace {

struct Input
{
    AVFormatContext* context = nullptr;
    explicit Input(const std::string& path)
    {
        if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(context, nullptr) < 0) {
            throw std::runtime_error("FFmpeg cannot read " + path);
        }
    }
    // Closing also frees the streams, so an AVStream or codecpar pointer taken from the context is
    // valid only while its Input lives.
    ~Input() { avformat_close_input(&context); }

    // Lets FFmpeg choose, with no wanted or related stream given. The result indexes
    // context->streams, so a negative answer must not get out.
    int videoStream() const
    {
        const int stream = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0) {
            throw std::runtime_error("no video stream");
        }
        return stream;
    }
};

// A missing key gives an empty string, which readMovie takes as the sign to look in the data
// streams.
std::string tag(const AVStream* stream, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(stream->metadata, key, nullptr, 0);
    return entry ? entry->value : "";
}

struct PacketDeleter
{
    // FFmpeg's free functions take the pointer's address and null it; here that is the parameter's
    // own copy.
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct CodecDeleter
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

} // namespace

ReadMovie readMovie(const std::string& path)
{
    Input input(path);
    const int video = input.videoStream();
    const AVStream* stream = input.context->streams[video];
    ReadMovie movie;
    movie.width = stream->codecpar->width;
    movie.height = stream->codecpar->height;
    // The rate stays a fraction, since 24000/1001 has no exact decimal form.
    movie.rate =
        std::to_string(stream->r_frame_rate.num) + "/" + std::to_string(stream->r_frame_rate.den);
    movie.codec = avcodec_get_name(stream->codecpar->codec_id);
    // FFmpeg returns null for a value it has no name for, and building a std::string from null is
    // undefined.
    const auto named = [](const char* name) { return std::string(name ? name : ""); };
    movie.primaries = named(av_color_primaries_name(stream->codecpar->color_primaries));
    movie.transfer = named(av_color_transfer_name(stream->codecpar->color_trc));
    movie.matrix = named(av_color_space_name(stream->codecpar->color_space));
    movie.timecode = tag(stream, "timecode");
    movie.reelName = tag(stream, "reel_name");
    // The video stream's own tags win; a data stream, such as a timecode track, only fills what is
    // still empty, and the first one with a value is kept.
    for (unsigned i = 0; i < input.context->nb_streams; ++i) {
        const AVStream* other = input.context->streams[i];
        if (other->codecpar->codec_type == AVMEDIA_TYPE_DATA) {
            if (movie.timecode.empty()) {
                movie.timecode = tag(other, "timecode");
            }
            if (movie.reelName.empty()) {
                movie.reelName = tag(other, "reel_name");
            }
        }
    }
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    while (av_read_frame(input.context, packet.get()) >= 0) {
        // Packets are counted without decoding, and those of sound or data streams add nothing.
        movie.frames += packet->stream_index == video ? 1 : 0;
        av_packet_unref(packet.get());
    }
    return movie;
}

std::vector<float> lumaOf(const std::string& path, int index)
{
    Input input(path);
    const int video = input.videoStream();
    const AVCodecParameters* parameters = input.context->streams[video]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), parameters) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        throw std::runtime_error("FFmpeg cannot decode " + path);
    }
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    int decoded = 0;
    // Takes the frames that are ready until the wanted one or until the decoder needs more input.
    // The count carries over between calls: for index 2, frames 0 and 1 are passed over and the
    // third stays in frame, as nothing is received after it.
    const auto take = [&]() -> bool {
        while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
            if (decoded++ == index) {
                return true;
            }
        }
        return false;
    };
    bool found = false;
    while (!found && av_read_frame(input.context, packet.get()) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(codec.get(), packet.get()) == 0) {
            found = take();
        }
        av_packet_unref(packet.get());
    }
    // A decoder may hold back frames for reordering or delay. The null packet makes it hand over
    // the rest, without which the last frames of a movie could not be found.
    if (!found) {
        avcodec_send_packet(codec.get(), nullptr);
        found = take();
    }
    if (!found) {
        throw std::runtime_error(path + " has no frame " + std::to_string(index));
    }
    const AVPixFmtDescriptor* format =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    const int depth = format->comp[0].depth;
    // The largest code at this depth: 255 for 8 bits, 1023 for 10, so a 10-bit code of 1023
    // becomes 1.0.
    const float top = static_cast<float>((1 << depth) - 1);
    std::vector<float> luma(static_cast<std::size_t>(frame->width) * frame->height);
    for (int y = 0; y < frame->height; ++y) {
        // Rows are linesize bytes apart, which can be more than the picture's width because of
        // padding, so the step is made in bytes before any cast to 16-bit samples.
        const std::uint8_t* row =
            frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            const unsigned value =
                depth > 8 ? reinterpret_cast<const std::uint16_t*>(row)[x] : row[x];
            luma[static_cast<std::size_t>(y) * frame->width + x] = static_cast<float>(value) / top;
        }
    }
    return luma;
}

std::map<std::string, std::string> probeValues(const std::string& movie,
                                               const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {"-v", "error"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(movie);
    const ProgramResult result = runProgram(findProgram("ffprobe"), command);
    if (result.exitCode != 0) {
        throw std::runtime_error("ffprobe cannot read " + movie + ": " + result.err);
    }
    std::map<std::string, std::string> values;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign, so a value may contain others. If a key comes twice,
        // the later line replaces the earlier one.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        std::string value = line.substr(equals + 1);
        // The length check keeps a value that is a single quote mark from counting as both its
        // opening and closing quote.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        values[line.substr(0, equals)] = value;
    }
    return values;
}

} // namespace zanread_test
