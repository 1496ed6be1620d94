// Writing a decoded frame as an image file. The file name's extension picks
// the format; a format that cannot hold the frame's samples is refused, never
// converted silently:
//   .exr         OpenEXR, half-float and float samples, with the frame's
//                primaries as chromaticities and its attributes as strings;
//   .png         PNG, 8- and 16-bit samples (12- and 10-bit widened to 16);
//   .tif, .tiff  TIFF, the same samples as PNG.
// Files are written under a temporary name and renamed when complete.
#pragma once

#include <ZanFB/FrameBuffer.h>

#include <string>

namespace zanread {

enum class ImageFormat
{
    Exr,
    Png,
    Tiff,
};

// Throws std::runtime_error for a name without a known extension.
ImageFormat imageFormatOf(const std::string& path);
const char* imageFormatName(ImageFormat format);
// A short name of a frame-buffer data type, for messages ("half-float").
std::string dataTypeName(ZanFB::FrameBuffer::DataType type);

// Throws std::runtime_error naming the file, the format and the sample type
// when format cannot hold the samples of frame.
void checkFormatHolds(ImageFormat format, const ZanFB::FrameBuffer& frame, const std::string& path);

void writeImage(const ZanFB::FrameBuffer& frame, const std::string& path);

} // namespace zanread
