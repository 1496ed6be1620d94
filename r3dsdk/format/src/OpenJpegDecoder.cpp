/*
 * Decodes a four-component JPEG 2000 codestream held in memory into four 16-bit planes, using
 * OpenJPEG. Three callbacks serve the bytes to the library through a shared cursor, and unique_ptr
 * deleters release its objects on every return path. The header is checked against the expected
 * geometry before decoding, and the reduced sizes before each plane is copied. Failure is reported
 * as false, by which time earlier planes may already have been written.
 */
#include "Decoders.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace r3dformat {

namespace {
// A view of the caller's bytes, not a copy. The callbacks keep pos between 0 and size, so size -
// pos cannot wrap.
struct MemoryStream
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

OPJ_SIZE_T readBytes(void* buffer, OPJ_SIZE_T n, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    const std::size_t left = s->size - s->pos;
    if (left == 0) {
        // OpenJPEG takes all bits set, not 0, as the end of the stream.
        return OPJ_SIZE_T(-1);
    }
    // A short read is normal: with 100 bytes left, a request for 65536 returns 100.
    const std::size_t take = std::min<std::size_t>(n, left);
    std::memcpy(buffer, s->data + s->pos, take);
    s->pos += take;
    return take;
}

OPJ_OFF_T skipBytes(OPJ_OFF_T n, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    if (n < 0) {
        // A backward skip stops at the start: from position 10, a skip of -25 moves to 0 and
        // returns -10.
        const std::size_t back = std::min<std::size_t>(std::size_t(-n), s->pos);
        s->pos -= back;
        return -OPJ_OFF_T(back);
    }
    const std::size_t take = std::min<std::size_t>(std::size_t(n), s->size - s->pos);
    s->pos += take;
    return OPJ_OFF_T(take);
}

OPJ_BOOL seekTo(OPJ_OFF_T n, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    // Seeking to exactly size is allowed; the next read then reports the end.
    if (n < 0 || std::size_t(n) > s->size) {
        return OPJ_FALSE;
    }
    s->pos = std::size_t(n);
    return OPJ_TRUE;
}

// Drops the library's messages; failures still show in its return values.
void quiet(const char*, void*)
{}

struct CodecDeleter
{
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter
{
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter
{
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
} // namespace

bool decodeWithOpenJpeg(const std::uint8_t* data, std::size_t size, std::size_t width,
                        std::size_t rows, int reduce, const BandPlanes& out)
{
    // Declared before the stream so that it outlives it. The stream keeps a pointer to it, and the
    // null free function leaves it to this scope.
    MemoryStream memory{data, size, 0};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(64 * 1024, OPJ_TRUE));
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(OPJ_CODEC_J2K));
    if (!stream || !codec) {
        return false;
    }
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    opj_stream_set_user_data_length(stream.get(), size);
    opj_stream_set_read_function(stream.get(), readBytes);
    opj_stream_set_skip_function(stream.get(), skipBytes);
    opj_stream_set_seek_function(stream.get(), seekTo);
    opj_set_info_handler(codec.get(), quiet, nullptr);
    opj_set_warning_handler(codec.get(), quiet, nullptr);
    opj_set_error_handler(codec.get(), quiet, nullptr);

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // Discards this many of the highest resolution levels; it must be set before
    // opj_setup_decoder.
    parameters.cp_reduce = OPJ_UINT32(reduce);
    if (!opj_setup_decoder(codec.get(), &parameters)) {
        return false;
    }
    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) {
        return false;
    }
    std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
    // These extents are on the full-size reference grid, so they are compared with the unreduced
    // width and rows.
    if (image->x0 != 0 || image->y0 != 0 || image->x1 != width || image->y1 != rows ||
        image->numcomps != 4) {
        return false;
    }
    for (OPJ_UINT32 c = 0; c < 4; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        if (comp.prec != 16 || comp.sgnd != 0 || comp.dx != 1 || comp.dy != 1) {
            return false;
        }
    }
    if (!opj_decode(codec.get(), stream.get(), image.get()) ||
        !opj_end_decompress(codec.get(), stream.get())) {
        return false;
    }
    const std::size_t w = ClipFile::reducedSize(width, reduce);
    const std::size_t h = ClipFile::reducedSize(rows, reduce);
    for (OPJ_UINT32 c = 0; c < 4; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        // The copy below relies on these sizes: source rows lie w samples apart, while the output
        // has its own stride.
        if (comp.w != w || comp.h != h || comp.data == nullptr) {
            return false;
        }
        for (std::size_t y = 0; y < h; ++y) {
            const OPJ_INT32* src = comp.data + y * w;
            std::uint16_t* dst = out.plane[c] + y * out.stride;
            for (std::size_t x = 0; x < w; ++x) {
                // Decoded values can overshoot the 16-bit range, and a bare cast would wrap: -3
                // would become 65533 instead of 0.
                dst[x] = std::uint16_t(std::clamp<OPJ_INT32>(src[x], 0, 65535));
            }
        }
    }
    return true;
}

} // namespace r3dformat
