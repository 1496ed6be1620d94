// The boundary between zanread and its resampling module
// (ResizeModule.cpp): one C function, looked up by name.
#pragma once

#include "Resize.h"

#include <ZanFB/FrameBuffer.h>

#include <cstddef>

namespace zanread {

inline constexpr const char* kResizeModuleFileName = "zanread_resize.so";
inline constexpr const char* kResizeFunctionName = "zanread_resize_frame";

// Resamples frame into resized at width x height; 0 when done, otherwise
// the reason in error.
using ResizeFunction = int (*)(const ZanFB::FrameBuffer* frame, int width, int height,
                               ZanFB::FrameBuffer* resized, char* error, std::size_t errorSize);

} // namespace zanread
