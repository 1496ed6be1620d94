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

// One image of interleaved samples resampled into another, both in memory
// the frame buffers own.
void resample(OIIO::TypeDesc type, int channels, const unsigned char* from, int width, int height,
              std::size_t rowBytes, unsigned char* to, int newWidth, int newHeight,
              std::size_t newRowBytes)
{
    // Both ImageBufs wrap the caller's memory instead of allocating, so the result lands directly
    // in the target's pixels. The const_cast only satisfies the constructor; source is const and
    // is just read.
    const OIIO::ImageBuf source(OIIO::ImageSpec(width, height, channels, type),
                                const_cast<unsigned char*>(from), OIIO::AutoStride,
                                static_cast<OIIO::stride_t>(rowBytes));
    OIIO::ImageBuf target(OIIO::ImageSpec(newWidth, newHeight, channels, type), to,
                          OIIO::AutoStride, static_cast<OIIO::stride_t>(newRowBytes));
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

// Unpacks the three 10-bit components of each 32-bit word into 16-bit samples, resamples those and
// packs them again, because the filter needs whole samples to work on. Both temporary images are
// held in full, at 6 bytes a pixel.
void resizePacked10(const FB& frame, FB& resized)
{
    const int width = frame.width(), height = frame.height();
    std::vector<std::uint16_t> wide(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = frame.pixels() + y * frame.rowBytes();
        for (int x = 0; x < width; ++x) {
            std::uint32_t word = 0;
            // memcpy reads the word without requiring the row to be aligned for 32-bit access.
            std::memcpy(&word, row + 4 * x, 4);
            std::uint16_t* out = &wide[(static_cast<std::size_t>(y) * width + x) * 3];
            // The components sit at bits 22 to 31, 12 to 21 and 2 to 11; the two lowest bits are
            // not used.
            out[0] = widen10(word >> 22 & 0x3ff);
            out[1] = widen10(word >> 12 & 0x3ff);
            out[2] = widen10(word >> 2 & 0x3ff);
        }
    }
    const int newWidth = resized.width(), newHeight = resized.height();
    std::vector<std::uint16_t> small(static_cast<std::size_t>(newWidth) * newHeight * 3);
    resample(OIIO::TypeDesc::UINT16, 3, reinterpret_cast<const unsigned char*>(wide.data()), width,
             height, static_cast<std::size_t>(width) * 6,
             reinterpret_cast<unsigned char*>(small.data()), newWidth, newHeight,
             static_cast<std::size_t>(newWidth) * 6);
    for (int y = 0; y < newHeight; ++y) {
        unsigned char* row = resized.pixels() + y * resized.rowBytes();
        for (int x = 0; x < newWidth; ++x) {
            const std::uint16_t* in = &small[(static_cast<std::size_t>(y) * newWidth + x) * 3];
            // The packing mirrors the unpacking above. A 16-bit sample shifted right by 6 is at
            // most 1023, so overshoot cannot spill into a neighbouring component, and the two
            // lowest bits are written as 0.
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

// Gives resized the frame's description with a new size, then fills its pixels by one of three
// routes: plane by plane, through 16-bit samples for packed 10-bit, or directly for other
// interleaved types.
void resize(const FB& frame, int width, int height, FB& resized)
{
    const OutputSize size{width, height};
    // Must come before the restructure calls, which then replace the copied geometry with the new
    // size.
    resized.copyFrom(frame); // attributes, identifier, colour description
    std::vector<std::string> names;
    for (int c = 0; c < frame.numChannels(); ++c) {
        names.push_back(frame.channelName(c));
    }
    if (frame.isPlanar()) {
        const std::vector<int> one(names.size(), 1);
        resized.restructurePlanar(size.width, size.height, one, one, names, frame.dataType(),
                                  frame.orientation(), 1);
        const std::size_t sampleBytes = FB::bytesPerSample(frame.dataType());
        // Each plane is resampled as a one-channel image, with rows taken as tightly packed: width
        // times the sample size, in both source and result.
        for (int c = 0; c < frame.numChannels(); ++c) {
            resample(oiioType(frame.dataType()), 1, frame.plane(c), frame.width(), frame.height(),
                     frame.width() * sampleBytes, resized.plane(c), size.width, size.height,
                     size.width * sampleBytes);
        }
        return;
    }
    resized.restructure(size.width, size.height, 0, frame.numChannels(), frame.dataType(), nullptr,
                        &names, frame.orientation(), true, 0, 0, nullptr, false);
    if (frame.dataType() == FB::PACKED_10BIT) {
        resizePacked10(frame, resized);
        return;
    }
    // Row lengths come from the buffers themselves rather than from the width, so padding at the
    // end of a row is stepped over.
    resample(oiioType(frame.dataType()), frame.numChannels(), frame.pixels(), frame.width(),
             frame.height(), frame.rowBytes(), resized.pixels(), size.width, size.height,
             resized.rowBytes());
    clampTo12Bits(resized);
}

} // namespace
} // namespace zanread

// The entry point that loadResizer looks up by name; extern "C" keeps that name unmangled. Every
// exception is caught here and turned into a result of 1 with a message, so none crosses the C
// interface. On failure resized may already have its new size and only part of its pixels.
extern "C" int zanread_resize_frame(const ZanFB::FrameBuffer* frame, int width, int height,
                                    ZanFB::FrameBuffer* resized, char* error, std::size_t errorSize)
{
    try {
        zanread::resize(*frame, width, height, *resized);
        return 0;
    } catch (const std::exception& failure) {
        std::snprintf(error, errorSize, "%s", failure.what());
    } catch (...) {
        std::snprintf(error, errorSize, "the resize failed");
    }
    return 1;
}
