/*
 * Checks the flat C job field by field, then turns it into the typed settings and the bias that a
 * decode works with. The checks only read the job and answer with a status; the conversions after
 * them report nothing, so they depend on the checks having passed. Finite numbers beyond their
 * limits pass the checks on purpose and are pulled in later by clippedSettings and hdrBias. CDL
 * and LUT conversions serve both directions across the C interface, and apart from constants
 * nothing is shared between calls.
 */
#include "JobValidation.h"

#include <r3ddecoder/SettingLimits.h>
#include <r3dimaging/ColorSpaces.h>
#include <r3dimaging/ToneCurves.h>
#include <r3dimaging/TransferCurves.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace r3dsdk_detail {

namespace {

constexpr std::size_t kAlignment = 16;

// The custom PDlog curve's 10-bit codes and the gamma of its negative.
constexpr std::uint64_t kTopCode = 1023;
constexpr float kPdlogGammaMax = 4;

// The value within the limits, or exactly the clip's own.
float clipped(float v, Limits limits, float recorded)
{
    // The match must be exact: a value even slightly off the recorded one goes through the limits.
    return v == recorded ? v : limits.clip(v);
}

} // namespace

R3DSDK::DecodeStatus checkOutputBuffer(const R3DDecoderJob& job, const PixelLayout& layout,
                                       std::size_t width, std::size_t height)
{
    if (!job.buffer || reinterpret_cast<std::uintptr_t>(job.buffer) % kAlignment != 0)
        return R3DSDK::DSOutputBufferInvalid;
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    // Dividing the maximum instead of multiplying the width keeps the test itself from
    // overflowing.
    if (width > kMax / layout.bytesPerPixel)
        return R3DSDK::DSOutputBufferInvalid;
    const std::size_t rowBytes = width * layout.bytesPerPixel;
#if ROZ_STANDIN_SDK_API_84
    if (job.bytesPerRow != 0 && job.bytesPerRow != rowBytes)
        return R3DSDK::DSBytesPerRowInvalid;
#endif
    const std::size_t rows = height * layout.planes;
    // A zero width makes rowBytes 0, which must not become the divisor; the picture then needs 0
    // bytes.
    if (rowBytes != 0 && rows > kMax / rowBytes)
        return R3DSDK::DSOutputBufferInvalid;
    // For 1920 x 1080 in 16-bit planar, rowBytes is 3840 and rows is 3240, so the buffer needs at
    // least 12441600 bytes.
    if (job.bufferSize < rows * rowBytes)
        return R3DSDK::DSOutputBufferInvalid;
    return R3DSDK::DSDecodeOK;
}

R3DSDK::DecodeStatus checkImageProcessing(const R3DDecoderJob& job)
{
    if (!job.hasImageProcessing)
        return R3DSDK::DSDecodeOK;
    const float numbers[] = {job.kelvin,         job.tint,       job.exposure,
                             job.exposureAdjust, job.saturation, job.contrast};
    // Infinities are refused here as well as NaN, so an infinite number is an error and is not
    // clipped to a limit.
    const bool finite = std::all_of(std::begin(numbers), std::end(numbers),
                                    [](float v) { return std::isfinite(v); }) &&
                        cdlOf(job.cdl).isFinite();
    const bool knownMode = job.imagePipelineMode == R3DSDK::Primary_Development_Only ||
                           job.imagePipelineMode == R3DSDK::Full_Graded;
    // The PDlog fields count only when that curve is chosen; with another curve they may stay at
    // 0, 0, 0, which customPdlogOk refuses.
    const bool curveDefined =
        job.gammaCurve != R3DSDK::ImageGammaCustomPDlog ||
        customPdlogOk(job.pdlogBlackPoint, job.pdlogWhitePoint, job.pdlogGamma);
    const bool ok = finite && knownMode && r3dimaging::isKnownCurve(job.gammaCurve) &&
                    curveDefined && r3dimaging::isKnownColorSpace(job.colorSpace) &&
                    r3dimaging::isKnownToneMap(job.toneMap) &&
                    r3dimaging::isKnownRollOff(job.rollOff);
    return ok ? R3DSDK::DSDecodeOK : R3DSDK::DSInvalidParameter;
}

bool customPdlogOk(std::uint64_t black, std::uint64_t white, float gamma)
{
    // NaN fails gamma > 0 and infinity fails the upper bound, which matters because
    // checkImageProcessing leaves pdlogGamma out of its finiteness test.
    return black < white && white <= kTopCode && gamma > 0 && gamma <= kPdlogGammaMax;
}

ColorSettings clippedSettings(const R3DDecoderJob& job, const ClipColor& clip)
{
    ColorSettings s;
    s.version = job.colorVersion;
    s.gammaCurve = job.gammaCurve;
    s.colorSpace = job.colorSpace;
    // The job's ISO has 64 bits and the clip's 32, so they are compared at full width before the
    // clip's narrower value is taken.
    s.iso = job.iso == clip.iso ? clip.iso : snappedIso(job.iso);
    s.kelvin = clipped(job.kelvin, kKelvinLimits, clip.kelvin);
    s.tint = clipped(job.tint, kTintLimits, clip.tint);
    s.exposure = clipped(job.exposure, kExposureCompensationLimits, clip.exposure);
    // ClipColor has no exposure adjust, so 0 takes the place of the recorded value.
    s.exposureAdjust = clipped(job.exposureAdjust, kExposureAdjustLimits, 0);
    s.toneMap = job.toneMap;
    s.rollOff = job.rollOff;
    s.saturation = kSaturationLimits.clip(job.saturation);
    s.contrast = kContrastLimits.clip(job.contrast);
    s.pdlogBlack = float(job.pdlogBlackPoint);
    s.pdlogWhite = float(job.pdlogWhitePoint);
    s.pdlogGamma = job.pdlogGamma;
    s.pipelineMode = job.imagePipelineMode;
    s.creative.cdl = clippedCdl(cdlOf(job.cdl));
    s.creative.cdlEnabled = job.cdlEnabled != 0;
    s.creative.lut = lutOf(job.lut3d);
    s.creative.lutEnabled = job.lut3dEnabled != 0;
    return s;
}

namespace {

// The interface's CDL and the imaging library's hold the same ten numbers.
template <typename To, typename From>
To copiedCdl(const From& cdl)
{
    // Copying member by member lets one template serve both directions without relying on the two
    // structs having the same memory layout.
    To out{};
    for (int c = 0; c < 3; ++c) {
        out.slope[c] = cdl.slope[c];
        out.offset[c] = cdl.offset[c];
        out.power[c] = cdl.power[c];
    }
    out.saturation = cdl.saturation;
    return out;
}

} // namespace

r3dimaging::Cdl cdlOf(const R3DDecoderCdl& cdl)
{
    return copiedCdl<r3dimaging::Cdl>(cdl);
}

R3DDecoderCdl interfaceCdlOf(const r3dimaging::Cdl& cdl)
{
    return copiedCdl<R3DDecoderCdl>(cdl);
}

r3dimaging::Cdl clippedCdl(r3dimaging::Cdl cdl)
{
    for (int c = 0; c < 3; ++c) {
        cdl.slope[c] = kCdlSlopeLimits.clip(cdl.slope[c]);
        cdl.offset[c] = kCdlOffsetLimits.clip(cdl.offset[c]);
        cdl.power[c] = kCdlPowerLimits.clip(cdl.power[c]);
    }
    cdl.saturation = kCdlSaturationLimits.clip(cdl.saturation);
    return cdl;
}

const r3dimaging::CubeLut* lutOf(const R3DDecoderLut* lut)
{
    // Only the pointer's type changes, so null stays null and the handle must be one that handleOf
    // made. Nothing is copied or retained: the LUT lives only as long as its clip.
    return reinterpret_cast<const r3dimaging::CubeLut*>(lut);
}

const R3DDecoderLut* handleOf(const r3dimaging::CubeLut* lut)
{
    return reinterpret_cast<const R3DDecoderLut*>(lut);
}

R3DSDK::DecodeStatus checkHdrProcessing(const R3DDecoderJob& job, std::size_t trackCount)
{
    if (!job.hasHdrProcessing)
        return R3DSDK::DSDecodeOK;
    // This comes before the blend and bias tests, so a clip without exactly two tracks gets this
    // status even if those are wrong too.
    if (trackCount != 2)
        return R3DSDK::DSNotAnHDRxClip;
    const bool knownBlend = job.blendAlgorithm == R3DSDK::HDRx_SIMPLE_BLEND ||
                            job.blendAlgorithm == R3DSDK::HDRx_MAGIC_MOTION;
    // Only NaN is refused: hdrBias brings an infinite bias to the nearer end, but std::clamp would
    // hand NaN straight through.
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
