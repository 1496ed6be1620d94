/*
 * Picks a writer by the path's extension and runs it on a temporary file that takes the final name
 * only on success. The table kFormats ties each format to its extensions, sample types and writer.
 * writeImage goes from the path to the format, checks samples and compression, then writes and
 * commits.
 */
#include "ImageFile.h"

#include "AtomicFile.h"
#include "ImageWriters.h"
#include "UsageError.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace zanread {
namespace {

using FB = ZanFB::FrameBuffer;

struct FormatEntry
{
    ImageFormat format;
    const char* name;
    std::initializer_list<const char*> extensions;
    std::initializer_list<FB::DataType> dataTypes;
    const char* suggestion; // for samples this format cannot hold
    void (*write)(const FB&, const ImageTarget&);
};

const FormatEntry kFormats[] = {
    {ImageFormat::Exr,
     "OpenEXR",
     {".exr"},
     {FB::HALF, FB::FLOAT},
     "write .dpx, .png or .tif",
     writeExrImage},
    {ImageFormat::Dpx,
     "DPX",
     {".dpx"},
     {FB::UCHAR, FB::USHORT, FB::PACKED_10BIT},
     "write .exr",
     writeDpxImage},
    {ImageFormat::Png,
     "PNG",
     {".png"},
     {FB::UCHAR, FB::USHORT, FB::PACKED_10BIT},
     "write .exr",
     writePngImage},
    {ImageFormat::Tiff,
     "TIFF",
     {".tif", ".tiff"},
     {FB::UCHAR, FB::USHORT, FB::PACKED_10BIT},
     "write .exr",
     writeTiffImage},
    {ImageFormat::Jpeg,
     "JPEG",
     {".jpg", ".jpeg"},
     {FB::UCHAR},
     "write .png or .tif",
     writeJpegImage},
};

const FormatEntry& entryOf(ImageFormat format)
{
    for (const FormatEntry& entry : kFormats) {
        if (entry.format == format) {
            return entry;
        }
    }
    // Reached only by an ImageFormat without a row in kFormats, a programming error and so not a
    // UsageError.
    throw std::logic_error("image format without an entry");
}

} // namespace

const std::vector<float>& primariesToName(const ZanFB::FrameBuffer& frame,
                                          const ImageSettings& settings)
{
    // Four xy pairs make eight floats; any other count from the frame is taken as none. The
    // settings' list is passed on with its size unchecked, so writeExrImage tests it again.
    return frame.primaries().size() == 8 ? frame.primaries() : settings.primaries;
}

AspectRatio aspectRatioOf(double pixelAspect)
{
    // The negated comparison also catches NaN, since NaN > 0 is false. With 1000 as the limit, the
    // horizontal term is at most 1,000,000 and fits its 32 bits.
    if (!(pixelAspect > 0) || !std::isfinite(pixelAspect) || pixelAspect > 1000 ||
        pixelAspect < 0.001) {
        return {};
    }
    AspectRatio best;
    double bestError = std::abs(pixelAspect - 1.0);
    // Tries each vertical term in turn and stops once the error is within 1e-9. For 1.25, the
    // terms 1 and 2 give 1:1 and 3:2, no nearer than the starting 1:1; 3 gives 4:3, and 4 gives
    // 5:4 exactly, which ends the search.
    for (std::uint32_t vertical = 1; vertical <= 1000 && bestError > 1e-9; ++vertical) {
        const double horizontal = std::max(1.0, std::round(pixelAspect * vertical));
        const double error = std::abs(horizontal / vertical - pixelAspect);
        // The margin keeps rounding noise from replacing a ratio by a multiple of itself, such as
        // 3:2 by 6:4.
        if (error < bestError - 1e-12) {
            best = {static_cast<std::uint32_t>(horizontal), vertical};
            bestError = error;
        }
    }
    return best;
}

ImageFormat imageFormatOf(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    // tolower is undefined for negative char values, hence the unsigned char parameter. A path
    // without an extension gives an empty string, which matches no entry.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const FormatEntry& entry : kFormats) {
        for (const char* known : entry.extensions) {
            if (extension == known) {
                return entry.format;
            }
        }
    }
    throw UsageError("cannot write " + path +
                     ": unknown image file extension (use .exr, .dpx, .png, .tif, .tiff or .jpg)");
}

bool formatHolds(ImageFormat format, FB::DataType type)
{
    const auto& types = entryOf(format).dataTypes;
    return std::find(types.begin(), types.end(), type) != types.end();
}

const char* imageFormatName(ImageFormat format)
{
    return entryOf(format).name;
}

std::string dataTypeName(FB::DataType type)
{
    switch (type) {
    case FB::UCHAR:
        return "8-bit";
    case FB::USHORT:
        return "16-bit";
    case FB::UINT:
        return "32-bit integer";
    case FB::HALF:
        return "half-float";
    case FB::FLOAT:
        return "float";
    case FB::DOUBLE:
        return "double";
    case FB::PACKED_10BIT:
        return "packed 10-bit";
    }
    return "data type " + std::to_string(static_cast<int>(type));
}

void checkFormatHolds(ImageFormat format, const FB& frame, const std::string& path,
                      const ImageSettings& settings)
{
    const FormatEntry& entry = entryOf(format);
    if (!formatHolds(format, frame.dataType())) {
        throw std::runtime_error("cannot write " + path + ": " + entry.name + " cannot hold " +
                                 dataTypeName(frame.dataType()) + " samples (" + entry.suggestion +
                                 ")");
    }
    if (format == ImageFormat::Exr &&
        !exrCompressionApplies(settings.exrCompression, frame.dataType())) {
        throw std::runtime_error("cannot write " + path + ": OpenEXR cannot apply " +
                                 exrCompressionName(settings.exrCompression) + " compression to " +
                                 dataTypeName(frame.dataType()) +
                                 " samples (choose another --exr-compression)");
    }
}

bool holdsTimecode(ImageFormat format)
{
    // Names the formats whose writers store a timecode, and has to change along with them.
    return format == ImageFormat::Exr || format == ImageFormat::Dpx;
}

void writeImage(const FB& frame, const std::string& path, const ImageSettings& settings)
{
    const ImageFormat format = imageFormatOf(path);
    // Checked before the temporary file exists, and outside the try, which would put the path in
    // front of these messages a second time.
    checkFormatHolds(format, frame, path, settings);
    AtomicFile file(path);
    try {
        entryOf(format).write(frame, ImageTarget{file.temporaryPath(), path, settings});
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot write " + path + ": " + error.what());
    }
    // A writer that throws skips this, so a partial file never takes the final name.
    file.commit();
}

} // namespace zanread
