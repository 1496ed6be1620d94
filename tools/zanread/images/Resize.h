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

// How the size asked for is reached (Framing.h says what each does).
enum class SizeRule
{
    Width,   // --width W
    Stretch, // --resize WxH
    Fit,     // --fit WxH
    Fill,    // --fill WxH
};

struct OutputSize
{
    int width = 0;
    int height = 0; // 0 with SizeRule::Width: in proportion to the width
    SizeRule rule = SizeRule::Stretch;
};

// "WxH" for option "--resize", "--fit" or "--fill", or with option
// "--width" "Wx0" (the height left to the proportions); throws UsageError
// naming option otherwise.
OutputSize parseOutputSize(const std::string& text, const std::string& option = "--resize");

struct Framing;

// frame's picture placed in a raster as framing says: its source part
// resampled to the target, black (zero samples) around it. Integer samples
// stay within their depth (12-bit values below 4096, packed 10-bit ones
// below 1024).
void resizeFrame(const ZanFB::FrameBuffer& frame, const Framing& framing,
                 ZanFB::FrameBuffer& resized);

} // namespace zanread
