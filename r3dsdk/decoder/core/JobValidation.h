// The checks a decode job passes before anything is decoded. Each returns
// DSDecodeOK or the status that refuses the job.
#pragma once

#include "PixelLayouts.h"

#include <R3DSDK.h>
#include <r3ddecoder/DecoderInterface.h>

#include <cstddef>
#include <cstdint>

namespace r3dsdk_detail {

// Null, not 16-byte aligned, a row length that is not a multiple of 16 or
// shorter than a packed row, or a buffer smaller than every row (every row
// of every plane) at that length: DSOutputBufferInvalid.
R3DSDK::DecodeStatus checkOutputBuffer(const R3DDecoderJob& job, const PixelLayout& layout,
                                       std::size_t width, std::size_t height);

// What the clip was recorded with; its own values are accepted even where
// they lie outside the documented limits, so that its defaults always decode.
struct RecordedSettings
{
    std::uint32_t iso;
    float kelvin, tint, exposure;
};

// Unknown gamma curve or colour space, a number that is not finite or lies
// outside its documented limits: DSInvalidParameter.
R3DSDK::DecodeStatus checkImageProcessing(const R3DDecoderJob& job,
                                          const RecordedSettings& recorded);

// An unknown blend algorithm or a bias outside [BiasMin, BiasMax] (NaN
// included): DSInvalidParameter. Only called when the job blends tracks.
R3DSDK::DecodeStatus checkHdrProcessing(const R3DDecoderJob& job);

} // namespace r3dsdk_detail
