// Fixture clips, byte surgery on clip files and host-side helpers shared by
// the reliability tests.
#pragma once

#include "FileLayout.h"
#include "FrameBuffers.h"
#include "StdoutCapture.h"

#include <ZanFB/FrameBuffer.h>
#include <r3dclip/ClipSpec.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace reliability {

// A folder of this test program's own, removed when the program ends.
const std::filesystem::path& scratchDir();
std::string scratchPath(const std::string& name);

// A small clip written by the real writer: 64 x 136 pixels (two bands per
// frame), `frames` frames.
r3dclip::ClipSpec smallSpec(int frames = 2);
std::string makeClip(const std::string& name, const r3dclip::ClipSpec& spec);

std::vector<unsigned char> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// Little-endian fields, as the container stores them.
template <typename T> T loadField(const std::vector<unsigned char>& bytes, std::size_t at)
{
    T value{};
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}
template <typename T> void storeField(std::vector<unsigned char>& bytes, std::size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The container's header fields, where the damage goes.
using namespace r3dformat::layout;
inline constexpr std::size_t kHeaderSize = kHeaderBytes;
// Entries of the frame item table and of the band index are the same size.
static_assert(kFrameItemEntryBytes == kBandEntryBytes);
inline constexpr std::size_t kEntryBytes = kBandEntryBytes;

// Where the sections of a clip file begin, in file order.
struct Sections
{
    std::size_t bands, clipItems, frameItems, bandIndex, end;
};
Sections sectionsOf(const std::vector<unsigned char>& bytes);

// Offset of the band index entry of (track, frame, band).
std::size_t bandEntryAt(const std::vector<unsigned char>& bytes, std::size_t track,
                        std::size_t frame, std::size_t band);

// Silences std::cout while it lives: the plug-in reports configuration
// problems there.
using QuietStdout = StdoutCapture;

using ::FrameBuffers;

// The bytes the decoder writes for each row, without the row padding.
std::vector<unsigned char> packedPixels(const ZanFB::FrameBuffer& fb, std::size_t bytesPerPixel);

} // namespace reliability
