// The writers behind writeImage, one per format. Each writes the whole file
// to path and throws an exception saying why on failure (the caller names
// the file); the caller has checked that the format holds the samples.
#pragma once

#include <ZanFB/FrameBuffer.h>

#include <string>

namespace zanread {

void writeExrImage(const ZanFB::FrameBuffer& frame, const std::string& path);
void writePngImage(const ZanFB::FrameBuffer& frame, const std::string& path);
void writeTiffImage(const ZanFB::FrameBuffer& frame, const std::string& path);

} // namespace zanread
