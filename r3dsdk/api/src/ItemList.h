// Metadata items as the API library keeps them: copied out of the decoder
// module, so that answering about them never needs the module.
#pragma once

#include <R3DSDK.h>
#include <r3ddecoder/DecoderInterface.h>

#include <string>
#include <vector>

namespace r3dsdk_detail {

struct ItemRecord
{
    std::string key;
    R3DSDK::MetadataType type = R3DSDK::MetadataTypeString;
    std::string text;
    unsigned int intValue = 0;
    float floatValue = 0;
};

// What a text accessor answers for an item that does not exist.
const std::string& emptyText();

// What the accessors of Clip and Metadata answer for an item, or for none.
inline const std::string& keyOf(const ItemRecord* item)
{
    return item ? item->key : emptyText();
}
inline R3DSDK::MetadataType typeOf(const ItemRecord* item)
{
    return item ? item->type : R3DSDK::MetadataTypeInvalid;
}
inline const std::string& textOf(const ItemRecord* item)
{
    return item ? item->text : emptyText();
}
inline unsigned int intOf(const ItemRecord* item)
{
    return item ? item->intValue : 0;
}
inline float floatOf(const ItemRecord* item)
{
    return item ? item->floatValue : 0.0f;
}

class ItemList
{
  public:
    std::size_t size() const { return m_size; }
    // Keeps the records' memory: a set filled frame after frame with items
    // of the same keys allocates nothing once warm.
    void clear() { m_size = 0; }
    // The item at index, or null past the end.
    const ItemRecord* at(std::size_t index) const;
    // The first item whose key is key in any case of its letters, as
    // RED's lookups by key ignore case; or null, for a null key too.
    const ItemRecord* find(const char* key) const;

    // An R3DDecoderItemSink that appends to the ItemList given as context.
    static int append(void* context, const R3DDecoderItem* item);

  private:
    std::vector<ItemRecord> m_items; // the first m_size are the list's
    std::size_t m_size = 0;
};

} // namespace r3dsdk_detail

namespace R3DSDK {
class Metadata::Items : public r3dsdk_detail::ItemList
{
};
} // namespace R3DSDK
