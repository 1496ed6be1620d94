// The sound calls: a clip's stored sound handed out as RED's SDK hands it
// out, 32-bit big-endian words in 512-byte aligned buffers, converted from
// float to 24 bits where the caller asks for integers.
#pragma once

#include <r3ddecoder/DecoderInterface.h>
#include <r3dformat/Clip.h>

#include <cstddef>
#include <cstdint>

namespace r3dsdk_detail {

R3DDecoderAudioInfo audioInfoOf(const r3dformat::ClipFile& file);

// Return an R3DSDK::DecodeStatus.
int decodeAudioBlock(const r3dformat::ClipFile& file, std::size_t block, bool asFloat, void* buffer,
                     std::size_t* bufferSize);
int decodeAudio(const r3dformat::ClipFile& file, std::uint64_t firstSample, std::size_t* samples,
                bool asFloat, void* buffer, std::size_t bufferSize);

} // namespace r3dsdk_detail
