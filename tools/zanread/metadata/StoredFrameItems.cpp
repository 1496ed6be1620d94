/*
 * Reads the items a clip's file keeps for a frame through the R3D SDK. A clip that does not load
 * leaves m_clip null, and of then returns no items, as it does for an index out of range or a
 * failed read.
 */
#include "StoredFrameItems.h"

#include <R3DSDK.h>

namespace zanread {

StoredFrameItems::StoredFrameItems(const std::string& clip)
    : m_clip(std::make_unique<R3DSDK::Clip>(clip.c_str()))
{
    if (m_clip->Status() != R3DSDK::LSClipLoaded) {
        m_clip.reset();
    }
}

// Defined here, where R3DSDK::Clip is a complete type, as unique_ptr needs to delete it.
StoredFrameItems::~StoredFrameItems() = default;

NamedTexts StoredFrameItems::of(int index)
{
    NamedTexts items;
    if (!m_clip || index < 0 || static_cast<std::size_t>(index) >= m_clip->VideoFrameCount()) {
        return items;
    }
    R3DSDK::Metadata stored;
    if (m_clip->GetFrameMetadata(stored, static_cast<std::size_t>(index)) != R3DSDK::DSDecodeOK) {
        return items;
    }
    for (std::size_t i = 0; i < stored.MetadataCount(); ++i) {
        items.emplace_back(kFrameItemPrefix + stored.MetadataItemKey(i),
                           stored.MetadataItemAsString(i));
    }
    return items;
}

} // namespace zanread
