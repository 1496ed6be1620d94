#include "JobValidation.h"

#include <r3dimaging/ColorSpaces.h>
#include <r3dimaging/TransferCurves.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace r3dsdk_detail {

namespace {

constexpr std::size_t kAlignment = 16;

bool within(float v, float lo, float hi)
{
    return v >= lo && v <= hi;
}

// A value inside the limits, or exactly the clip's own.
bool acceptable(float v, float lo, float hi, float recorded)
{
    return std::isfinite(v) && (within(v, lo, hi) || v == recorded);
}

} // namespace

R3DSDK::DecodeStatus checkOutputBuffer(const R3DDecoderJob& job, const PixelLayout& layout,
                                       std::size_t width, std::size_t height)
{
    if (!job.buffer || reinterpret_cast<std::uintptr_t>(job.buffer) % kAlignment != 0)
        return R3DSDK::DSOutputBufferInvalid;
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    if (width > kMax / layout.bytesPerPixel)
        return R3DSDK::DSOutputBufferInvalid;
    const std::size_t rowBytes = width * layout.bytesPerPixel;
#if ROZ_STANDIN_SDK_API_84
    if (job.bytesPerRow != 0 && job.bytesPerRow != rowBytes)
        return R3DSDK::DSBytesPerRowInvalid;
#endif
    const std::size_t rows = height * layout.planes;
    if (rowBytes != 0 && rows > kMax / rowBytes)
        return R3DSDK::DSOutputBufferInvalid;
    if (job.bufferSize < rows * rowBytes)
        return R3DSDK::DSOutputBufferInvalid;
    return R3DSDK::DSDecodeOK;
}

R3DSDK::DecodeStatus checkImageProcessing(const R3DDecoderJob& job,
                                          const RecordedSettings& recorded)
{
    if (!job.hasImageProcessing)
        return R3DSDK::DSDecodeOK;
    const bool ok = r3dimaging::isKnownCurve(job.gammaCurve) &&
                    r3dimaging::isKnownColorSpace(job.colorSpace) &&
                    ((job.iso >= 50 && job.iso <= 25600) || job.iso == recorded.iso) &&
                    acceptable(job.kelvin, 1700, 10000, recorded.kelvin) &&
                    acceptable(job.tint, -100, 100, recorded.tint) &&
                    acceptable(job.exposure, -7, 7, recorded.exposure) &&
                    acceptable(job.saturation, 0, 4, 1) && acceptable(job.contrast, -1, 1, 0);
    return ok ? R3DSDK::DSDecodeOK : R3DSDK::DSInvalidParameter;
}

R3DSDK::DecodeStatus checkHdrProcessing(const R3DDecoderJob& job, std::size_t trackCount)
{
    if (!job.hasHdrProcessing)
        return R3DSDK::DSDecodeOK;
    if (trackCount != 2)
        return R3DSDK::DSNotAnHDRxClip;
    const bool knownBlend = job.blendAlgorithm == R3DSDK::HDRx_SIMPLE_BLEND ||
                            job.blendAlgorithm == R3DSDK::HDRx_MAGIC_MOTION;
    return knownBlend && !std::isnan(job.bias) ? R3DSDK::DSDecodeOK : R3DSDK::DSInvalidParameter;
}

float hdrBias(const R3DDecoderJob& job)
{
    if (!job.hasHdrProcessing)
        return R3DSDK::HdrProcessingLimits::BiasDefault;
    return std::clamp(job.bias, R3DSDK::HdrProcessingLimits::BiasMin,
                      R3DSDK::HdrProcessingLimits::BiasMax);
}

} // namespace r3dsdk_detail
