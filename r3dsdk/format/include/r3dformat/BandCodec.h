// The coding of one band: four 16-bit Bayer planes (R, G1, G2, B) through
// the 5/3 (lossless) or a quantised 9/7 wavelet, each resolution level's
// coefficients packed as byte planes and compressed with zstd, coarsest
// level first, behind a head that gives every level's size and CRC-32.
// docs/clip-format.md ("Band coding") describes the bytes.
#pragma once

#include "r3dformat/Clip.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace r3dformat {

struct BandSource
{
    const std::uint16_t* plane[4];
    std::size_t width, rows, stride;
};

struct CodingOptions
{
    bool lossless = false;
    int quality = 90; // 1..100, lossy only
    std::uint32_t levels = 5;
};

// The irreversible quantisation step (relative to the 16-bit range) a
// quality gives: each 8 points of quality halve it.
float quantisationStep(int quality);

// Codes one band. Throws std::runtime_error for an empty band, more than 5
// levels, or a refusal of the compressor.
std::vector<std::uint8_t> encodeBand(const BandSource& band, const CodingOptions& options);

// The head of a band coded at `levels` levels: its size in bytes, and the
// CRC-32 the band index records for a band, which is that of its head (the
// head holds the CRC of every level, so the two cover every byte, and a
// reduced decode checks what it reads without reading the rest).
std::size_t bandHeadBytes(std::uint32_t levels);
std::uint32_t bandChecksum(const std::uint8_t* data, std::size_t size, std::uint32_t levels);

// Where a band's levels end, from its head: end[k] is the offset just past
// level k (0 the coarsest) of the `count` = levels + 1 levels.
struct BandLevels
{
    std::size_t headBytes = 0;
    std::uint32_t count = 0;
    std::size_t end[6] = {};
};
// False unless [data, data + size) begins with a well-formed head of a band
// coded at `levels` levels. The ends it gives may lie past `size`: the
// caller holds them against the bytes it has (the levels' CRCs are not
// checked here).
bool readBandLevels(const std::uint8_t* data, std::size_t size, std::uint32_t levels,
                    BandLevels& out);

// Bytes from the start of the band a decode at `reduce` reads: the head and
// the levels coarse to fine down to the reduction.
std::size_t bandPrefixBytes(const BandLevels& levels, int reduce);

// True when the whole band is well-formed and every level matches its CRC.
bool bandIntact(const std::uint8_t* data, std::size_t size, std::uint32_t levels);

// For tests and tools that change a band's bytes on purpose: sets each
// level's recorded CRC to that of its bytes as they now are, as far as the
// head's sizes reach inside [data, data + size).
void resealBand(std::uint8_t* data, std::size_t size, std::uint32_t levels);

// Working memory of the band decoder, kept between decodes so that a
// decode after the first allocates little.
class DecodeWorkspace
{
  public:
    DecodeWorkspace();
    ~DecodeWorkspace();
    DecodeWorkspace(const DecodeWorkspace&) = delete;
    DecodeWorkspace& operator=(const DecodeWorkspace&) = delete;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Decodes a band of `width` x `rows` samples coded at `levels` levels at
// `reduce` skipped levels into `out` (which holds at least the reduced
// size). [data, data + size) holds at least bandPrefixBytes for the
// reduction; bytes past it are not read. False when the band is malformed,
// a level it reads fails its CRC, or the band is not of this geometry.
// Whatever the bytes, it never reads outside them, writes outside `out`, or
// allocates more than the geometry implies.
bool decodeCodedBand(const std::uint8_t* data, std::size_t size, std::size_t width,
                     std::size_t rows, std::uint32_t levels, int reduce, const BandPlanes& out,
                     DecodeWorkspace& workspace);
bool decodeCodedBand(const std::uint8_t* data, std::size_t size, std::size_t width,
                     std::size_t rows, std::uint32_t levels, int reduce, const BandPlanes& out);

} // namespace r3dformat
