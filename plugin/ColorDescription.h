// Forgetting a frame buffer's colour description before it is labelled
// again. The host's frame buffers are reused from frame to frame, and a
// description this frame lacks (a colour space with no primaries, a curve
// with no host name) must not survive from the last one. The setters every
// host has cannot remove primaries; a host library that can forget the whole
// description says so with `clearColorDescription()`, found from the frame
// buffer type itself, so the same sources build against a host without it.
#pragma once

#include <string>
#include <type_traits>
#include <utility>

namespace ZanMovie {

template <class FrameBuffer, class = void> struct CanClearColorDescription : std::false_type
{
};

template <class FrameBuffer>
struct CanClearColorDescription<
    FrameBuffer, std::void_t<decltype(std::declval<FrameBuffer&>().clearColorDescription())>>
    : std::true_type
{
};

template <class FrameBuffer> void forgetColorDescription(FrameBuffer& fb)
{
    if constexpr (CanClearColorDescription<FrameBuffer>::value) {
        fb.clearColorDescription();
    } else {
        // Names can at least be emptied; primaries stay as the host keeps them.
        fb.setTransferFunction(std::string());
        fb.setPrimaryColorSpace(std::string());
    }
}

} // namespace ZanMovie
