// Our own HTJ2K decoder of band codestreams, for exactly the profile the
// clip writer makes (one tile, four 16-bit unsigned components, one quality
// layer, RPCL, no precincts, 64x64 HT code-blocks of one cleanup pass, 5/3
// or 9/7), and nothing else. Every byte it reads is bounds-checked and every
// count it sizes memory from is checked against the band's geometry first:
// a codestream that is damaged or crafted, whatever its CRC, is refused or
// decodes to some picture; it never aborts, hangs or reads outside its
// bytes. The stages, one file each: the headers (HtHeaders.cpp), the packets
// (HtPackets.cpp), the code-blocks (HtBlock.cpp), the inverse wavelet
// transform (HtWavelet.cpp), and the driver (HtDecoder.cpp).
#pragma once

#include "r3dformat/BandCodec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace r3dformat::ht {

inline constexpr std::uint32_t kComponents = 4;
inline constexpr std::uint32_t kBitDepth = 16;
inline constexpr std::uint32_t kMaxLevels = 5;
inline constexpr std::uint32_t kBlockSide = 64;
// Subbands of a codestream of kMaxLevels levels: LL and three per level.
inline constexpr std::uint32_t kMaxSubbands = 3 * kMaxLevels + 1;
// Magnitude bit-planes a code-block may have: beyond this a sample would not
// fit the 32-bit sign-magnitude form the block decoder produces.
inline constexpr std::uint32_t kMaxBitPlanes = 29;

// What the main header says, once it is known to be of our profile.
struct Coding
{
    std::uint32_t levels = 0;
    bool reversible = false;
    // Per subband in codestream order (LL, then HL, LH, HH of each level
    // from the coarsest): the most magnitude bit-planes (Kmax), and for 9/7
    // the quantisation step.
    std::uint32_t bitPlanes[kMaxSubbands] = {};
    float step[kMaxSubbands] = {};
};

// The main header, the tile-part header and the end of the codestream.
// False unless they are exactly of our profile for a band of `width` x
// `rows` coded with `levels` levels; then `coding` says how it was coded and
// [packets, packets + packetBytes) holds the packets.
bool readHeaders(const std::uint8_t* data, std::size_t size, std::size_t width, std::size_t rows,
                 std::uint32_t levels, Coding& coding, const std::uint8_t*& packets,
                 std::size_t& packetBytes);

// One subband of a component: its size and where it sits in the transform.
struct Subband
{
    std::uint32_t width = 0, height = 0;
    std::uint32_t level = 0;       // decomposition level, 1..levels (LL: levels)
    std::uint32_t orientation = 0; // 0 LL, 1 HL, 2 LH, 3 HH
};

// The subbands of a component of `width` x `rows` at `levels` levels, in
// codestream order, into `out`.
void subbandsOf(std::size_t width, std::size_t rows, std::uint32_t levels,
                std::vector<Subband>& out);

// One code-block as the packets give it: where in its subband, how many
// bit-planes its samples lack, and its cleanup segment. Only the blocks the
// packets include are listed; the samples of the others are all zero.
struct CodeBlock
{
    std::uint32_t x0, y0, width, height;
    std::uint32_t missingPlanes;
    const std::uint8_t* segment;
    std::uint32_t length;
};

// The nodes of the two tag trees of a precinct, kept between packets so
// that reading them allocates nothing once they have grown.
struct TagTreeNode
{
    std::uint32_t value, low;
};
struct PacketScratch
{
    std::vector<TagTreeNode> inclusion, missing;
};

// Reads the packets of resolutions 0..lastResolution (component by
// component within each resolution) and lists their code-blocks:
// blocks[c][s] for component c and subband s. False when a packet is
// malformed or claims more passes, bit-planes or bytes than the band has.
bool readPackets(const std::uint8_t* packets, std::size_t size, const Coding& coding,
                 std::uint32_t lastResolution, const std::vector<Subband>& subbands,
                 std::vector<std::vector<CodeBlock>> (&blocks)[kComponents],
                 PacketScratch& scratch);

// Where a code-block's samples go: the plane position of its top-left
// sample and the plane's row stride. The block decoder knows a sample's
// magnitude with the half of its quantisation bin, in units of half of
// bit-plane 0: (2 mu + 1) << (bitPlanes - missingPlanes - 1). The 5/3's
// coefficient is half of that (held within +-kLift53Bound), the 9/7's that
// times `scale` (half the quantisation step, with the synthesis gain); the
// sign is the sample's. Samples the block leaves insignificant are not
// written: the caller has zeroed the plane.
template <typename T> struct BlockTarget
{
    T* origin;
    std::size_t stride;
    float scale;
};

// Decodes one code-block's cleanup pass into `target`. False when the
// segment is malformed; what it wrote then is of no use.
bool decodeBlock(const CodeBlock& block, std::uint32_t bitPlanes,
                 const BlockTarget<std::int32_t>& target);
bool decodeBlock(const CodeBlock& block, std::uint32_t bitPlanes, const BlockTarget<float>& target);

// The 9/7 synthesis scales each level's low half by K and its high half by
// 1/K, in both directions; inverse97 leaves that to the caller, who folds
// it into the dequantisation: a subband at decomposition level d of
// orientation o (0 LL, 1 HL, 2 LH, 3 HH), synthesised down to level
// `reduce`, is scaled by this.
float synthesisGain97(std::uint32_t level, std::uint32_t orientation, std::uint32_t reduce);

// Inverse wavelet transforms, in place, of one component of `width` x
// `height` (rows `stride` apart) held as `levels` levels of subbands laid
// out as the forward transform leaves them (the coarsest LL top left), then
// level-shifted into `out` (rows `outStride` apart): plus 32768 (T.800
// G.1.2), reals rounded to the nearest, clamped to 0..65535, a NaN to 0.
// `work` is working memory kept between calls. The 5/3 lifts in 32 bits:
// its coefficients must be within +-kLift53Bound, which keeps every
// intermediate in range (HtWaveletKernels.h shows why).
inline constexpr std::int32_t kLift53Bound = std::int32_t(1) << 27;
void inverse53(std::int32_t* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, std::vector<std::int32_t>& work, std::uint16_t* out,
               std::size_t outStride);
void inverse97(float* plane, std::size_t width, std::size_t height, std::size_t stride,
               std::uint32_t levels, std::vector<float>& work, std::uint16_t* out,
               std::size_t outStride);

} // namespace r3dformat::ht
