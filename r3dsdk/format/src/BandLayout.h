// The bytes of a coded band (docs/clip-format.md, "Band coding"): a head,
// then one zstd frame per resolution level, the coarsest first. The head:
//   u8 transform (kReversible53 or kIrreversible97), u8 levels, u16 zero,
//   then per level, coarsest first, a kLevelEntryBytes entry:
//     u32 size of the level's frame, u32 its CRC-32,
//     u8 bytes per coefficient (1..kMaxCoefficientBytes), 3 zero bytes,
//     f32 x 3 quantisation steps of its subbands (LL; or HL, LH, HH),
//     zero where a level has no such subband and for the 5/3.
// A level's frame decompresses to its coefficients' byte planes: for each
// byte (least significant first), for each plane (R, G1, G2, B), for each
// of its subbands, that byte of every coefficient in raster order. A
// coefficient is stored zigzagged: 2c for c >= 0, -2c - 1 for c < 0.
#pragma once

#include "r3dformat/BandCodec.h"

#include <cstddef>
#include <cstdint>

namespace r3dformat::band {

inline constexpr std::uint8_t kReversible53 = 0;
inline constexpr std::uint8_t kIrreversible97 = 1;
inline constexpr std::size_t kFixedHeadBytes = 4;
inline constexpr std::size_t kLevelEntryBytes = 24;
inline constexpr std::uint32_t kMaxLevels = 5;
inline constexpr std::uint32_t kPlanes = 4;
inline constexpr std::uint32_t kMaxCoefficientBytes = 3;
// No sound band has a coarser step (quality 1 is 4096 codes at its
// coarsest subband); the bound keeps dequantised values finite.
inline constexpr float kMaxStep = 65536.0f;

// One level's entry in the head.
struct LevelEntry
{
    std::uint32_t size = 0, crc = 0;
    std::uint32_t coefficientBytes = 1;
    float step[3] = {};
};

struct Head
{
    std::uint8_t transform = kReversible53;
    std::uint32_t levels = 0;
    LevelEntry level[kMaxLevels + 1];
};

// A subband within the component plane as the forward transform leaves it.
struct Subband
{
    std::size_t x0, y0, width, height;
    std::uint32_t level;       // decomposition level, 1..levels
    std::uint32_t orientation; // 0 LL, 1 HL, 2 LH, 3 HH
};

// The subbands of coded level k (0: the LL of level `levels`; k >= 1: HL,
// LH, HH of level levels + 1 - k) of a `width` x `rows` plane; returns how
// many (1 or 3).
std::uint32_t subbandsOf(std::size_t width, std::size_t rows, std::uint32_t levels, std::uint32_t k,
                         Subband (&out)[3]);

// Coefficients of one plane in coded level k.
std::size_t coefficientsOf(std::size_t width, std::size_t rows, std::uint32_t levels,
                           std::uint32_t k);

// The head's bytes for `head` (bandHeadBytes(head.levels) of them), and the
// head read back, checked: false unless every field is in range.
void writeHead(const Head& head, std::uint8_t* out);
bool readHead(const std::uint8_t* data, std::size_t size, std::uint32_t levels, Head& out);

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size);

} // namespace r3dformat::band
