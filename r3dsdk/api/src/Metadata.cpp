/*
 * Answers for a set of items held in its own ItemList, which Clip empties and refills on a
 * metadata read or a decode. An index past the end gives empty text, the invalid type or zero.
 */
#include "ItemList.h"
#include "SdkState.h"

namespace R3DSDK {

Metadata::Metadata() : m_items(std::make_unique<Items>())
{
    r3dsdk_detail::objectMade(r3dsdk_detail::ObjectKind::Metadata);
}

// Needs no module: the items are copies.
Metadata::~Metadata()
{
    r3dsdk_detail::objectReleased(r3dsdk_detail::ObjectKind::Metadata);
}

std::size_t Metadata::MetadataCount() const
{
    return m_items->size();
}

const std::string& Metadata::MetadataItemKey(std::size_t index) const
{
    const auto* item = m_items->at(index);
    return item ? item->key : r3dsdk_detail::emptyText();
}

MetadataType Metadata::MetadataItemType(std::size_t index) const
{
    const auto* item = m_items->at(index);
    return item ? item->type : MetadataTypeInvalid;
}

// The reference is into the list, so the next refill may change the text.
const std::string& Metadata::MetadataItemAsString(std::size_t index) const
{
    const auto* item = m_items->at(index);
    return item ? item->text : r3dsdk_detail::emptyText();
}

unsigned int Metadata::MetadataItemAsInt(std::size_t index) const
{
    const auto* item = m_items->at(index);
    return item ? item->intValue : 0;
}

float Metadata::MetadataItemAsFloat(std::size_t index) const
{
    const auto* item = m_items->at(index);
    return item ? item->floatValue : 0.0f;
}

} // namespace R3DSDK
