// The checked decoder's driver: headers, packets, then each component's
// code-blocks, inverse transform and level shift into the caller's planes.
#include "Decoders.h"
#include "HtCodestream.h"

#include <algorithm>
#include <cmath>

namespace r3dformat {

// Working memory that outlives a band, so later bands reuse its capacity. Each decode overwrites
// the contents, so one workspace can serve only one decode at a time.
struct DecodeWorkspace::Impl
{
    std::vector<ht::Subband> subbands;
    ht::PacketScratch packets;
    std::vector<std::vector<ht::CodeBlock>> blocks[ht::kComponents];
    // The 5/3 path uses the integer pair and the 9/7 path the real pair.
    std::vector<std::int32_t> integers;
    std::vector<float> reals;
    std::vector<std::int32_t> integerLines;
    std::vector<float> realLines;
};

DecodeWorkspace::DecodeWorkspace() : m_impl(std::make_unique<Impl>())
{}
// Defined here because the unique_ptr can only destroy Impl where its type is complete.
DecodeWorkspace::~DecodeWorkspace() = default;

namespace {

// Decodes the code-blocks of component c's subbands of levels above
// `reduce` into `plane` (rows `stride` apart, laid out as the forward
// transform leaves it), as integers (5/3) or dequantised reals (9/7).
template <typename T>
bool decodeComponent(DecodeWorkspace::Impl& ws, const ht::Coding& coding, std::uint32_t c,
                     std::size_t width, std::size_t rows, std::uint32_t reduce, T* plane,
                     std::size_t stride)
{
    // Codestream order puts the coarsest subbands first, so the ones needed form a prefix: 5
    // levels with reduce 2 give 10, the LL and levels 5, 4 and 3.
    const std::size_t used = 3 * (coding.levels - reduce) + 1;
    for (std::size_t s = 0; s < used; ++s) {
        const ht::Subband& sb = ws.subbands[s];
        // A high half starts where the low half of its level ends, so HL moves right, LH down and
        // HH both ways.
        const std::size_t ox =
            (sb.orientation & 1) ? ClipFile::reducedSize(width, int(sb.level)) : 0;
        const std::size_t oy =
            (sb.orientation & 2) ? ClipFile::reducedSize(rows, int(sb.level)) : 0;
        const std::uint32_t planes = coding.bitPlanes[s];
        // For the 5/3 the step stays 0 and so does this; only the 9/7 uses the scale.
        const float half =
            0.5f * coding.step[s] * ht::synthesisGain97(sb.level, sb.orientation, reduce);
        for (const ht::CodeBlock& block : ws.blocks[c][s]) {
            const ht::BlockTarget<T> target{plane + (oy + block.y0) * stride + ox + block.x0,
                                            stride, half};
            if (!ht::decodeBlock(block, planes, target)) {
                return false;
            }
        }
    }
    return true;
}

template <typename T>
bool decodeAll(DecodeWorkspace::Impl& ws, const ht::Coding& coding, std::size_t width,
               std::size_t rows, std::uint32_t reduce, const BandPlanes& out, std::vector<T>& plane,
               std::vector<T>& lines,
               void (*inverse)(T*, std::size_t, std::size_t, std::size_t, std::uint32_t,
                               std::vector<T>&, std::uint16_t*, std::size_t))
{
    const std::size_t w = ClipFile::reducedSize(width, int(reduce));
    const std::size_t h = ClipFile::reducedSize(rows, int(reduce));
    plane.resize(w * h);
    for (std::uint32_t c = 0; c < ht::kComponents; ++c) {
        // All components share this plane and the block decoder skips insignificant samples, so
        // without the clearing the previous component's values would show through.
        std::fill(plane.begin(), plane.end(), T(0));
        // On failure the components before c have already been written to the caller's planes.
        if (!decodeComponent(ws, coding, c, width, rows, reduce, plane.data(), w)) {
            return false;
        }
        // When reduce equals the levels, this is zero levels and the LL is only level-shifted.
        inverse(plane.data(), w, h, w, coding.levels - reduce, lines, out.plane[c], out.stride);
    }
    return true;
}

} // namespace

bool decodeChecked(const std::uint8_t* data, std::size_t size, std::size_t width, std::size_t rows,
                   std::uint32_t levels, int reduce, const BandPlanes& out,
                   DecodeWorkspace& workspace)
{
    DecodeWorkspace::Impl& ws = *workspace.m_impl;
    ht::Coding coding;
    const std::uint8_t* packets = nullptr;
    std::size_t packetBytes = 0;
    // No band of a clip is wider or taller than this; the bound keeps every
    // grid and buffer the decoder sizes small.
    constexpr std::size_t kMaxSide = 8192;
    // The sign test comes before the cast, and reduce <= levels keeps the later levels - r from
    // wrapping.
    if (reduce < 0 || std::uint32_t(reduce) > levels || width > kMaxSide || rows > kMaxSide ||
        !ht::readHeaders(data, size, width, rows, levels, coding, packets, packetBytes)) {
        return false;
    }
    const std::uint32_t r = std::uint32_t(reduce);
    ht::subbandsOf(width, rows, levels, ws.subbands);
    // Packets of finer resolutions than levels - r are not read, so damage there goes unnoticed.
    // The listed blocks point into `data`, which must stay valid until decodeAll returns.
    if (!ht::readPackets(packets, packetBytes, coding, levels - r, ws.subbands, ws.blocks,
                         ws.packets)) {
        return false;
    }
    return coding.reversible
               ? decodeAll(ws, coding, width, rows, r, out, ws.integers, ws.integerLines,
                           ht::inverse53)
               : decodeAll(ws, coding, width, rows, r, out, ws.reals, ws.realLines, ht::inverse97);
}

} // namespace r3dformat
