// The items a clip's file keeps for each frame, read by RED's SDK
// (Clip::GetFrameMetadata) without a decode: a frame the camera dropped, or
// one whose pictures are damaged, still has them, although the plug-in,
// which labels a frame as it decodes it, gives none for it. Named and
// written as the plug-in labels a decoded frame's items (kFrameItemPrefix
// and the SDK's own text of each value), so they fall in the same columns.
#pragma once

#include "MetadataTable.h"

#include <memory>
#include <string>

namespace R3DSDK {
class Clip;
}

namespace zanread {

class StoredFrameItems
{
  public:
    // With an SdkSession alive for as long as this lives. A clip the SDK
    // cannot load has no items.
    explicit StoredFrameItems(const std::string& clip);
    ~StoredFrameItems();
    StoredFrameItems(const StoredFrameItems&) = delete;
    StoredFrameItems& operator=(const StoredFrameItems&) = delete;

    // The items of the frame at index, counted from 0 as the SDK counts;
    // none when the SDK cannot read them.
    NamedTexts of(int index);

  private:
    std::unique_ptr<R3DSDK::Clip> m_clip; // null when it did not load
};

} // namespace zanread
