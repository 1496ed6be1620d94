/*
 * Stores metadata items copied from the decoder module and finds them again by position or key.
 * The module passes items one by one to append; lookups then stop at m_size, because records
 * beyond it are leftovers from before a clear.
 */
#include "ItemList.h"

#include <algorithm>
#include <cstring>

namespace r3dsdk_detail {

const std::string& emptyText()
{
    static const std::string empty;
    return empty;
}

const ItemRecord* ItemList::at(std::size_t index) const
{
    return index < m_size ? &m_items[index] : nullptr;
}

const ItemRecord* ItemList::find(const char* key) const
{
    if (!key)
        return nullptr;
    const std::size_t length = std::strlen(key);
    // Folds only A to Z, whatever the locale: "ISO" matches "iso", while other bytes must be
    // equal.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    const auto sameKey = [&](const std::string& other) {
        return other.size() == length &&
               std::equal(other.begin(), other.end(), key,
                          [&](char a, char b) { return lower(a) == lower(b); });
    };
    for (std::size_t i = 0; i < m_size; ++i)
        if (sameKey(m_items[i].key))
            return &m_items[i];
    return nullptr;
}

int ItemList::append(void* context, const R3DDecoderItem* item)
{
    // Called from the decoder module: nothing may be thrown back into it.
    try {
        ItemList& list = *static_cast<ItemList*>(context);
        // After a clear the old records are refilled: with 5 stored and m_size 3, the next item
        // overwrites m_items[3].
        if (list.m_size == list.m_items.size())
            list.m_items.emplace_back();
        ItemRecord& record = list.m_items[list.m_size];
        record.key.assign(item->key ? item->key : "");
        record.type = static_cast<R3DSDK::MetadataType>(item->type);
        record.text.assign(item->text ? item->text : "");
        record.intValue = item->intValue;
        record.floatValue = item->floatValue;
        // Counted last, so a record whose copying threw stays outside the list.
        ++list.m_size;
        return 0;
    } catch (...) {
        return 1;
    }
}

} // namespace r3dsdk_detail
