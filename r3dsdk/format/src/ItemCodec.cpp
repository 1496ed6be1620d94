/*
 * Writes metadata items to a byte buffer and reads them back. A record is a 16-bit key length, an
 * 8-bit type, a zero byte, the key, then the value: eight bytes for an integer or a real, or a
 * 32-bit length and its bytes for a string. Records follow one another without padding or a count,
 * so the reader must be told how many to expect. Both directions apply the same key and string
 * limits, and a layout change has to be made in both.
 */
#include "ItemCodec.h"

#include "ByteOrder.h"
#include "FileLayout.h"

#include <stdexcept>

namespace r3dformat {

void appendItem(std::vector<unsigned char>& out, const Item& item)
{
    // Both limits are checked before the first append, so a rejected item leaves the buffer as it
    // was, and the narrowing casts below lose nothing.
    if (item.key.empty() || item.key.size() > layout::kMaxKeyBytes) {
        throw std::invalid_argument("metadata key must be 1 to 256 bytes: '" + item.key + "'");
    }
    if (item.type == ItemType::String && item.stringValue.size() > layout::kMaxStringBytes) {
        throw std::invalid_argument("metadata value of '" + item.key + "' is over 64 KiB");
    }
    bytes::append<std::uint16_t>(out, std::uint16_t(item.key.size()));
    bytes::append<std::uint8_t>(out, std::uint8_t(item.type));
    // parseItems refuses a record in which this byte is not zero.
    bytes::append<std::uint8_t>(out, 0);
    out.insert(out.end(), item.key.begin(), item.key.end());
    switch (item.type) {
    case ItemType::Int:
        bytes::append<std::int64_t>(out, item.intValue);
        break;
    case ItemType::Float:
        bytes::append<double>(out, item.floatValue);
        break;
    case ItemType::String:
        // Key "k" with value "ab" takes 4 + 1 + 4 + 2 = 11 bytes.
        bytes::append<std::uint32_t>(out, std::uint32_t(item.stringValue.size()));
        out.insert(out.end(), item.stringValue.begin(), item.stringValue.end());
        break;
    }
}

bool parseItems(const unsigned char* data, std::size_t size, std::uint32_t count,
                std::vector<Item>& out)
{
    bytes::Cursor in(data, size);
    for (std::uint32_t i = 0; i < count; ++i) {
        Item item;
        const auto keyBytes = in.read<std::uint16_t>();
        const auto type = in.read<std::uint8_t>();
        const auto zero = in.read<std::uint8_t>();
        if (in.failed() || keyBytes == 0 || keyBytes > layout::kMaxKeyBytes || zero != 0) {
            return false;
        }
        const unsigned char* key = in.bytes(keyBytes);
        if (key == nullptr) {
            return false;
        }
        item.key.assign(reinterpret_cast<const char*>(key), keyBytes);
        switch (type) {
        case std::uint8_t(ItemType::Int):
            item.type = ItemType::Int;
            item.intValue = in.read<std::int64_t>();
            break;
        case std::uint8_t(ItemType::Float):
            item.type = ItemType::Float;
            item.floatValue = in.read<double>();
            break;
        case std::uint8_t(ItemType::String): {
            item.type = ItemType::String;
            const auto length = in.read<std::uint32_t>();
            if (length > layout::kMaxStringBytes) {
                return false;
            }
            const unsigned char* text = in.bytes(length);
            if (text == nullptr) {
                return false;
            }
            item.stringValue.assign(reinterpret_cast<const char*>(text), length);
            break;
        }
        default:
            return false;
        }
        // Catches an integer or real cut short, whose reads are not checked in their own cases.
        if (in.failed()) {
            return false;
        }
        // Only a complete item is added. Earlier contents of the vector stay, and repeated keys
        // are kept in order.
        out.push_back(std::move(item));
    }
    return in.atEnd();
}

} // namespace r3dformat
