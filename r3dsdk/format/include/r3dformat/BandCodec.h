// The codec of one band: four 16-bit Bayer planes (R, G1, G2, B) coded as
// one HTJ2K codestream with OpenJPH, decoded by OpenJPH or OpenJPEG.
#pragma once

#include "r3dformat/Clip.h"

#include <cstddef>
#include <cstdint>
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
// quality gives: each 6 points of quality halve it.
float quantisationStep(int quality);

// Codes one band. Bands no taller than 2^levels rows are coded reversibly
// whatever the options say. Throws std::runtime_error when the codec
// refuses.
std::vector<std::uint8_t> encodeCodestream(const BandSource& band, const CodingOptions& options);

enum class Decoder
{
    OpenJph,
    OpenJpeg
};
// The decoder ClipFile uses: OpenJPH, the faster by 1.5 to 4 times on these
// bands and far lighter on the heap. It is not hardened against damaged
// codestreams, so only bytes whose CRC matched ever reach it.
inline constexpr Decoder kPreferredDecoder = Decoder::OpenJph;

// Decodes a codestream whose integrity was verified, at `reduce` skipped
// wavelet levels, into `out` (which holds at least the reduced size).
// False when the codec refuses it or its geometry is not the expected
// `width` x `rows`, four 16-bit unsigned components and at least `reduce`
// levels. OpenJPH is not hardened against damaged input: never hand it
// bytes whose checksum did not match.
bool decodeCodestream(Decoder decoder, const std::uint8_t* data, std::size_t size,
                      std::size_t width, std::size_t rows, int reduce, const BandPlanes& out);

} // namespace r3dformat
