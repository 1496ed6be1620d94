// The headers of a band codestream, read as a strict gate: only the markers
// and values the clip writer makes pass, so that nothing after it sizes
// anything from a number the band's geometry does not already fix.
#include "HtCodestream.h"

#include <cmath>

namespace r3dformat::ht {

namespace {

enum Marker : std::uint16_t
{
    kCap = 0xff50,
    kSoc = 0xff4f,
    kSiz = 0xff51,
    kCod = 0xff52,
    kQcd = 0xff5c,
    kCom = 0xff64,
    kSot = 0xff90,
    kSod = 0xff93,
    kEoc = 0xffd9,
};

// Big-endian reads inside [at, end), each checked.
class Reader
{
  public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool u8(std::uint32_t& v) { return take(1, v); }
    bool u16(std::uint32_t& v) { return take(2, v); }
    bool u32(std::uint32_t& v) { return take(4, v); }
    bool skip(std::size_t n)
    {
        if (n > m_size - m_at) {
            return false;
        }
        m_at += n;
        return true;
    }
    std::size_t at() const { return m_at; }

  private:
    bool take(std::size_t n, std::uint32_t& v)
    {
        if (n > m_size - m_at) {
            return false;
        }
        v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            v = (v << 8) | m_data[m_at++];
        }
        return true;
    }
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// SIZ: HTJ2K capabilities, the band's size as one tile at the origin, four
// 16-bit unsigned components, not subsampled.
bool readSiz(Reader& r, std::size_t width, std::size_t rows)
{
    std::uint32_t length, rsiz, xsiz, ysiz, x0, y0, xt, yt, xt0, yt0, components;
    if (!r.u16(length) || length != 38 + 3 * kComponents || !r.u16(rsiz) || !r.u32(xsiz) ||
        !r.u32(ysiz) || !r.u32(x0) || !r.u32(y0) || !r.u32(xt) || !r.u32(yt) || !r.u32(xt0) ||
        !r.u32(yt0) || !r.u16(components)) {
        return false;
    }
    if ((rsiz & 0x4000) == 0 || xsiz != width || ysiz != rows || x0 != 0 || y0 != 0 || xt < xsiz ||
        yt < ysiz || xt0 != 0 || yt0 != 0 || components != kComponents) {
        return false;
    }
    for (std::uint32_t c = 0; c < kComponents; ++c) {
        std::uint32_t depth, dx, dy;
        if (!r.u8(depth) || !r.u8(dx) || !r.u8(dy) || depth != kBitDepth - 1 || dx != 1 ||
            dy != 1) {
            return false;
        }
    }
    return true;
}

// CAP: the HTJ2K part and nothing else.
bool readCap(Reader& r)
{
    std::uint32_t length, parts, ccap;
    return r.u16(length) && length == 8 && r.u32(parts) && parts == 0x00020000 && r.u16(ccap);
}

// COD: no precincts, SOP or EPH; RPCL, one layer, no colour transform; the
// clip's levels, 64x64 HT code-blocks, 9/7 or 5/3.
bool readCod(Reader& r, std::uint32_t levels, Coding& coding)
{
    std::uint32_t length, scod, order, layers, mct, decompositions, xcb, ycb, style, transform;
    if (!r.u16(length) || length != 12 || !r.u8(scod) || !r.u8(order) || !r.u16(layers) ||
        !r.u8(mct) || !r.u8(decompositions) || !r.u8(xcb) || !r.u8(ycb) || !r.u8(style) ||
        !r.u8(transform)) {
        return false;
    }
    if (scod != 0 || order != 2 || layers != 1 || mct != 0 || decompositions != levels ||
        xcb != 4 || ycb != 4 || style != 0x40 || transform > 1) {
        return false;
    }
    coding.levels = levels;
    coding.reversible = transform == 1;
    return true;
}

// The nominal gain of a subband, in bits: 0 LL, 1 HL and LH, 2 HH.
std::uint32_t gainOf(std::uint32_t subband)
{
    if (subband == 0) {
        return 0;
    }
    return (subband - 1) % 3 == 2 ? 2 : 1;
}

// QCD: no quantisation for 5/3, expounded steps for 9/7, one entry per
// subband; every subband's bit-planes within what a sample can hold.
bool readQcd(Reader& r, Coding& coding)
{
    const std::uint32_t subbands = 3 * coding.levels + 1;
    const std::uint32_t entryBytes = coding.reversible ? 1 : 2;
    std::uint32_t length, sqcd;
    if (!r.u16(length) || length != 3 + subbands * entryBytes || !r.u8(sqcd)) {
        return false;
    }
    const std::uint32_t guardBits = sqcd >> 5;
    if ((sqcd & 0x1f) != (coding.reversible ? 0u : 2u)) {
        return false;
    }
    for (std::uint32_t s = 0; s < subbands; ++s) {
        std::uint32_t entry;
        if (!(coding.reversible ? r.u8(entry) : r.u16(entry))) {
            return false;
        }
        const std::uint32_t exponent = coding.reversible ? entry >> 3 : entry >> 11;
        if ((coding.reversible && (entry & 7) != 0) || exponent + guardBits < 1 ||
            exponent + guardBits - 1 > kMaxBitPlanes) {
            return false;
        }
        coding.bitPlanes[s] = exponent + guardBits - 1;
        if (!coding.reversible) {
            const std::uint32_t mantissa = entry & 0x7ff;
            const int range = int(kBitDepth + gainOf(s)) - int(exponent);
            coding.step[s] = std::ldexp(1.0f + float(mantissa) / 2048.0f, range);
        }
    }
    return true;
}

} // namespace

bool readHeaders(const std::uint8_t* data, std::size_t size, std::size_t width, std::size_t rows,
                 std::uint32_t levels, Coding& coding, const std::uint8_t*& packets,
                 std::size_t& packetBytes)
{
    if (data == nullptr || levels > kMaxLevels) {
        return false;
    }
    Reader r(data, size);
    std::uint32_t marker;
    if (!r.u16(marker) || marker != kSoc || !r.u16(marker) || marker != kSiz ||
        !readSiz(r, width, rows)) {
        return false;
    }
    // CAP, COD, QCD and comments, each at most once, up to the tile-part.
    bool seenCap = false, seenCod = false, seenQcd = false, seenCom = false;
    for (;;) {
        if (!r.u16(marker)) {
            return false;
        }
        if (marker == kSot) {
            break;
        }
        if (marker == kCap && !seenCap) {
            seenCap = readCap(r);
            if (!seenCap) {
                return false;
            }
        } else if (marker == kCod && !seenCod) {
            seenCod = readCod(r, levels, coding);
            if (!seenCod) {
                return false;
            }
        } else if (marker == kQcd && !seenQcd && seenCod) {
            seenQcd = readQcd(r, coding);
            if (!seenQcd) {
                return false;
            }
        } else if (marker == kCom && !seenCom) {
            std::uint32_t length;
            if (!r.u16(length) || length < 4 || !r.skip(length - 2)) {
                return false;
            }
            seenCom = true;
        } else {
            return false;
        }
    }
    if (!seenCap || !seenCod || !seenQcd) {
        return false;
    }
    // One tile-part of the one tile: SOT, SOD at once, the packets, EOC as
    // the last two bytes.
    const std::size_t tilePart = r.at() - 2;
    std::uint32_t length, tile, partLength, part, parts;
    if (!r.u16(length) || length != 10 || !r.u16(tile) || !r.u32(partLength) || !r.u8(part) ||
        !r.u8(parts) || tile != 0 || part != 0 || parts > 1 || !r.u16(marker) || marker != kSod) {
        return false;
    }
    if (size < r.at() + 2 || data[size - 2] != 0xff || data[size - 1] != (kEoc & 0xff)) {
        return false;
    }
    const std::size_t end = size - 2;
    if (partLength != 0 && partLength != end - tilePart) {
        return false;
    }
    packets = data + r.at();
    packetBytes = end - r.at();
    return true;
}

} // namespace r3dformat::ht
