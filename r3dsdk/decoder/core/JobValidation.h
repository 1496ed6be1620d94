// The checks a decode job passes before anything is decoded. Each returns
// DSDecodeOK or the status that refuses the job.
#pragma once

#include "ColorVersions.h"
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

// Unknown gamma curve, colour space, tone map, roll-off or pipeline mode, a
// number (the CDL's too) that is not finite, or the custom PDlog curve
// without its curve (customPdlogOk):
// DSInvalidParameter. Numbers outside their limits are no error: RED clips
// them (clippedSettings).
R3DSDK::DecodeStatus checkImageProcessing(const R3DDecoderJob& job);

// Whether the custom PDlog curve is defined: 0 <= black < white <= 1023 and
// 0 < gamma <= 4, in 10-bit codes. Unset, all three are 0.
bool customPdlogOk(std::uint64_t black, std::uint64_t white, float gamma);

// The job's image processing with every number clipped to its limits and
// the ISO snapped to the nearest of RED's values (r3ddecoder/SettingLimits.h).
// A number equal to the clip's own recorded one is kept as it is, even
// outside the limits, so that the clip's defaults always decode as recorded.
// The job must have image processing and pass checkImageProcessing.
ColorSettings clippedSettings(const R3DDecoderJob& job, const ClipColor& clip);

// The CDL of the interface as the imaging library's and back, and with each
// number clipped to its limits.
r3dimaging::Cdl cdlOf(const R3DDecoderCdl& cdl);
R3DDecoderCdl interfaceCdlOf(const r3dimaging::Cdl& cdl);
r3dimaging::Cdl clippedCdl(r3dimaging::Cdl cdl);

// A LUT handle is the imaging library's LUT, owned by the clip that loaded it.
const r3dimaging::CubeLut* lutOf(const R3DDecoderLut* lut);
const R3DDecoderLut* handleOf(const r3dimaging::CubeLut* lut);

// HDR processing asked of a clip of one track: DSNotAnHDRxClip. An unknown
// blend algorithm or a bias that is not a number: DSInvalidParameter. A bias
// outside [BiasMin, BiasMax] is no error: the decode clips it (hdrBias).
R3DSDK::DecodeStatus checkHdrProcessing(const R3DDecoderJob& job, std::size_t trackCount);

// The job's bias clipped to [BiasMin, BiasMax].
float hdrBias(const R3DDecoderJob& job);

} // namespace r3dsdk_detail
