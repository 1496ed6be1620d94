// What the movie writers share of FFmpeg: its failures as exceptions that
// say what could not be done and FFmpeg's reason, and owners of its packets
// and frames.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <stdexcept>
#include <string>

namespace zanread {

inline std::string ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Throws std::runtime_error "what: FFmpeg's reason" for a negative code.
inline void checkFfmpeg(int code, const std::string& what)
{
    if (code < 0) {
        throw std::runtime_error(what + ": " + ffmpegErrorText(code));
    }
}

struct PacketDeleter
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

struct FrameDeleter
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

} // namespace zanread
