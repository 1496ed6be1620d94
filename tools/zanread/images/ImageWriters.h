// The writers behind writeImage, one per format. Each writes the whole file
// to target.path and throws an exception saying why on failure (the caller
// names the file); the caller has checked that the format holds the samples.
#pragma once

#include "ImageFile.h"

#include <ZanFB/FrameBuffer.h>

#include <string>

namespace zanread {

struct ImageTarget
{
    std::string path;      // where to write: a temporary file
    std::string finalPath; // the name it will have
    ImageSettings settings;
};

// The written frame's index in the clip, when known.
inline std::optional<int> clipFrameOf(const ImageSettings& settings)
{
    return settings.frame ? std::optional<int>(*settings.frame - settings.firstFrame)
                          : std::nullopt;
}

void writeExrImage(const ZanFB::FrameBuffer& frame, const ImageTarget& target);
void writeDpxImage(const ZanFB::FrameBuffer& frame, const ImageTarget& target);
void writePngImage(const ZanFB::FrameBuffer& frame, const ImageTarget& target);
void writeTiffImage(const ZanFB::FrameBuffer& frame, const ImageTarget& target);
void writeJpegImage(const ZanFB::FrameBuffer& frame, const ImageTarget& target);

} // namespace zanread
