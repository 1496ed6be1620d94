// Frame buffers a test owns and hands to a reader as a host would: the
// reader reshapes the first or appends one, and the list deletes them all.
#pragma once

#include <ZanFB/FrameBuffer.h>

#include <vector>

struct FrameBuffers
{
    FrameBuffers() = default;
    FrameBuffers(const FrameBuffers&) = delete;
    FrameBuffers& operator=(const FrameBuffers&) = delete;
    ~FrameBuffers()
    {
        for (ZanFB::FrameBuffer* fb : list) {
            delete fb;
        }
    }
    ZanFB::FrameBuffer& front() { return *list.front(); }

    std::vector<ZanFB::FrameBuffer*> list;
};
