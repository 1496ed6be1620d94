#include "FrameDecoder.h"

#include <vector>

namespace zanread {
namespace {

// The host owns what a reader appends to its list; here that is us.
struct FrameList
{
    explicit FrameList(ZanFB::FrameBuffer* own) : frames{own} {}
    ~FrameList()
    {
        for (std::size_t i = 1; i < frames.size(); ++i) {
            delete frames[i];
        }
    }
    std::vector<ZanFB::FrameBuffer*> frames;
};

} // namespace

FrameDecoder::FrameDecoder(std::unique_ptr<ZanMovie::MovieReader> reader)
    : m_reader(std::move(reader)), m_frame(std::make_unique<ZanFB::FrameBuffer>())
{}

const ZanFB::FrameBuffer& FrameDecoder::decode(int frame)
{
    ZanMovie::Movie::ReadRequest request;
    request.frame = frame;
    FrameList list(m_frame.get());
    // The reader adds and replaces attributes but removes none: an item of
    // the frame before that this frame lacks must not stay on it.
    m_frame->clearAttributes();
    m_reader->imagesAtFrame(request, list.frames);
    return *m_frame;
}

} // namespace zanread
