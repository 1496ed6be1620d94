/*
 * Answers questions about a frame's or clip's metadata from a list of copied items, without
 * calling the decoder module. Each accessor looks up a record by index or key and hands the
 * result, possibly null, to a shared helper that supplies the answer for a missing item.
 */
#include "ItemList.h"
#include "SdkState.h"

namespace R3DSDK {

Metadata::Metadata() : m_items(std::make_unique<Items>())
{
    // Ends the process unless InitializeSdk has succeeded; the count it raises must fall again
    // before the last FinalizeSdk.
    r3dsdk_detail::objectMade(r3dsdk_detail::ObjectKind::Metadata);
}

Metadata::~Metadata()
{
    r3dsdk_detail::objectReleased(r3dsdk_detail::ObjectKind::Metadata);
}

using r3dsdk_detail::floatOf;
using r3dsdk_detail::intOf;
using r3dsdk_detail::keyOf;
using r3dsdk_detail::textOf;
using r3dsdk_detail::typeOf;

std::size_t Metadata::MetadataCount() const
{
    return m_items->size();
}

const std::string& Metadata::MetadataItemKey(std::size_t index) const
{
    return keyOf(m_items->at(index));
}

MetadataType Metadata::MetadataItemType(std::size_t index) const
{
    return typeOf(m_items->at(index));
}

const std::string& Metadata::MetadataItemAsString(std::size_t index) const
{
    // The reference points into the record itself, so refilling the list changes the text behind
    // it; copy it to keep it.
    return textOf(m_items->at(index));
}

unsigned int Metadata::MetadataItemAsInt(std::size_t index) const
{
    return intOf(m_items->at(index));
}

float Metadata::MetadataItemAsFloat(std::size_t index) const
{
    return floatOf(m_items->at(index));
}

bool Metadata::MetadataExists(const char* key) const
{
    return m_items->find(key) != nullptr;
}

MetadataType Metadata::MetadataItemType(const char* key) const
{
    return typeOf(m_items->find(key));
}

const std::string& Metadata::MetadataItemAsString(const char* key) const
{
    return textOf(m_items->find(key));
}

unsigned int Metadata::MetadataItemAsInt(const char* key) const
{
    return intOf(m_items->find(key));
}

float Metadata::MetadataItemAsFloat(const char* key) const
{
    return floatOf(m_items->find(key));
}

} // namespace R3DSDK
