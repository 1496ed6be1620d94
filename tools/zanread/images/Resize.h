// Resampling a decoded frame to a delivery size with OpenImageIO's
// ImageBufAlgo::resize (its default filters: Lanczos 3 when shrinking,
// Blackman-Harris when enlarging), keeping the frame's pixel type, layout,
// attributes and colour description, so that every image writer takes the
// result as it takes a decoded frame.
#pragma once

#include <ZanFB/FrameBuffer.h>

#include <optional>
#include <string>

namespace zanread {

struct OutputSize
{
    int width = 0;
    int height = 0; // 0: in proportion to the width
};

// "WxH" (--resize), or with option "--width" "Wx0" (the height left to the
// proportions); throws UsageError naming option otherwise.
OutputSize parseOutputSize(const std::string& text, const std::string& option = "--resize");

// The size frames of width x height with pixelAspect (a pixel's width over
// its height) are written at: the size asked for, or the width asked for
// with the height that keeps the picture's proportions in square pixels.
OutputSize outputSizeFor(const OutputSize& asked, int width, int height, float pixelAspect);

// frame resampled to size. Integer samples stay within their depth (12-bit
// values below 4096, packed 10-bit ones below 1024).
void resizeFrame(const ZanFB::FrameBuffer& frame, const OutputSize& size,
                 ZanFB::FrameBuffer& resized);

} // namespace zanread
