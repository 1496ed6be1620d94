// The band's head and the level layout both sides of the band coding share.
#include "BandLayout.h"

#include "ByteOrder.h"

#include <libdeflate.h>

#include <algorithm>
#include <cmath>

namespace r3dformat {

namespace band {

namespace {

std::size_t reduced(std::size_t size, std::uint32_t levels)
{
    return ClipFile::reducedSize(size, int(levels));
}

// The offset and length along one side of a subband of orientation bit
// `high` at decomposition level d.
void span(std::size_t size, std::uint32_t d, bool high, std::size_t& at, std::size_t& length)
{
    // Low and high halves meet at the reduced size and together fill the extent of level d - 1, so
    // an odd size loses no sample; the high half takes whatever the low one leaves, which may be
    // nothing. Only a high half reads d - 1, so d = 0 is valid for a low one.
    const std::size_t low = reduced(size, d);
    at = high ? low : 0;
    length = high ? reduced(size, d - 1) - low : low;
}

} // namespace

// Coded levels run from coarse to fine, the order in which the encoder appends them and the
// decoder reads them. Returns how many entries of `out` are filled; the rest are left untouched.
std::uint32_t subbandsOf(std::size_t width, std::size_t rows, std::uint32_t levels, std::uint32_t k,
                         Subband (&out)[3])
{
    // With levels = 5, k = 0 is the low-low subband at decomposition level 5, k = 1 the three
    // detail subbands of that same level, and k = 5 those of level 1, the finest.
    const std::uint32_t level = k == 0 ? levels : levels + 1 - k;
    const std::uint32_t first = k == 0 ? 0 : 1, count = k == 0 ? 1 : 3;
    for (std::uint32_t i = 0; i < count; ++i) {
        Subband& s = out[i];
        s.level = level;
        s.orientation = first + i;
        span(width, level, (s.orientation & 1) != 0, s.x0, s.width);
        span(rows, level, (s.orientation & 2) != 0, s.y0, s.height);
    }
    return count;
}

// Counts one plane only; the decoder multiplies by the planes and the bytes per coefficient to get
// the exact size a level must decompress to.
std::size_t coefficientsOf(std::size_t width, std::size_t rows, std::uint32_t levels,
                           std::uint32_t k)
{
    Subband subbands[3];
    std::size_t n = 0;
    for (std::uint32_t i = 0, count = subbandsOf(width, rows, levels, k, subbands); i < count;
         ++i) {
        n += subbands[i].width * subbands[i].height;
    }
    return n;
}

// `out` must have room for bandHeadBytes(head.levels) bytes. The encoder calls this last, since
// the sizes and CRCs are known only once every level is compressed.
void writeHead(const Head& head, std::uint8_t* out)
{
    // Clears the reserved bytes too, which readHead insists are zero.
    std::fill(out, out + bandHeadBytes(head.levels), std::uint8_t(0));
    out[0] = head.transform;
    out[1] = std::uint8_t(head.levels);
    for (std::uint32_t k = 0; k <= head.levels; ++k) {
        const LevelEntry& e = head.level[k];
        std::uint8_t* p = out + kFixedHeadBytes + k * kLevelEntryBytes;
        bytes::store<std::uint32_t>(p, e.size);
        bytes::store<std::uint32_t>(p + 4, e.crc);
        p[8] = std::uint8_t(e.coefficientBytes);
        for (int s = 0; s < 3; ++s) {
            bytes::store<float>(p + 12 + 4 * s, e.step[s]);
        }
    }
}

// On failure `out` may be partly filled. Level sizes are not compared with `size` here; callers do
// that before they touch the levels' bytes.
bool readHead(const std::uint8_t* data, std::size_t size, std::uint32_t levels, Head& out)
{
    if (levels > kMaxLevels || data == nullptr || size < bandHeadBytes(levels) ||
        data[1] != levels || data[2] != 0 || data[3] != 0 ||
        (data[0] != kReversible53 && data[0] != kIrreversible97)) {
        return false;
    }
    out.transform = data[0];
    out.levels = levels;
    for (std::uint32_t k = 0; k <= levels; ++k) {
        const std::uint8_t* p = data + kFixedHeadBytes + k * kLevelEntryBytes;
        LevelEntry& e = out.level[k];
        e.size = bytes::load<std::uint32_t>(p);
        e.crc = bytes::load<std::uint32_t>(p + 4);
        e.coefficientBytes = p[8];
        if (e.size == 0 || e.coefficientBytes < 1 || e.coefficientBytes > kMaxCoefficientBytes ||
            p[9] != 0 || p[10] != 0 || p[11] != 0) {
            return false;
        }
        // Steps: one per subband of the level for the 9/7, in (0, kMaxStep];
        // every other is zero.
        const int used = out.transform == kIrreversible97 ? (k == 0 ? 1 : 3) : 0;
        for (int s = 0; s < 3; ++s) {
            const float step = bytes::load<float>(p + 12 + 4 * s);
            // An unused step is compared by its bits, so a negative zero is refused as well.
            const bool fine = s < used ? std::isfinite(step) && step > 0.0f && step <= kMaxStep
                                       : bytes::load<std::uint32_t>(p + 12 + 4 * s) == 0;
            if (!fine) {
                return false;
            }
            e.step[s] = step;
        }
    }
    return true;
}

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size)
{
    // libdeflate's CRC-32 is zlib's, folded with carry-less multiplies
    // where the processor has them: a clip's check is mostly this.
    return libdeflate_crc32(0, data, size);
}

} // namespace band

std::size_t bandHeadBytes(std::uint32_t levels)
{
    return band::kFixedHeadBytes + band::kLevelEntryBytes * (std::size_t(levels) + 1);
}

// Covers the head alone, which holds each level's CRC, so a reader that fetches only the coarse
// levels can still check all it has. Data shorter than the head is summed as far as it goes.
std::uint32_t bandChecksum(const std::uint8_t* data, std::size_t size, std::uint32_t levels)
{
    return band::crc32Of(data, std::min(size, bandHeadBytes(levels)));
}

// Needs only the head's bytes: the ends come from the recorded sizes and may lie beyond `size`.
bool readBandLevels(const std::uint8_t* data, std::size_t size, std::uint32_t levels,
                    BandLevels& out)
{
    band::Head head;
    if (!band::readHead(data, size, levels, head)) {
        return false;
    }
    out.headBytes = bandHeadBytes(levels);
    out.count = levels + 1;
    std::size_t at = out.headBytes;
    for (std::uint32_t k = 0; k < out.count; ++k) {
        at += head.level[k].size; // at most 6 sizes under 2^32: no overflow
        out.end[k] = at;
    }
    return true;
}

std::size_t bandPrefixBytes(const BandLevels& levels, int reduce)
{
    if (reduce < 0 || std::uint32_t(reduce) >= levels.count) {
        return 0;
    }
    // Each halving drops the finest level left: with 6 coded levels, reduce = 0 gives end[5], the
    // whole band, and reduce = 5 gives end[0], the head and the coarsest level.
    return levels.end[levels.count - 1 - std::uint32_t(reduce)];
}

// The last end must equal `size` exactly, which refuses trailing bytes and keeps every CRC read
// below inside the data. Nothing is decompressed.
bool bandIntact(const std::uint8_t* data, std::size_t size, std::uint32_t levels)
{
    band::Head head;
    BandLevels ends;
    if (!band::readHead(data, size, levels, head) || !readBandLevels(data, size, levels, ends) ||
        ends.end[ends.count - 1] != size) {
        return false;
    }
    for (std::uint32_t k = 0; k < ends.count; ++k) {
        const std::size_t from = k == 0 ? ends.headBytes : ends.end[k - 1];
        if (band::crc32Of(data + from, ends.end[k] - from) != head.level[k].crc) {
            return false;
        }
    }
    return true;
}

// Recomputes the level CRCs in place from the recorded sizes. This alters the head, so a
// bandChecksum taken earlier no longer matches.
void resealBand(std::uint8_t* data, std::size_t size, std::uint32_t levels)
{
    if (levels > band::kMaxLevels || data == nullptr || size < bandHeadBytes(levels)) {
        return;
    }
    std::size_t at = bandHeadBytes(levels);
    for (std::uint32_t k = 0; k <= levels; ++k) {
        std::uint8_t* entry = data + band::kFixedHeadBytes + k * band::kLevelEntryBytes;
        const std::size_t length = bytes::load<std::uint32_t>(entry);
        // `at` never passes `size`, so the subtraction cannot wrap. A level that runs past the end
        // stops the loop, leaving its CRC and the later ones as they were.
        if (length > size - at) {
            return;
        }
        bytes::store<std::uint32_t>(entry + 4, band::crc32Of(data + at, length));
        at += length;
    }
}

} // namespace r3dformat
