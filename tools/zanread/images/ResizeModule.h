// The boundary between zanread and its resampling module
// (ResizeModule.cpp): one C function, looked up by name.
#pragma once

#include "Resize.h"

#include <ZanFB/FrameBuffer.h>

#include <cstddef>

namespace zanread {

inline constexpr const char* kResizeModuleFileName = "zanread_resize.so";
inline constexpr const char* kResizeFunctionName = "zanread_place_frame";

// A Framing in plain integers: the raster, the part of the frame shown and
// where it lands.
struct ResizePlacement
{
    int width, height;
    int sourceX, sourceY, sourceWidth, sourceHeight;
    int targetX, targetY, targetWidth, targetHeight;
};

// Places frame into resized as placement says; 0 when done, otherwise the
// reason in error.
using ResizeFunction = int (*)(const ZanFB::FrameBuffer* frame, const ResizePlacement* placement,
                               ZanFB::FrameBuffer* resized, char* error, std::size_t errorSize);

} // namespace zanread
