// Reads the rows of a decoded frame buffer as red, green, blue (and alpha),
// whatever its sample type, channel order or layout: blue-first orders and
// planar frames come out as interleaved RGB(A), packed 10-bit pixels are
// unpacked, padded rows are honoured and row 0 is always the top row.
#pragma once

#include <ZanFB/FrameBuffer.h>

#include <cstddef>
#include <cstdint>

namespace zanread {

class FramePixels
{
  public:
    // Throws std::runtime_error for a frame buffer without the channels
    // "R", "G" and "B" (or the one packed channel "RGB").
    explicit FramePixels(const ZanFB::FrameBuffer& frame);

    int width() const noexcept { return m_width; }
    int height() const noexcept { return m_height; }
    ZanFB::FrameBuffer::DataType dataType() const noexcept { return m_type; }
    bool isFloat() const noexcept;
    bool hasAlpha() const noexcept { return m_channels == 4; }
    // Samples per pixel of row16 and row8: 3, or 4 with alpha.
    int channels() const noexcept { return m_channels; }
    // Bits that carry an integer sample's value: 8, 10, 12 or 16; 0 for
    // floating-point samples. A 16-bit word may hold a 12-bit value, which
    // only the decode's pixel-type attribute tells.
    int significantBits() const noexcept { return m_bits; }

    // Row y as interleaved 16-bit samples scaled to 0..65535 (integer types).
    void row16(int y, std::uint16_t* out) const;
    // Row y as interleaved 8-bit samples (8-bit types only).
    void row8(int y, std::uint8_t* out) const;
    // Row y as RGB floats: integer codes scaled to 0..1, floats as stored.
    void rowFloat(int y, float* out) const;
    // Row y as it is stored when the frame holds interleaved half-float
    // R, G, B (three channels, in that order, nothing between them); null
    // for any other layout.
    const std::uint16_t* interleavedHalfRow(int y) const noexcept;

  private:
    struct Channel
    {
        const unsigned char* first = nullptr; // sample of pixel 0 in row 0
        std::size_t pixelStride = 0;
    };

    std::size_t rowOffset(int y) const noexcept;
    std::uint32_t packedAt(int y, int x) const;
    unsigned sampleAt(int c, int y, int x) const;

    int m_width = 0;
    int m_height = 0;
    ZanFB::FrameBuffer::DataType m_type;
    std::size_t m_rowBytes = 0;
    bool m_bottomUp = false;
    int m_channels = 3;
    int m_bits = 8;
    bool m_packed = false;
    Channel m_channel[4];
};

} // namespace zanread
