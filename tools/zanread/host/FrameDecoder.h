// One reader and the frame buffer it decodes into, reused frame after frame
// so that the reader reshapes it instead of making a new one each time.
#pragma once

#include <ZanFB/FrameBuffer.h>
#include <ZanMovie/Movie.h>

#include <memory>

namespace zanread {

class FrameDecoder
{
  public:
    explicit FrameDecoder(std::unique_ptr<ZanMovie::MovieReader> reader);

    // Decodes frame into the decoder's frame buffer and returns it; valid
    // until the next call. It carries only this frame's attributes: those
    // of the frame before are removed first. Frame buffers the reader
    // appended on its own are released.
    const ZanFB::FrameBuffer& decode(int frame);

    ZanMovie::MovieReader& reader() noexcept { return *m_reader; }

  private:
    std::unique_ptr<ZanMovie::MovieReader> m_reader;
    std::unique_ptr<ZanFB::FrameBuffer> m_frame;
};

} // namespace zanread
