/*
 * Declares three band decoders of one shape: coded bytes, band size and a reduction go in,
 * BandPlanes receive the samples, and a bool reports the result; decodeChecked also takes the
 * level count and a workspace.
 */
#pragma once

#include "r3dformat/BandCodec.h"
#include "r3dformat/Clip.h"

#include <cstddef>
#include <cstdint>

namespace r3dformat {
bool decodeWithOpenJph(const std::uint8_t* data, std::size_t size, std::size_t width,
                       std::size_t rows, int reduce, const BandPlanes& out);
bool decodeChecked(const std::uint8_t* data, std::size_t size, std::size_t width, std::size_t rows,
                   std::uint32_t levels, int reduce, const BandPlanes& out,
                   DecodeWorkspace& workspace);
bool decodeWithOpenJpeg(const std::uint8_t* data, std::size_t size, std::size_t width,
                        std::size_t rows, int reduce, const BandPlanes& out);
} // namespace r3dformat
