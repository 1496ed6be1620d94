#include "FrameDecoder.h"

#include <ZanFB/IOException.h>

#include <string>
#include <vector>

namespace zanread {
namespace {

// The plug-in reports a refused decode as "RED: decode failed at frame F,
// error code: S"; status 5 is the SDK's DSIsDroppedFrame.
bool isDroppedFrame(const std::string& message)
{
    static const std::string prefix = "RED: decode failed at frame ";
    static const std::string suffix = ", error code: 5";
    return message.size() > prefix.size() + suffix.size() && message.rfind(prefix, 0) == 0 &&
           message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0;
}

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
    try {
        m_reader->imagesAtFrame(request, list.frames);
    } catch (ZanFB::IOException& error) {
        if (isDroppedFrame(error.message())) {
            error.append(" (a frame the camera dropped: the clip holds no picture for it)");
        }
        throw;
    }
    return *m_frame;
}

} // namespace zanread
