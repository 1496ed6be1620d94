// The HT cleanup pass of one code-block (ITU-T T.814): the MEL, VLC and
// MagSgn streams, decoded quad pair by quad pair. The three bit readers
// read bytes one at a time inside the segment and feed the values the
// standard gives past its end, so no input makes them read outside it; what
// a well-formed segment cannot contain (a significant sample outside the
// block, an exponent beyond the block's bit-planes) refuses the block.
// The helpers of the block loop are always inlined: left to itself at -O2
// the compiler stops inlining into that large loop, which takes twice as
// long then.
#include "HtCodestream.h"
#include "HtVlcTables.h"

#include <algorithm>
#include <cstring>

namespace r3dformat::ht {

namespace {

// MEL: forward from the start of the MEL segment, most significant bit
// first; a byte after 0xff carries seven bits. The last byte shares its low
// nibble with the VLC stream, which reads as ones; past the end, ones.
class MelStream
{
  public:
    MelStream(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // The next MEL event: 0 or 1.
    [[gnu::always_inline]] std::uint32_t event()
    {
        static const std::uint32_t kExponent[13] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5};
        for (;;) {
            if (m_zeros > 0) {
                --m_zeros;
                return 0;
            }
            if (m_oneAfter) {
                m_oneAfter = false;
                return 1;
            }
            const std::uint32_t e = kExponent[m_state];
            if (bit()) {
                m_zeros = 1u << e; // a run of 2^e zero events
                m_state = m_state < 12 ? m_state + 1 : 12;
            } else {
                std::uint32_t run = 0;
                for (std::uint32_t i = 0; i < e; ++i) {
                    run = (run << 1) | bit();
                }
                m_zeros = run; // then one event of 1
                m_oneAfter = true;
                m_state = m_state > 0 ? m_state - 1 : 0;
            }
        }
    }

  private:
    [[gnu::always_inline]] std::uint32_t bit()
    {
        if (m_count == 0) {
            std::uint32_t byte = 0xff;
            if (m_at < m_size) {
                byte = m_data[m_at++];
                if (m_at == m_size) {
                    byte |= 0x0f;
                }
                // After 0xff comes a byte of seven bits: 0x8f at most, its
                // low nibble perhaps the VLC stream's.
                m_malformed |= m_stuffed && byte > 0x8f;
            }
            m_count = m_stuffed ? 7 : 8;
            m_stuffed = byte == 0xff;
            m_byte = byte;
        }
        --m_count;
        return (m_byte >> m_count) & 1;
    }

  public:
    bool malformed() const { return m_malformed; }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size, m_at = 0;
    std::uint32_t m_byte = 0, m_count = 0, m_state = 0, m_zeros = 0;
    bool m_stuffed = false, m_oneAfter = false, m_malformed = false;
};

// VLC: backward from the end of the cleanup segment, least significant bit
// first, after the twelve bits that hold the MEL and VLC length; a byte of
// 0x7f after one above 0x8f carries seven bits. Past the end, zeros.
class VlcStream
{
  public:
    VlcStream(const std::uint8_t* segment, std::size_t length, std::size_t suffix)
        : m_data(segment), m_next(length - 2), m_last(length - suffix)
    {
        const std::uint32_t first = m_data[m_next];
        m_bits = first >> 4;
        m_count = 4 - ((m_bits & 7) == 7 ? 1 : 0);
        m_unstuff = (first | 0x0f) > 0x8f;
    }
    // At least 32 valid bits, the next one lowest.
    [[gnu::always_inline]] std::uint32_t peek()
    {
        if (m_count > 32) {
            return std::uint32_t(m_bits);
        }
        // Four stored bytes of which none can be stuffed: all at once.
        if (!m_unstuff && m_next - m_last >= 4) {
            const std::uint8_t* p = m_data + m_next;
            if (p[-1] <= 0x8f && p[-2] <= 0x8f && p[-3] <= 0x8f) {
                const std::uint32_t word = std::uint32_t(p[-1]) | (std::uint32_t(p[-2]) << 8) |
                                           (std::uint32_t(p[-3]) << 16) |
                                           (std::uint32_t(p[-4]) << 24);
                m_bits |= std::uint64_t(word) << m_count;
                m_count += 32;
                m_unstuff = p[-4] > 0x8f;
                m_next -= 4;
                return std::uint32_t(m_bits);
            }
        }
        while (m_count <= 56) {
            std::uint64_t byte = 0;
            if (m_next > m_last) {
                byte = m_data[--m_next];
            }
            const std::uint32_t width = m_unstuff && (byte & 0x7f) == 0x7f ? 7 : 8;
            // A stuffed byte is 0x7f exactly.
            m_malformed |= width == 7 && byte != 0x7f;
            m_bits |= byte << m_count;
            m_count += width;
            m_unstuff = byte > 0x8f;
        }
        return std::uint32_t(m_bits);
    }
    [[gnu::always_inline]] void skip(std::uint32_t n)
    {
        m_bits >>= n;
        m_count -= n;
    }
    bool malformed() const { return m_malformed; }

  private:
    bool m_malformed = false;
    const std::uint8_t* m_data;
    std::size_t m_next, m_last;
    std::uint64_t m_bits;
    std::uint32_t m_count;
    bool m_unstuff;
};

// MagSgn: forward from the start of the segment, least significant bit
// first; a byte after 0xff carries seven bits. Past the end, ones.
class MagSgnStream
{
  public:
    MagSgnStream(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    [[gnu::always_inline]] std::uint32_t peek()
    {
        if (m_count > 32) {
            return std::uint32_t(m_bits);
        }
        // Four stored bytes, none 0xff, after one that was not: all at once.
        if (!m_stuffed && m_size - m_at >= 4) {
            const std::uint8_t* p = m_data + m_at;
            if (p[0] != 0xff && p[1] != 0xff && p[2] != 0xff && p[3] != 0xff) {
                const std::uint32_t word = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                           (std::uint32_t(p[2]) << 16) |
                                           (std::uint32_t(p[3]) << 24);
                m_bits |= std::uint64_t(word) << m_count;
                m_count += 32;
                m_at += 4;
                return std::uint32_t(m_bits);
            }
        }
        while (m_count <= 56) {
            const bool stored = m_at < m_size;
            const std::uint64_t byte = stored ? m_data[m_at++] : 0xff;
            // After 0xff comes a byte of seven bits, its top bit clear.
            m_malformed |= stored && m_stuffed && byte > 0x7f;
            m_bits |= byte << m_count;
            m_count += m_stuffed ? 7 : 8;
            m_stuffed = byte == 0xff;
        }
        return std::uint32_t(m_bits);
    }
    [[gnu::always_inline]] void skip(std::uint32_t n)
    {
        m_bits >>= n;
        m_count -= n;
    }
    bool malformed() const { return m_malformed; }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size, m_at = 0;
    bool m_malformed = false;
    std::uint64_t m_bits = 0;
    std::uint32_t m_count = 0;
    bool m_stuffed = false;
};

// The u prefix codes (T.814 Table 3), indexed by the next three VLC bits:
// prefix length in bits 0-1, suffix length in 2-4, prefix value in 5-7.
constexpr std::uint8_t kUPrefix[8] = {
    3 | (5 << 2) | (5 << 5), 1 | (0 << 2) | (1 << 5), 2 | (0 << 2) | (2 << 5),
    1 | (0 << 2) | (1 << 5), 3 | (1 << 2) | (3 << 5), 1 | (0 << 2) | (1 << 5),
    2 | (0 << 2) | (2 << 5), 1 | (0 << 2) | (1 << 5),
};

// One u prefix and its suffix length from the next VLC bits.
struct UPrefix
{
    std::uint32_t value, suffix;
};
[[gnu::always_inline]] inline UPrefix readPrefix(std::uint32_t& vlc, std::uint32_t& used)
{
    const std::uint32_t d = kUPrefix[vlc & 7];
    vlc >>= d & 3;
    used += d & 3;
    return {d >> 5, (d >> 2) & 7};
}
[[gnu::always_inline]] inline std::uint32_t readSuffix(std::uint32_t& vlc, std::uint32_t& used,
                                                       std::uint32_t bits)
{
    const std::uint32_t v = vlc & ((1u << bits) - 1);
    vlc >>= bits;
    used += bits;
    return v;
}

// The u values of a quad pair whose u_off bits are `mode` (bit 0 the first
// quad, bit 1 the second), as u + 1 (1 for a quad without u_off); returns
// the VLC bits used. In the first row pair a pair of u_off bits comes with
// a MEL event: 1 adds two to each u, 0 codes the second u in one bit when
// the first is at least 3 (T.814 7.3.6).
[[gnu::always_inline]] inline std::uint32_t decodeU(std::uint32_t vlc, std::uint32_t mode,
                                                    bool initial, std::uint32_t melEvent,
                                                    std::uint32_t& u0, std::uint32_t& u1)
{
    std::uint32_t used = 0;
    u0 = u1 = 1;
    if (mode == 1 || mode == 2) {
        const UPrefix p = readPrefix(vlc, used);
        (mode == 1 ? u0 : u1) = p.value + readSuffix(vlc, used, p.suffix) + 1;
    } else if (mode == 3) {
        const UPrefix first = readPrefix(vlc, used);
        if (initial && melEvent == 0 && first.value >= 3) {
            u1 = readSuffix(vlc, used, 1) + 2;
            u0 = first.value + readSuffix(vlc, used, first.suffix) + 1;
            return used;
        }
        const UPrefix second = readPrefix(vlc, used);
        const std::uint32_t extra = initial && melEvent == 1 ? 3 : 1;
        u0 = first.value + readSuffix(vlc, used, first.suffix) + extra;
        u1 = second.value + readSuffix(vlc, used, second.suffix) + extra;
    }
    return used;
}

// A quad's VLC codeword in its context: its qinf (see HtVlcTables.h), 0
// for a quad of context 0 the MEL says is insignificant.
[[gnu::always_inline]] inline std::uint32_t
decodeQinf(VlcStream& vlc, MelStream& mel, const std::uint16_t* table, std::uint32_t context)
{
    const std::uint32_t bits = vlc.peek();
    std::uint32_t qinf = table[(context << 7) | (bits & 0x7f)];
    if (context == 0 && mel.event() == 0) {
        qinf = 0;
    }
    vlc.skip(qinf & 7);
    return qinf;
}

// The context a quad gives the next one of its row pair.
[[gnu::always_inline]] inline std::uint32_t contextAfter(std::uint32_t qinf, bool initial)
{
    return initial ? ((qinf & 0x10) >> 4) | ((qinf & 0xe0) >> 5)
                   : ((qinf & 0x40) >> 5) | ((qinf & 0x80) >> 6);
}

// u plus the exponent predictor (T.814 7.3.7) of a quad with more than one
// significant sample, from the line states left and right above it.
[[gnu::always_inline]] inline std::uint32_t predicted(std::uint32_t u, std::uint32_t qinf,
                                                      std::uint32_t left, std::uint32_t right)
{
    const std::uint32_t rho = qinf & 0xf0;
    if (rho & (rho - 1)) {
        const std::uint32_t a = left & 0x7f, b = right & 0x7f;
        const std::uint32_t emax = a > b ? a : b;
        u += emax > 2 ? emax - 2 : 0;
    }
    return u;
}

[[gnu::always_inline]] inline std::uint32_t bitLength(std::uint32_t v)
{
    return v == 0 ? 0 : 32 - std::uint32_t(__builtin_clz(v));
}

// A sample as its coefficient (see BlockTarget), its sign `negative` (0 or
// 1) applied without a branch: signs of noise are a coin toss.
[[gnu::always_inline]] inline std::int32_t
coefficient(const BlockTarget<std::int32_t>&, std::uint32_t magnitude, std::uint32_t negative)
{
    const std::int32_t v = std::int32_t(std::min<std::uint32_t>(magnitude / 2, kLift53Bound));
    const std::int32_t s = -std::int32_t(negative);
    return (v ^ s) - s;
}
[[gnu::always_inline]] inline float coefficient(const BlockTarget<float>& target,
                                                std::uint32_t magnitude, std::uint32_t negative)
{
    std::uint32_t bits;
    const float v = float(magnitude) * target.scale;
    std::memcpy(&bits, &v, sizeof bits);
    bits |= negative << 31;
    float withSign;
    std::memcpy(&withSign, &bits, sizeof bits);
    return withSign;
}

// One sample of a quad, sample I (0 top left, 1 bottom left, 2 top right,
// 3 bottom right): magnitude and sign from MagSgn, its coefficient to `at`,
// its exponent to `exponent`. `shift` is the block's bit-planes below its
// coded magnitudes.
template <std::uint32_t I, typename T>
[[gnu::always_inline]] inline bool decodeSample(MagSgnStream& magsgn, const BlockTarget<T>& target,
                                                std::uint32_t shift, std::uint32_t qinf,
                                                std::uint32_t u, T* at, std::uint32_t& exponent)
{
    const std::uint32_t m = u - ((qinf >> (12 + I)) & 1);
    if (m > 31) {
        return false;
    }
    const std::uint32_t bits = magsgn.peek();
    magsgn.skip(m);
    const std::uint32_t v = (bits & ((1u << m) - 1)) | (((qinf >> (8 + I)) & 1) << m) | 1;
    const std::uint64_t magnitude = (std::uint64_t(v) + 2) << shift;
    if (magnitude >= (std::uint64_t(1) << 31)) {
        return false;
    }
    *at = coefficient(target, std::uint32_t(magnitude), bits & 1);
    exponent = bitLength(v);
    return true;
}

// The four samples of the quad whose top left sample is `top`, and the line
// state of the row pair below (`lineState`: per quad boundary, bit 7 a
// significant sample in the row above, bits 0-6 the largest exponent there).
template <typename T>
[[gnu::always_inline]] inline bool
decodeQuad(MagSgnStream& magsgn, std::uint8_t* lineState, const BlockTarget<T>& target,
           std::uint32_t shift, std::uint32_t qinf, std::uint32_t u, T* top, std::uint32_t ls)
{
    T* bottom = top + target.stride;
    std::uint32_t e = 0;
    if ((qinf & 0x10) && !decodeSample<0>(magsgn, target, shift, qinf, u, top, e)) {
        return false;
    }
    if (qinf & 0x20) {
        if (!decodeSample<1>(magsgn, target, shift, qinf, u, bottom, e)) {
            return false;
        }
        const std::uint32_t old = lineState[ls] & 0x7f;
        lineState[ls] = std::uint8_t(0x80 | (old > e ? old : e));
    }
    if ((qinf & 0x40) && !decodeSample<2>(magsgn, target, shift, qinf, u, top + 1, e)) {
        return false;
    }
    lineState[ls + 1] = 0;
    if (qinf & 0x80) {
        if (!decodeSample<3>(magsgn, target, shift, qinf, u, bottom + 1, e)) {
            return false;
        }
        lineState[ls + 1] = std::uint8_t(0x80 | e);
    }
    return true;
}

template <typename T>
bool decodeBlockInto(const CodeBlock& block, std::uint32_t bitPlanes, const BlockTarget<T>& target)
{
    const std::uint32_t width = block.width, height = block.height;
    if (block.segment == nullptr) {
        return true;
    }
    if (width == 0 || height == 0 || width > kBlockSide || height > kBlockSide ||
        block.missingPlanes >= bitPlanes || block.length < 2) {
        return false;
    }
    const std::uint8_t* data = block.segment;
    const std::size_t length = block.length;
    const std::size_t suffix = (std::size_t(data[length - 1]) << 4) + (data[length - 2] & 0x0f);
    if (suffix < 2 || suffix > length || suffix > 4079) {
        return false;
    }
    MelStream mel(data + length - suffix, suffix - 1);
    VlcStream vlc(data, length, suffix);
    // The cleanup pass codes bit-planes 0 to bitPlanes - missingPlanes - 1;
    // an exponent may exceed that by one (the e_1 bit).
    const std::uint32_t shift = bitPlanes - block.missingPlanes - 1;
    const std::uint32_t maxU = block.missingPlanes + 2;
    MagSgnStream magsgn(data, length - suffix);
    std::uint8_t lineState[kBlockSide / 2 + 4] = {};

    for (std::uint32_t y = 0; y < height; y += 2) {
        const bool initial = y == 0;
        const std::uint16_t* table = initial ? kVlcTable0 : kVlcTable1;
        std::uint32_t context = 0;
        std::uint32_t above = lineState[0]; // the state left of the pair
        lineState[0] = 0;
        for (std::uint32_t x = 0, ls = 0; x < width; x += 4, ls += 2) {
            // The line states above: left of the pair, between its quads,
            // right of it.
            const std::uint32_t middle = lineState[ls + 1], right = lineState[ls + 2];
            if (!initial) {
                context |= (above >> 7) | ((middle >> 5) & 4);
            }
            const std::uint32_t qinf0 = decodeQinf(vlc, mel, table, context);
            context = contextAfter(qinf0, initial);
            std::uint32_t qinf1 = 0;
            if (x + 2 < width) {
                if (!initial) {
                    context |= (middle >> 7) | ((right >> 5) & 4);
                }
                qinf1 = decodeQinf(vlc, mel, table, context);
                context = contextAfter(qinf1, initial);
            }
            const std::uint32_t mode = ((qinf0 & 8) >> 3) | ((qinf1 & 8) >> 2);
            const std::uint32_t melEvent = initial && mode == 3 ? mel.event() : 0;
            std::uint32_t u0, u1;
            vlc.skip(decodeU(vlc.peek(), mode, initial, melEvent, u0, u1));
            if (!initial) {
                u0 = predicted(u0, qinf0, above, middle);
                u1 = predicted(u1, qinf1, middle, right);
                above = right;
                lineState[ls + 1] = lineState[ls + 2] = 0;
            }
            if (u0 > maxU || u1 > maxU) {
                return false;
            }
            std::uint32_t inside = 0xff;
            if (x + 4 > width) {
                inside >>= (x + 4 - width) << 1;
            }
            if (y + 2 > height) {
                inside &= 0x55;
            }
            if ((((qinf0 & 0xf0) >> 4) | (qinf1 & 0xf0)) & ~inside) {
                return false;
            }
            T* top = target.origin + std::size_t(y) * target.stride + x;
            if (!decodeQuad(magsgn, lineState, target, shift, qinf0, u0, top, ls) ||
                !decodeQuad(magsgn, lineState, target, shift, qinf1, u1, top + 2, ls + 1)) {
                return false;
            }
        }
    }
    // Bytes that break the streams' stuffing rules: damage, even where the
    // bits decoded to something.
    return !mel.malformed() && !vlc.malformed() && !magsgn.malformed();
}

} // namespace

bool decodeBlock(const CodeBlock& block, std::uint32_t bitPlanes,
                 const BlockTarget<std::int32_t>& target)
{
    return decodeBlockInto(block, bitPlanes, target);
}

bool decodeBlock(const CodeBlock& block, std::uint32_t bitPlanes, const BlockTarget<float>& target)
{
    return decodeBlockInto(block, bitPlanes, target);
}

} // namespace r3dformat::ht
