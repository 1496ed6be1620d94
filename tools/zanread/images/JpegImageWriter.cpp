#include "ImageWriters.h"

#include "AtomicFile.h"
#include "FramePixels.h"

#include <jpeglib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zanread {
namespace {

// libjpeg reports errors through a callback that must not return; it jumps
// back to the setjmp in compress, which then returns false.
struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {0};
    int systemError = 0; // errno as the failure left it
};

void onJpegError(j_common_ptr jpeg)
{
    auto* errors = reinterpret_cast<JpegErrors*>(jpeg->err);
    errors->systemError = errno;
    (*jpeg->err->format_message)(jpeg, errors->message);
    std::longjmp(errors->jump, 1);
}

// Everything libjpeg touches lives in the caller, made before setjmp, so
// that the jump skips no destructor.
bool compress(std::FILE* file, const FramePixels& pixels, int quality, jpeg_compress_struct& jpeg,
              JpegErrors& errors, std::vector<std::uint8_t>& wide, std::vector<std::uint8_t>& row)
{
    jpeg.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onJpegError;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&jpeg);
        return false;
    }
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file);
    jpeg.image_width = static_cast<JDIMENSION>(pixels.width());
    jpeg.image_height = static_cast<JDIMENSION>(pixels.height());
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, quality, TRUE);
    for (int c = 0; c < jpeg.num_components; ++c) { // 4:4:4: stills keep their colour edges
        jpeg.comp_info[c].h_samp_factor = 1;
        jpeg.comp_info[c].v_samp_factor = 1;
    }
    jpeg.write_JFIF_header = TRUE; // JFIF: the samples are sRGB
    jpeg_start_compress(&jpeg, TRUE);
    const int channels = pixels.channels();
    for (int y = 0; y < pixels.height(); ++y) {
        pixels.row8(y, wide.data());
        for (int x = 0; x < pixels.width(); ++x) { // a JPEG has no alpha
            std::memcpy(&row[static_cast<std::size_t>(x) * 3],
                        &wide[static_cast<std::size_t>(x) * channels], 3);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    return true;
}

} // namespace

void writeJpegImage(const ZanFB::FrameBuffer& frame, const ImageTarget& target)
{
    const FramePixels pixels(frame);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(target.path.c_str(), "wb"),
                                                         std::fclose);
    if (!file) {
        throw std::runtime_error(std::strerror(errno));
    }
    jpeg_compress_struct jpeg{};
    JpegErrors errors;
    std::vector<std::uint8_t> wide(static_cast<std::size_t>(pixels.width()) * pixels.channels());
    std::vector<std::uint8_t> row(static_cast<std::size_t>(pixels.width()) * 3);
    if (!compress(file.get(), pixels, target.settings.jpegQuality, jpeg, errors, wide, row)) {
        throw std::runtime_error(fileSystemWriteFailure(errors.systemError)
                                     .value_or(std::string("JPEG: ") + errors.message));
    }
    closeWrittenFile(file.release());
}

} // namespace zanread
