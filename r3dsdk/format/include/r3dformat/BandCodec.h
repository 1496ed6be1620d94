// The codec of one band: four 16-bit Bayer planes (R, G1, G2, B) coded as
// one HTJ2K codestream with OpenJPH, decoded by our own checked decoder
// (OpenJPH and OpenJPEG for comparison).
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
// quality gives: each 6 points of quality halve it.
float quantisationStep(int quality);

// Codes one band. Bands no taller than 2^levels rows are coded reversibly
// whatever the options say. Throws std::runtime_error when the codec
// refuses.
std::vector<std::uint8_t> encodeCodestream(const BandSource& band, const CodingOptions& options);

enum class Decoder
{
    Checked,
    OpenJph,
    OpenJpeg
};
// The decoder ClipFile uses: our own, which reads only the profile the
// writer makes and checks every byte and count it reads, so that no
// codestream, whatever its CRC, makes it abort, hang or read outside its
// bytes. OpenJPH 0.9 and OpenJPEG 2.5 are kept for comparison and tests:
// neither is safe on crafted codestreams (both abort on assertions in their
// HT block decoders), so never hand them bytes from an untrusted file.
inline constexpr Decoder kPreferredDecoder = Decoder::Checked;

// Working memory of the checked decoder, kept between decodes so that a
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

// Decodes a band's codestream at `reduce` skipped wavelet levels into `out`
// (which holds at least the reduced size). False when the codec refuses it
// or its geometry is not the expected `width` x `rows`, four 16-bit unsigned
// components and `levels` levels (the checked decoder; the others accept
// any number of levels from `reduce` up).
bool decodeCodestream(Decoder decoder, const std::uint8_t* data, std::size_t size,
                      std::size_t width, std::size_t rows, std::uint32_t levels, int reduce,
                      const BandPlanes& out);
bool decodeCodestream(Decoder decoder, const std::uint8_t* data, std::size_t size,
                      std::size_t width, std::size_t rows, std::uint32_t levels, int reduce,
                      const BandPlanes& out, DecodeWorkspace& workspace);

} // namespace r3dformat
