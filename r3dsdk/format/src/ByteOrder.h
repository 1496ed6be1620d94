// Little-endian fixed-width fields, independent of the host's byte order.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace r3dformat::bytes {

template <typename T> T load(const unsigned char* p)
{
    static_assert(sizeof(T) <= 8);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        v |= std::uint64_t(p[i]) << (8 * i);
    }
    if constexpr (std::is_floating_point_v<T>) {
        using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        Bits bits = Bits(v);
        T out;
        std::memcpy(&out, &bits, sizeof out);
        return out;
    } else {
        return T(v);
    }
}

template <typename T> void store(unsigned char* p, T value)
{
    std::uint64_t v;
    if constexpr (std::is_floating_point_v<T>) {
        using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        Bits bits;
        std::memcpy(&bits, &value, sizeof bits);
        v = bits;
    } else {
        v = std::uint64_t(value);
    }
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

template <typename T> void append(std::vector<unsigned char>& out, T value)
{
    unsigned char buf[sizeof(T)];
    store(buf, value);
    out.insert(out.end(), buf, buf + sizeof(T));
}

// Reads fields from a byte range; every read is bounds-checked and a read
// past the end marks the cursor failed instead of touching memory.
class Cursor
{
  public:
    Cursor(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    template <typename T> T read()
    {
        if (!take(sizeof(T))) {
            return T{};
        }
        return load<T>(data_ + pos_ - sizeof(T));
    }
    // The next `n` bytes, or null (and failed) when fewer are left.
    const unsigned char* bytes(std::size_t n) { return take(n) ? data_ + pos_ - n : nullptr; }
    bool failed() const { return failed_; }
    bool atEnd() const { return pos_ == size_; }

  private:
    bool take(std::size_t n)
    {
        if (failed_ || n > size_ - pos_) {
            failed_ = true;
            return false;
        }
        pos_ += n;
        return true;
    }
    const unsigned char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

} // namespace r3dformat::bytes
