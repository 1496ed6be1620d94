// The packets of a band codestream: one precinct per resolution, one layer,
// so each component has exactly one packet per resolution, in RPCL order.
// Every packet header bit is read inside the tile-part; a header that runs
// past it, or claims what our writer never makes, refuses the band.
#include "HtCodestream.h"

#include <algorithm>

namespace r3dformat::ht {

namespace {

// Packet header bits, most significant first; a byte after 0xff carries
// seven.
class HeaderBits
{
  public:
    HeaderBits(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool bit(std::uint32_t& b)
    {
        if (m_count == 0 && !nextByte()) {
            return false;
        }
        --m_count;
        b = (m_byte >> m_count) & 1;
        return true;
    }
    bool bits(std::uint32_t n, std::uint32_t& v)
    {
        v = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t b;
            if (!bit(b)) {
                return false;
            }
            v = (v << 1) | b;
        }
        return true;
    }
    // Ends the header: a last byte of 0xff is followed by a stuffed one.
    bool align()
    {
        if (m_byte == 0xff && !nextByte()) {
            return false;
        }
        m_count = 0;
        return true;
    }
    std::size_t used() const { return m_at; }

  private:
    bool nextByte()
    {
        if (m_at >= m_size) {
            return false;
        }
        const bool stuffed = m_byte == 0xff;
        m_byte = m_data[m_at++];
        if (stuffed && m_byte > 0x7f) {
            return false; // a marker inside a packet header
        }
        m_count = stuffed ? 7 : 8;
        return true;
    }
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
    std::uint32_t m_byte = 0, m_count = 0;
};

// A tag tree over a grid of code-blocks (B.10.2), decoded one leaf at a
// time against a threshold; its nodes live in memory the caller keeps.
class TagTree
{
  public:
    TagTree(std::uint32_t width, std::uint32_t height, std::vector<TagTreeNode>& nodes)
        : m_nodes(nodes)
    {
        m_nodes.clear();
        std::uint32_t w = width, h = height;
        for (;;) {
            m_levels[m_depth++] = {w, std::uint32_t(m_nodes.size())};
            m_nodes.resize(m_nodes.size() + std::size_t(w) * h, TagTreeNode{~0u, 0});
            if ((w == 1 && h == 1) || m_depth == kMaxDepth) {
                break;
            }
            w = (w + 1) / 2;
            h = (h + 1) / 2;
        }
    }

    // Whether the leaf's value is below `threshold`, reading the bits that
    // decide it. False when the header runs out.
    bool below(HeaderBits& in, std::uint32_t x, std::uint32_t y, std::uint32_t threshold,
               bool& result)
    {
        // The leaf is level 0; its ancestor at level i covers 2^i x 2^i.
        std::uint32_t path[kMaxDepth];
        for (std::uint32_t i = 0; i < m_depth; ++i) {
            path[i] = m_levels[i].first + (y >> i) * m_levels[i].width + (x >> i);
        }
        std::uint32_t low = 0;
        for (std::uint32_t i = m_depth; i-- > 0;) {
            TagTreeNode& node = m_nodes[path[i]];
            low = std::max(low, node.low);
            while (low < threshold && low < node.value) {
                std::uint32_t b;
                if (!in.bit(b)) {
                    return false;
                }
                if (b) {
                    node.value = low;
                } else {
                    ++low;
                }
            }
            node.low = low;
        }
        result = m_nodes[path[0]].value < threshold;
        return true;
    }

  private:
    // Grids are at most 128 blocks a side (decodeChecked bounds the band),
    // eight levels; the bound only keeps the path in range.
    static constexpr std::uint32_t kMaxDepth = 33;
    struct Level
    {
        std::uint32_t width, first;
    };
    std::vector<TagTreeNode>& m_nodes;
    Level m_levels[kMaxDepth];
    std::uint32_t m_depth = 0;
};

// Coding passes of a code-block in this packet (B.10.6).
bool readPassCount(HeaderBits& in, std::uint32_t& passes)
{
    std::uint32_t b, n;
    if (!in.bit(b)) {
        return false;
    }
    if (!b) {
        passes = 1;
        return true;
    }
    if (!in.bit(b)) {
        return false;
    }
    if (!b) {
        passes = 2;
        return true;
    }
    if (!in.bits(2, n)) {
        return false;
    }
    if (n != 3) {
        passes = 3 + n;
        return true;
    }
    if (!in.bits(5, n)) {
        return false;
    }
    if (n != 31) {
        passes = 6 + n;
        return true;
    }
    if (!in.bits(7, n)) {
        return false;
    }
    passes = 37 + n;
    return true;
}

struct SubbandGrid
{
    std::uint32_t columns, rows;
};

SubbandGrid gridOf(const Subband& s)
{
    if (s.width == 0 || s.height == 0) {
        return {0, 0};
    }
    return {(s.width + kBlockSide - 1) / kBlockSide, (s.height + kBlockSide - 1) / kBlockSide};
}

} // namespace

void subbandsOf(std::size_t width, std::size_t rows, std::uint32_t levels,
                std::vector<Subband>& out)
{
    const auto atLevel = [](std::size_t n, std::uint32_t level) {
        return std::uint32_t(ClipFile::reducedSize(n, int(level)));
    };
    out.clear();
    out.push_back({atLevel(width, levels), atLevel(rows, levels), levels, 0});
    for (std::uint32_t level = levels; level >= 1; --level) {
        const std::uint32_t lowW = atLevel(width, level), lowH = atLevel(rows, level);
        const std::uint32_t highW = atLevel(width, level - 1) - lowW;
        const std::uint32_t highH = atLevel(rows, level - 1) - lowH;
        out.push_back({highW, lowH, level, 1});
        out.push_back({lowW, highH, level, 2});
        out.push_back({highW, highH, level, 3});
    }
}

bool readPackets(const std::uint8_t* packets, std::size_t size, const Coding& coding,
                 std::uint32_t lastResolution, const std::vector<Subband>& subbands,
                 std::vector<std::vector<CodeBlock>> (&blocks)[kComponents], PacketScratch& scratch)
{
    const std::uint32_t resolutions = std::min(coding.levels, lastResolution) + 1;
    for (auto& component : blocks) {
        component.resize(subbands.size());
        for (std::vector<CodeBlock>& list : component) {
            list.clear(); // keeps its memory for the next band
        }
    }
    std::size_t at = 0;
    for (std::uint32_t r = 0; r < resolutions; ++r) {
        const std::uint32_t first = r == 0 ? 0 : 3 * (r - 1) + 1;
        const std::uint32_t count = r == 0 ? 1 : 3;
        for (std::uint32_t c = 0; c < kComponents; ++c) {
            HeaderBits in(packets + at, size - at);
            std::uint32_t present;
            if (!in.bit(present)) {
                return false;
            }
            std::size_t body = 0;
            for (std::uint32_t s = first; present && s < first + count; ++s) {
                const SubbandGrid grid = gridOf(subbands[s]);
                if (grid.columns == 0) {
                    continue;
                }
                TagTree inclusion(grid.columns, grid.rows, scratch.inclusion);
                TagTree missing(grid.columns, grid.rows, scratch.missing);
                std::vector<CodeBlock>& list = blocks[c][s];
                for (std::uint32_t y = 0; y < grid.rows; ++y) {
                    for (std::uint32_t x = 0; x < grid.columns; ++x) {
                        bool included = false;
                        if (!inclusion.below(in, x, y, 1, included)) {
                            return false;
                        }
                        if (!included) {
                            continue;
                        }
                        // Missing bit-planes: the least value the tree
                        // confirms, below the subband's bit-planes.
                        std::uint32_t planes = 0;
                        for (bool found = false;; ++planes) {
                            if (planes >= coding.bitPlanes[s] ||
                                !missing.below(in, x, y, planes + 1, found)) {
                                return false;
                            }
                            if (found) {
                                break;
                            }
                        }
                        std::uint32_t passes, lblock = 3, b, length;
                        if (!readPassCount(in, passes) || passes != 1) {
                            return false;
                        }
                        for (;;) {
                            if (!in.bit(b)) {
                                return false;
                            }
                            if (!b) {
                                break;
                            }
                            if (++lblock > 31) {
                                return false;
                            }
                        }
                        if (!in.bits(lblock, length)) {
                            return false;
                        }
                        const Subband& sb = subbands[s];
                        const std::uint32_t x0 = x * kBlockSide, y0 = y * kBlockSide;
                        list.push_back({x0, y0, std::min(kBlockSide, sb.width - x0),
                                        std::min(kBlockSide, sb.height - y0), planes, nullptr,
                                        length});
                        body += length;
                    }
                }
            }
            if (!in.align()) {
                return false;
            }
            at += in.used();
            if (body > size - at) {
                return false;
            }
            // The bodies follow the header in the same order.
            for (std::uint32_t s = first; s < first + count; ++s) {
                for (CodeBlock& block : blocks[c][s]) {
                    block.segment = packets + at;
                    at += block.length;
                }
            }
        }
    }
    return true;
}

} // namespace r3dformat::ht
