/*
 * Decides whether a decode job can run, and brings its numbers into range. The check functions
 * only read the job and return a status; clippedSettings and hdrBias then give the values to
 * decode with. The checks must come first, because std::clamp lets a NaN through and only they
 * refuse it.
 */
#include "JobValidation.h"

#include "AddedIn90.h"

#include <r3dimaging/ColorSpaces.h>
#include <r3dimaging/ToneCurves.h>
#include <r3dimaging/TransferCurves.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>

namespace r3dsdk_detail {

namespace {

constexpr std::size_t kAlignment = 16;

// RED's limits (red-footage.md, "Colour versions").
struct Limits
{
    float lo, hi;
};
constexpr Limits kKelvin{1700, 10000};
constexpr Limits kTint{-100, 100};
constexpr Limits kExposureCompensation{-7, 7};
constexpr Limits kExposureAdjust{-8, 8};

// Third stops from 50 to 25600. RED snaps to 28 values there without
// publishing them; these are our choice.
constexpr std::uint32_t kIsoValues[] = {
    50,   64,   80,   100,  125,  160,  200,  250,  320,  400,   500,   640,   800,   1000,
    1280, 1600, 2000, 2560, 3200, 4000, 5120, 6400, 8000, 10240, 12800, 16000, 20480, 25600};
static_assert(std::size(kIsoValues) == 28);

bool contains(std::initializer_list<int> values, int value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool knownCurve(int curve)
{
#if ROZ_STANDIN_SDK_API_84
    // The 8.4 shape refuses these whatever the imaging library would answer.
    if (contains(kCurvesAddedIn90, curve))
        return false;
#endif
    return r3dimaging::isKnownCurve(curve);
}

bool knownColorSpace(int space)
{
#if ROZ_STANDIN_SDK_API_84
    if (contains(kSpacesAddedIn90, space))
        return false;
#endif
    return r3dimaging::isKnownColorSpace(space);
}

// The value within the limits, or exactly the clip's own.
float clipped(float v, Limits limits, float recorded)
{
    // Equality goes first: on a clip recorded at 12000 K, asking for 12000 keeps it, while 11999
    // becomes 10000.
    return v == recorded ? v : std::clamp(v, limits.lo, limits.hi);
}

} // namespace

std::uint32_t snappedIso(std::uint64_t iso)
{
    // Between two neighbours a and b the nearest in stops changes at their
    // geometric mean: iso^2 against a * b, in doubles, which hold both exactly
    // enough for any 64-bit ISO.
    const double squared = double(iso) * double(iso);
    // The table ascends, so the first pair whose product is not exceeded decides. Between 50 and
    // 64 the product is 3200: ISO 56 (3136) gives 50, ISO 57 (3249) gives 64. Zero gives 50, and
    // anything from 22898 up falls out of the loop to 25600.
    for (std::size_t i = 0; i + 1 < std::size(kIsoValues); ++i) {
        if (squared <= double(kIsoValues[i]) * double(kIsoValues[i + 1]))
            return kIsoValues[i];
    }
    return kIsoValues[std::size(kIsoValues) - 1];
}

R3DSDK::DecodeStatus checkOutputBuffer(const R3DDecoderJob& job, const PixelLayout& layout,
                                       std::size_t width, std::size_t height)
{
    if (!job.buffer || reinterpret_cast<std::uintptr_t>(job.buffer) % kAlignment != 0)
        return R3DSDK::DSOutputBufferInvalid;
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    // Divides instead of multiplying, since a wrapped product would let a buffer that is too small
    // pass.
    if (width > kMax / layout.bytesPerPixel)
        return R3DSDK::DSOutputBufferInvalid;
    const std::size_t rowBytes = width * layout.bytesPerPixel;
#if ROZ_STANDIN_SDK_API_84
    // Comes before the size test, so a padded row is reported as such even when the buffer is also
    // too small.
    if (job.bytesPerRow != 0 && job.bytesPerRow != rowBytes)
        return R3DSDK::DSBytesPerRowInvalid;
#endif
    // A 4 by 2 picture in 16-bit planar has 8-byte rows and 6 of them, 48 bytes; interleaved it
    // has 24-byte rows and 2 of them, again 48.
    const std::size_t rows = height * layout.planes;
    // The zero test keeps a width of 0 from dividing by zero.
    if (rowBytes != 0 && rows > kMax / rowBytes)
        return R3DSDK::DSOutputBufferInvalid;
    if (job.bufferSize < rows * rowBytes)
        return R3DSDK::DSOutputBufferInvalid;
    return R3DSDK::DSDecodeOK;
}

R3DSDK::DecodeStatus checkImageProcessing(const R3DDecoderJob& job)
{
    if (!job.hasImageProcessing)
        return R3DSDK::DSDecodeOK;
    // Saturation and contrast must be finite too, although the decode does not apply them.
    const float numbers[] = {job.kelvin,         job.tint,       job.exposure,
                             job.exposureAdjust, job.saturation, job.contrast};
    const bool finite = std::all_of(std::begin(numbers), std::end(numbers),
                                    [](float v) { return std::isfinite(v); });
    const bool ok = finite && knownCurve(job.gammaCurve) && knownColorSpace(job.colorSpace) &&
                    r3dimaging::isKnownToneMap(job.toneMap) &&
                    r3dimaging::isKnownRollOff(job.rollOff);
    return ok ? R3DSDK::DSDecodeOK : R3DSDK::DSInvalidParameter;
}

ColorSettings clippedSettings(const R3DDecoderJob& job, const ClipColor& clip)
{
    ColorSettings s;
    s.version = job.colorVersion;
    s.gammaCurve = job.gammaCurve;
    s.colorSpace = job.colorSpace;
    // On a clip recorded at ISO 900, asking for 900 keeps it; on another clip 900 snaps to 1000.
    s.iso = job.iso == clip.iso ? clip.iso : snappedIso(job.iso);
    s.kelvin = clipped(job.kelvin, kKelvin, clip.kelvin);
    s.tint = clipped(job.tint, kTint, clip.tint);
    s.exposure = clipped(job.exposure, kExposureCompensation, clip.exposure);
    // ClipColor holds no exposure adjust, so 0, which changes nothing, stands in as the recorded
    // value.
    s.exposureAdjust = clipped(job.exposureAdjust, kExposureAdjust, 0);
    s.toneMap = job.toneMap;
    s.rollOff = job.rollOff;
    // Saturation and contrast are not applied: clipped, they would change nothing.
    return s;
}

R3DSDK::DecodeStatus checkHdrProcessing(const R3DDecoderJob& job, std::size_t trackCount)
{
    if (!job.hasHdrProcessing)
        return R3DSDK::DSDecodeOK;
    if (trackCount != 2)
        return R3DSDK::DSNotAnHDRxClip;
    const bool knownBlend = job.blendAlgorithm == R3DSDK::HDRx_SIMPLE_BLEND ||
                            job.blendAlgorithm == R3DSDK::HDRx_MAGIC_MOTION;
    // An infinite bias passes, because hdrBias clamps it to a limit; a NaN would come out of that
    // clamp unchanged.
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
