/*
 * Resolves a frame's layout once, in the constructor, into a first-sample pointer and a pixel
 * stride for each channel, held in the order R, G, B, A. The row functions then add a row offset
 * and step through the pixels without looking at the layout again. Packed 10-bit frames take a
 * separate path, with one pointer and bit shifts in place of channels. The object keeps pointers
 * into the frame buffer and not a copy of its pixels, so that memory must stay in place while rows
 * are read. Callers pass y from 0 to height - 1 and an output buffer with room for the whole row.
 */
#include "FramePixels.h"

#include <Imath/half.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace zanread {
namespace {

using FB = ZanFB::FrameBuffer;

// The decode reports 12-bit values in 16-bit words only through its pixel
// type; every other 16-bit layout uses the full range.
constexpr const char* kPixelTypeAttribute = "RED/Decode/VideoPixelType";
constexpr const char* kTwelveBitPixelType = "PixelType_12Bit_BGR_Interleaved";

// The first match wins. A result of -1 means the channel is absent, which the constructor accepts
// for alpha only.
int findChannel(const FB& frame, const char* name)
{
    for (int i = 0; i < frame.numChannels(); ++i) {
        if (frame.channelName(i) == name) {
            return i;
        }
    }
    return -1;
}

// Copying the bytes avoids a misaligned or wrongly typed read, since a sample may start at any
// address. The value is taken in the machine's own byte order.
template <class T> T load(const unsigned char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Widens a value of `bits` bits to 16 by repeating its top bits, so that
// the largest code maps to 65535 and 0 to 0.
std::uint16_t widenTo16(unsigned value, int bits)
{
    const unsigned maximum = (1u << bits) - 1;
    // Without the clamp, stray high bits would be lost in the 16-bit result: a 12-bit value of
    // 0x1000 shifted left by 4 would wrap to 0 instead of giving 65535.
    if (value > maximum) {
        value = maximum;
    }
    switch (bits) {
    case 8:
        return static_cast<std::uint16_t>(value * 257u);
    case 10:
        // For 1023 this is 65472 | 63 = 65535; for 512 it is 32768 | 32 = 32800.
        return static_cast<std::uint16_t>((value << 6) | (value >> 4));
    case 12:
        return static_cast<std::uint16_t>((value << 4) | (value >> 8));
    default:
        return static_cast<std::uint16_t>(value);
    }
}

} // namespace

FramePixels::FramePixels(const FB& frame)
    : m_width(frame.width()), m_height(frame.height()), m_type(frame.dataType()),
      m_rowBytes(frame.rowBytes()), m_bottomUp(frame.orientation() == FB::BOTTOMLEFT)
{
    if (m_width <= 0 || m_height <= 0 || frame.pixels() == nullptr) {
        throw std::runtime_error("the frame holds no picture");
    }
    // Returns before the channel lookup, so m_channels keeps its default of 3 and hasAlpha is
    // false.
    if (m_type == FB::PACKED_10BIT) {
        if (frame.numChannels() != 1) {
            throw std::runtime_error("a packed 10-bit frame must have one channel, not " +
                                     std::to_string(frame.numChannels()));
        }
        m_packed = true;
        m_bits = 10;
        m_channel[0] = {frame.pixels(), 4};
        return;
    }
    if (m_type != FB::UCHAR && m_type != FB::USHORT && m_type != FB::HALF && m_type != FB::FLOAT) {
        throw std::runtime_error("cannot read samples of data type " + std::to_string(m_type));
    }

    const std::size_t sampleBytes = FB::bytesPerSample(m_type);
    const char* names[4] = {"R", "G", "B", "A"};
    // With 8-bit samples stored as B, G, R, red is found at index 2, so its first sample is at
    // pixels + 2 with a stride of 3. Reading through these entries is what puts the output in RGB
    // order.
    for (int c = 0; c < 4; ++c) {
        const int index = findChannel(frame, names[c]);
        if (index < 0) {
            if (c == 3) {
                m_channels = 3;
                break;
            }
            throw std::runtime_error(std::string("the frame has no channel \"") + names[c] + "\"");
        }
        if (frame.isPlanar()) {
            m_channel[c] = {frame.plane(index), sampleBytes};
        } else {
            m_channel[c] = {frame.pixels() + index * sampleBytes,
                            sampleBytes * static_cast<std::size_t>(frame.numChannels())};
        }
        m_channels = c + 1;
    }

    switch (m_type) {
    case FB::UCHAR:
        m_bits = 8;
        break;
    case FB::USHORT: {
        m_bits = 16;
        // Without the attribute, or with any other value in it, the samples count as full 16-bit.
        if (const ZanFB::FBAttribute* type = frame.findAttribute(kPixelTypeAttribute)) {
            if (type->valueAsString() == kTwelveBitPixelType) {
                m_bits = 12;
            }
        }
        break;
    }
    default:
        // Zero marks floating-point samples, and makes rowFloat use a scale of 1.
        m_bits = 0;
        break;
    }
}

const std::uint16_t* FramePixels::interleavedHalfRow(int y) const noexcept
{
    // A stride of 6 is exactly three 2-byte samples, which rules out planar frames and pixels with
    // an extra channel; the two pointer checks rule out any order but R, G, B.
    const bool interleaved = m_type == FB::HALF && m_channels == 3 &&
                             m_channel[0].pixelStride == 6 &&
                             m_channel[1].first == m_channel[0].first + 2 &&
                             m_channel[2].first == m_channel[0].first + 4;
    if (!interleaved || reinterpret_cast<std::uintptr_t>(m_channel[0].first) % 2 != 0) {
        return nullptr;
    }
    return reinterpret_cast<const std::uint16_t*>(m_channel[0].first + rowOffset(y));
}

std::size_t FramePixels::rowOffset(int y) const noexcept
{
    // In a bottom-up frame of height 1080, row 0 is stored row 1079.
    const int stored = m_bottomUp ? m_height - 1 - y : y;
    return static_cast<std::size_t>(stored) * m_rowBytes;
}

bool FramePixels::isFloat() const noexcept
{
    return m_type == FB::HALF || m_type == FB::FLOAT;
}

std::uint32_t FramePixels::packedAt(int y, int x) const
{
    return load<std::uint32_t>(m_channel[0].first + rowOffset(y) + x * 4u);
}

unsigned FramePixels::sampleAt(int c, int y, int x) const
{
    const unsigned char* at = m_channel[c].first + rowOffset(y) + x * m_channel[c].pixelStride;
    // Holds for integer samples only; the row functions deal with half, float and packed pixels
    // before coming here.
    return m_type == FB::UCHAR ? *at : load<std::uint16_t>(at);
}

void FramePixels::row16(int y, std::uint16_t* out) const
{
    if (isFloat()) {
        throw std::logic_error("row16 of floating-point samples");
    }
    if (m_packed) {
        // The SDK's 10-bit DPX words: red in bits 31-22, green in 21-12, blue
        // in 11-2.
        for (int x = 0; x < m_width; ++x) {
            const std::uint32_t word = packedAt(y, x);
            *out++ = widenTo16((word >> 22) & 0x3ff, 10);
            *out++ = widenTo16((word >> 12) & 0x3ff, 10);
            *out++ = widenTo16((word >> 2) & 0x3ff, 10);
        }
        return;
    }
    for (int x = 0; x < m_width; ++x) {
        for (int c = 0; c < m_channels; ++c) {
            *out++ = widenTo16(sampleAt(c, y, x), m_bits);
        }
    }
}

void FramePixels::row8(int y, std::uint8_t* out) const
{
    // This also turns away packed 10-bit frames, whose type is not UCHAR.
    if (m_type != FB::UCHAR) {
        throw std::logic_error("row8 of samples wider than 8 bits");
    }
    for (int x = 0; x < m_width; ++x) {
        for (int c = 0; c < m_channels; ++c) {
            *out++ = static_cast<std::uint8_t>(sampleAt(c, y, x));
        }
    }
}

void FramePixels::rowFloat(int y, float* out) const
{
    if (m_packed) {
        for (int x = 0; x < m_width; ++x) {
            const std::uint32_t word = packedAt(y, x);
            for (int shift : {22, 12, 2}) {
                *out++ = static_cast<float>((word >> shift) & 0x3ff) / 1023.0f;
            }
        }
        return;
    }
    // Maps the largest code to 1.0: for 12 bits the scale is 1/4095.
    const float scale = m_bits > 0 ? 1.0f / static_cast<float>((1u << m_bits) - 1) : 1.0f;
    for (int x = 0; x < m_width; ++x) {
        // Stops at blue even when the frame has alpha, so out takes width * 3 floats, whatever
        // channels() says.
        for (int c = 0; c < 3; ++c) {
            const unsigned char* at =
                m_channel[c].first + rowOffset(y) + x * m_channel[c].pixelStride;
            switch (m_type) {
            case FB::HALF: {
                Imath::half value;
                value.setBits(load<std::uint16_t>(at));
                *out++ = static_cast<float>(value);
                break;
            }
            case FB::FLOAT:
                *out++ = load<float>(at);
                break;
            default:
                *out++ = static_cast<float>(sampleAt(c, y, x)) * scale;
                break;
            }
        }
    }
}

} // namespace zanread
