/*
 * Writes a frame as an RGB or RGBA TIFF, compressed without loss, one scanline at a time.
 * FramePixels supplies the rows, and the sample depth chosen at the start decides both the tags
 * and the row format. libtiff's messages go to handlers set for this one file: the first error is
 * kept in TiffError, and the local fail turns it into an exception. The tags must be set before
 * the first row is written.
 */
#include "ImageWriters.h"

#include "AtomicFile.h"
#include "FramePixels.h"

#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zanread {
namespace {

// libtiff's first message for this one file, kept instead of printed, and
// errno as that failure left it.
struct TiffError
{
    std::string message;
    int systemError = 0;
};

int keepTiffError(TIFF*, void* userData, const char* module, const char* format, va_list args)
{
    auto* error = static_cast<TiffError*>(userData);
    // Later messages are often consequences of the first, so they are dropped. Non-zero tells
    // libtiff that the message is dealt with, which keeps its global handler from printing it.
    if (!error->message.empty()) {
        return 1;
    }
    error->systemError = errno;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    error->message = std::string(module ? module : "TIFF") + ": " + text;
    return 1;
}

int ignoreTiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

} // namespace

void writeTiffImage(const ZanFB::FrameBuffer& frame, const ImageTarget& target)
{
    const FramePixels pixels(frame);
    // Depths other than 8, such as 10 or 12 significant bits, go into 16-bit samples.
    const int bits = pixels.significantBits() == 8 ? 8 : 16;
    const int channels = pixels.channels();

    // Declared before tiff and so destroyed after it: TIFFClose may still report into it.
    TiffError error;
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                         TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepTiffError, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreTiffWarning, nullptr);
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(
        TIFFOpenExt(target.path.c_str(), "w", options.get()), TIFFClose);
    // Always throws. The reason is the file system's if there is one, then libtiff's message, then
    // the caller's text.
    const auto fail = [&](const char* what) {
        throw std::runtime_error(fileSystemWriteFailure(error.systemError)
                                     .value_or(error.message.empty() ? what : error.message));
    };
    if (!tiff) {
        fail("TIFF: cannot open the file");
    }

    TIFF* t = tiff.get();
    // TIFFSetField is variadic and converts nothing, so each cast must give the type libtiff reads
    // for that tag.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(pixels.width()));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(pixels.height()));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(channels));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bits));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, static_cast<uint16_t>(SAMPLEFORMAT_UINT));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(PHOTOMETRIC_RGB));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<uint16_t>(ORIENTATION_TOPLEFT));
    TIFFSetField(t, TIFFTAG_COMPRESSION, static_cast<uint16_t>(COMPRESSION_ADOBE_DEFLATE));
    // Stores each sample as its difference from the same channel one pixel to the left: 100, 101,
    // 103 becomes 100, 1, 2, which deflates better. The tag belongs to the codec, so the
    // compression must be set first.
    TIFFSetField(t, TIFFTAG_PREDICTOR, static_cast<uint16_t>(PREDICTOR_HORIZONTAL));
    if (channels == 4) {
        // Unassociated alpha: the colours are declared as not multiplied by it.
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(1), extra);
    }
    // With 0 libtiff picks the strip height itself from the bytes in a row, so the width, channels
    // and bits must be set by now.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    TIFFSetField(t, TIFFTAG_SOFTWARE, "zanread");
    if (const AspectRatio aspect = aspectRatioOf(target.settings.pixelAspect);
        aspect.horizontal != aspect.vertical) {
        // Resolutions without a unit: a wide pixel is one of fewer across.
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, static_cast<uint16_t>(RESUNIT_NONE));
        // An aspect of 2:1 gives 1 across and 2 down.
        TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(aspect.vertical));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(aspect.horizontal));
    }

    std::vector<unsigned char> row(static_cast<std::size_t>(pixels.width()) * channels *
                                   (bits / 8));
    for (int y = 0; y < pixels.height(); ++y) {
        if (bits == 8) {
            pixels.row8(y, row.data());
        } else {
            pixels.row16(y, reinterpret_cast<std::uint16_t*>(row.data()));
        }
        // Compressed rows must come in order from the top. The predictor may work in place and
        // alter row, so it has to be filled afresh for every scanline.
        if (TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) < 0) {
            fail("TIFF: cannot write a row");
        }
    }
    // Flushed explicitly because TIFFClose returns nothing: a failure to write the last strip or
    // the directory could not be seen from its call.
    if (!TIFFFlush(t)) {
        fail("TIFF: cannot finish the file");
    }
}

} // namespace zanread
