// The checks a decode job passes before anything is decoded. Each returns
// DSDecodeOK or the status that refuses the job.
#pragma once

#include "PixelLayouts.h"

#include <R3DSDK.h>
#include <r3ddecoder/DecoderInterface.h>

#include <cstddef>
#include <cstdint>

namespace r3dsdk_detail {

// Rows are packed: a row is width times the layout's bytes per pixel, and
// the planar type has three planes of such rows one after another. A buffer
// that is null, not 16-byte aligned or smaller than that picture:
// DSOutputBufferInvalid. A row length (8.4's BytesPerRow) other than 0 or
// the packed one: DSBytesPerRowInvalid, so that a caller that pads its rows
// hears of it rather than getting a sheared picture.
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

// HDR processing asked of a clip of one track: DSNotAnHDRxClip. An unknown
// blend algorithm or a bias that is not a number: DSInvalidParameter. A bias
// outside [BiasMin, BiasMax] is no error: the decode clips it (hdrBias).
R3DSDK::DecodeStatus checkHdrProcessing(const R3DDecoderJob& job, std::size_t trackCount);

// The job's bias clipped to [BiasMin, BiasMax].
float hdrBias(const R3DDecoderJob& job);

} // namespace r3dsdk_detail
