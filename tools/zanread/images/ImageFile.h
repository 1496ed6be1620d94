// Writing a decoded frame as an image file. The file name's extension picks
// the format; a format that cannot hold the frame's samples is refused, never
// converted silently:
//   .exr         OpenEXR, half-float and float samples, with the frame's
//                primaries as chromaticities, its timecode and the clip's
//                frame rate, and its attributes as strings;
//   .dpx         DPX, 8-, 10-, 12- and 16-bit samples at their own depth,
//                with transfer and colorimetric codes, timecode and rate;
//   .png         PNG, 8- and 16-bit samples (12- and 10-bit widened to 16);
//   .tif, .tiff  TIFF, the same samples as PNG;
//   .jpg, .jpeg  JPEG (JFIF, sRGB), 8-bit samples, at a chosen quality.
// Files are written under a temporary name and renamed when complete.
#pragma once

#include "ExrCompression.h"

#include <ZanFB/FrameBuffer.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zanread {

enum class ImageFormat
{
    Exr,
    Dpx,
    Png,
    Tiff,
    Jpeg,
};

inline constexpr int kDefaultJpegQuality = 90;

// What a command knows beyond the frame itself.
struct ImageSettings
{
    ExrCompression exrCompression = kDefaultExrCompression;
    int jpegQuality = kDefaultJpegQuality;
    // The clip's frame rate, recorded where the format has a place for it;
    // 0 when unknown.
    double framesPerSecond = 0;
    // The number of the clip's first frame, and of the frame written (when
    // known): its timecode may be counted from the clip's start.
    int firstFrame = 1;
    std::optional<int> frame;
    // A pixel's width over its height: 2 for a plate squeezed by a 2x
    // anamorphic lens, kept as the camera recorded it.
    double pixelAspect = 1.0;
    // The primaries the file names when the frame carries none of its own
    // (white, red, green, blue xy, as the frame holds them); empty for none.
    std::vector<float> primaries;
};

// The primaries a file of frame names: the frame's own, else those of the
// settings; empty for none.
const std::vector<float>& primariesToName(const ZanFB::FrameBuffer& frame,
                                          const ImageSettings& settings);

// A pixel aspect as a ratio of whole numbers, horizontal to vertical, the
// nearest with a vertical term up to 1000 (2 is 2:1, 1.333 is 4:3), for
// formats that store it so.
struct AspectRatio
{
    std::uint32_t horizontal = 1;
    std::uint32_t vertical = 1;
};
AspectRatio aspectRatioOf(double pixelAspect);

// Throws UsageError for a name without a known extension.
ImageFormat imageFormatOf(const std::string& path);
// Whether the format records a timecode (OpenEXR, DPX).
bool holdsTimecode(ImageFormat format);
// Whether format holds samples of type.
bool formatHolds(ImageFormat format, ZanFB::FrameBuffer::DataType type);
const char* imageFormatName(ImageFormat format);
// A short name of a frame-buffer data type, for messages ("half-float").
std::string dataTypeName(ZanFB::FrameBuffer::DataType type);

// Throws std::runtime_error naming the file, the format and the sample type
// when format cannot hold the samples of frame, or OpenEXR cannot apply the
// chosen compression to them.
void checkFormatHolds(ImageFormat format, const ZanFB::FrameBuffer& frame, const std::string& path,
                      const ImageSettings& settings = {});

void writeImage(const ZanFB::FrameBuffer& frame, const std::string& path,
                const ImageSettings& settings = {});

} // namespace zanread
