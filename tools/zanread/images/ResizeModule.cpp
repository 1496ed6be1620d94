// The resampling behind resizeFrame, in a module of its own: OpenImageIO
// brings some 250 shared libraries, whose loading would cost every zanread
// run a third of a second, so zanread loads it only to resize.

#include "ResizeModule.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace zanread {
namespace {

using FB = ZanFB::FrameBuffer;

// Packed 10-bit has no equivalent here and would throw, which is why resize sends it to
// resizePacked10 first. 32-bit integer and double samples are refused as well.
OIIO::TypeDesc oiioType(FB::DataType type)
{
    switch (type) {
    case FB::UCHAR:
        return OIIO::TypeDesc::UINT8;
    case FB::USHORT:
        return OIIO::TypeDesc::UINT16;
    case FB::HALF:
        return OIIO::TypeDesc::HALF;
    case FB::FLOAT:
        return OIIO::TypeDesc::FLOAT;
    default:
        throw std::runtime_error("cannot resize " + std::to_string(static_cast<int>(type)) +
                                 " samples");
    }
}

// A rectangle of interleaved samples inside memory a frame buffer owns.
struct SampleWindow
{
    unsigned char* origin; // the top-left pixel's first sample
    int width, height;
    std::size_t rowBytes;
};

// The window (x, y, width, height) of a picture whose row y is at
// base + y * rowBytes, or, stored bottom row first, at base + (rows - 1 -
// y) * rowBytes: its first row in memory is the picture's last one.
SampleWindow windowOf(const unsigned char* base, std::size_t rowBytes, std::size_t pixelBytes,
                      int rows, bool bottomUp, int x, int y, int width, int height)
{
    const int firstRow = bottomUp ? rows - (y + height) : y;
    return {const_cast<unsigned char*>(base) + firstRow * rowBytes + x * pixelBytes, width, height,
            rowBytes};
}

// A window copied as it is into one of the same size: what a crop without
// scaling needs, where a filter would only soften the picture.
void copyWindow(const SampleWindow& from, const SampleWindow& to, std::size_t pixelBytes)
{
    for (int y = 0; y < from.height; ++y) {
        std::memcpy(to.origin + y * to.rowBytes, from.origin + y * from.rowBytes,
                    static_cast<std::size_t>(from.width) * pixelBytes);
    }
}

// One window of interleaved samples resampled into another.
void resample(OIIO::TypeDesc type, int channels, const SampleWindow& from, const SampleWindow& to)
{
    const OIIO::ImageBuf source(OIIO::ImageSpec(from.width, from.height, channels, type),
                                from.origin, OIIO::AutoStride,
                                static_cast<OIIO::stride_t>(from.rowBytes));
    OIIO::ImageBuf target(OIIO::ImageSpec(to.width, to.height, channels, type), to.origin,
                          OIIO::AutoStride, static_cast<OIIO::stride_t>(to.rowBytes));
    if (!OIIO::ImageBufAlgo::resize(target, source)) {
        throw std::runtime_error("cannot resize the frame: " + target.geterror());
    }
}

// Spreads 10 bits over the full 16-bit range by repeating the top bits at the bottom: 1023 becomes
// 65472 | 63 = 65535, and 512 becomes 32768 | 32 = 32800. Shifting right by 6 gives the original
// value back exactly.
std::uint16_t widen10(std::uint32_t value)
{
    return static_cast<std::uint16_t>(value << 6 | value >> 4);
}

// Packed 10-bit words widened to 16-bit samples, resampled as such and
// packed again.
void resizePacked10(const SampleWindow& from, const SampleWindow& to)
{
    std::vector<std::uint16_t> wide(static_cast<std::size_t>(from.width) * from.height * 3);
    for (int y = 0; y < from.height; ++y) {
        const unsigned char* row = from.origin + y * from.rowBytes;
        for (int x = 0; x < from.width; ++x) {
            std::uint32_t word = 0;
            std::memcpy(&word, row + 4 * x, 4);
            std::uint16_t* out = &wide[(static_cast<std::size_t>(y) * from.width + x) * 3];
            out[0] = widen10(word >> 22 & 0x3ff);
            out[1] = widen10(word >> 12 & 0x3ff);
            out[2] = widen10(word >> 2 & 0x3ff);
        }
    }
    std::vector<std::uint16_t> small(static_cast<std::size_t>(to.width) * to.height * 3);
    const auto bytes = [](std::vector<std::uint16_t>& v) {
        return reinterpret_cast<unsigned char*>(v.data());
    };
    resample(OIIO::TypeDesc::UINT16, 3,
             {bytes(wide), from.width, from.height, static_cast<std::size_t>(from.width) * 6},
             {bytes(small), to.width, to.height, static_cast<std::size_t>(to.width) * 6});
    for (int y = 0; y < to.height; ++y) {
        unsigned char* row = to.origin + y * to.rowBytes;
        for (int x = 0; x < to.width; ++x) {
            const std::uint16_t* in = &small[(static_cast<std::size_t>(y) * to.width + x) * 3];
            const std::uint32_t word = static_cast<std::uint32_t>(in[0] >> 6) << 22 |
                                       static_cast<std::uint32_t>(in[1] >> 6) << 12 |
                                       static_cast<std::uint32_t>(in[2] >> 6) << 2;
            std::memcpy(row + 4 * x, &word, 4);
        }
    }
}

// 12-bit values travel in 16-bit words; the filter's overshoot must not
// leave them above 12 bits.
void clampTo12Bits(FB& frame)
{
    // USHORT alone does not tell 12-bit from 16-bit samples, so the decode's pixel type attribute
    // decides. Frames without it, or with another value, are left untouched.
    const ZanFB::FBAttribute* type = frame.findAttribute("RED/Decode/VideoPixelType");
    if (type == nullptr || type->valueAsString() != "PixelType_12Bit_BGR_Interleaved") {
        return;
    }
    for (int y = 0; y < frame.height(); ++y) {
        unsigned char* row = frame.pixels() + y * frame.rowBytes();
        // Counts samples rather than pixels, each 2 bytes wide. A value of 4200 left by the filter
        // becomes 4095, while those in range are stored back unchanged.
        for (int i = 0; i < frame.width() * frame.numChannels(); ++i) {
            std::uint16_t value = 0;
            std::memcpy(&value, row + 2 * i, 2);
            value = std::min<std::uint16_t>(value, 4095);
            std::memcpy(row + 2 * i, &value, 2);
        }
    }
}

void checkPlacement(const FB& frame, const ResizePlacement& p)
{
    const auto inside = [](int x, int y, int w, int h, int width, int height) {
        return x >= 0 && y >= 0 && w >= 1 && h >= 1 && x <= width - w && y <= height - h;
    };
    if (p.width < 1 || p.height < 1 ||
        !inside(p.sourceX, p.sourceY, p.sourceWidth, p.sourceHeight, frame.width(),
                frame.height()) ||
        !inside(p.targetX, p.targetY, p.targetWidth, p.targetHeight, p.width, p.height)) {
        throw std::runtime_error("the picture's placement lies outside the frame or the raster");
    }
}

void place(const FB& frame, const ResizePlacement& p, FB& resized)
{
    checkPlacement(frame, p);
    resized.copyFrom(frame); // attributes, identifier, colour description
    std::vector<std::string> names;
    for (int c = 0; c < frame.numChannels(); ++c) {
        names.push_back(frame.channelName(c));
    }
    const bool bottomUp = frame.orientation() == FB::BOTTOMLEFT;
    const std::size_t sampleBytes = FB::bytesPerSample(frame.dataType());
    if (frame.isPlanar()) {
        const std::vector<int> one(names.size(), 1);
        resized.restructurePlanar(p.width, p.height, one, one, names, frame.dataType(),
                                  frame.orientation(), 1);
    } else {
        resized.restructure(p.width, p.height, 0, frame.numChannels(), frame.dataType(), nullptr,
                            &names, frame.orientation(), true, 0, 0, nullptr, false);
    }
    std::memset(resized.pixels(), 0, resized.pixelBytes()); // the bars are black
    const auto source = [&](const unsigned char* base, std::size_t rowBytes,
                            std::size_t pixelBytes) {
        return windowOf(base, rowBytes, pixelBytes, frame.height(), bottomUp, p.sourceX, p.sourceY,
                        p.sourceWidth, p.sourceHeight);
    };
    const auto target = [&](unsigned char* base, std::size_t rowBytes, std::size_t pixelBytes) {
        return windowOf(base, rowBytes, pixelBytes, p.height, bottomUp, p.targetX, p.targetY,
                        p.targetWidth, p.targetHeight);
    };
    const bool sameSize = p.sourceWidth == p.targetWidth && p.sourceHeight == p.targetHeight;
    if (frame.isPlanar()) {
        for (int c = 0; c < frame.numChannels(); ++c) {
            const SampleWindow from =
                source(frame.plane(c), frame.width() * sampleBytes, sampleBytes);
            const SampleWindow to = target(resized.plane(c), p.width * sampleBytes, sampleBytes);
            if (sameSize) {
                copyWindow(from, to, sampleBytes);
            } else {
                resample(oiioType(frame.dataType()), 1, from, to);
            }
        }
        return;
    }
    // A packed 10-bit pixel is one channel of one 4-byte sample.
    const std::size_t pixelBytes = sampleBytes * static_cast<std::size_t>(frame.numChannels());
    const SampleWindow from = source(frame.pixels(), frame.rowBytes(), pixelBytes);
    const SampleWindow to = target(resized.pixels(), resized.rowBytes(), pixelBytes);
    if (sameSize) {
        copyWindow(from, to, pixelBytes);
    } else if (frame.dataType() == FB::PACKED_10BIT) {
        resizePacked10(from, to);
    } else {
        resample(oiioType(frame.dataType()), frame.numChannels(), from, to);
        clampTo12Bits(resized);
    }
}

} // namespace
} // namespace zanread

extern "C" int zanread_place_frame(const ZanFB::FrameBuffer* frame,
                                   const zanread::ResizePlacement* placement,
                                   ZanFB::FrameBuffer* resized, char* error, std::size_t errorSize)
{
    try {
        zanread::place(*frame, *placement, *resized);
        return 0;
    } catch (const std::exception& failure) {
        std::snprintf(error, errorSize, "%s", failure.what());
    } catch (...) {
        std::snprintf(error, errorSize, "the resize failed");
    }
    return 1;
}
