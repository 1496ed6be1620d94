// What the settings classes hold when constructed, as RED's do, and the
// settings' own bounds check.
#include <R3DSDK.h>
#include <r3ddecoder/SettingLimits.h>

namespace R3DSDK {

// These are fixed starting values, not a clip's own: ISO 800 and 5600 Kelvin apply whatever was
// shot. Saturation and CdlSaturation are neutral at 1, Contrast and the exposure settings at 0.
ImageProcessingSettings::ImageProcessingSettings()
    : Version(ColorVersion3), GammaCurve(ImageGammaBT1886), ColorSpace(ImageColorRec709), ISO(800),
      Kelvin(5600), Tint(0), ExposureCompensation(0), ExposureAdjust(0),
      OutputToneMap(ToneMap_Medium), HighlightRollOff(RollOff_Soft), Saturation(1), Contrast(0),
      PdlogBlackPoint(0), PdlogWhitePoint(0), PdlogGamma(0), ImagePipelineMode(Full_Graded),
      CdlSaturation(1), CdlEnabled(true), Lut3D(nullptr), Lut3DEnabled(false)
{}

// Changes the object in place. Fields not named here, such as Version, GammaCurve and the Pdlog
// values, stay as the caller set them.
void ImageProcessingSettings::CheckBounds()
{
    using namespace r3dsdk_detail;
    // ISO goes through its own function instead of a plain clip between two limits.
    ISO = snappedIso(ISO);
    Kelvin = kKelvinLimits.clip(Kelvin);
    Tint = kTintLimits.clip(Tint);
    ExposureCompensation = kExposureCompensationLimits.clip(ExposureCompensation);
    ExposureAdjust = kExposureAdjustLimits.clip(ExposureAdjust);
    Saturation = kSaturationLimits.clip(Saturation);
    Contrast = kContrastLimits.clip(Contrast);
    // Looping over pointers makes the clipped values land in the members themselves, not in
    // copies.
    for (SlopeOffsetPower* channel : {&CdlRed, &CdlGreen, &CdlBlue}) {
        channel->Slope = kCdlSlopeLimits.clip(channel->Slope);
        channel->Offset = kCdlOffsetLimits.clip(channel->Offset);
        channel->Power = kCdlPowerLimits.clip(channel->Power);
    }
    CdlSaturation = kCdlSaturationLimits.clip(CdlSaturation);
}

HdrProcessingSettings::HdrProcessingSettings()
    : BlendAlgorithm(HDRx_SIMPLE_BLEND), Bias(HdrProcessingLimits::BiasDefault)
{}

// A new job has no buffer and a size of 0, so the caller must supply both before there is anywhere
// to write.
VideoDecodeJob::VideoDecodeJob()
    : Mode(VideoDecodeMode(0)), PixelType(VideoPixelType(0)), OutputBuffer(nullptr),
      OutputBufferSize(0),
#if ROZ_STANDIN_SDK_API_84
      BytesPerRow(0),
#endif
      ImageProcessing(nullptr), HdrProcessing(nullptr), OutputFrameMetadata(nullptr)
{}

} // namespace R3DSDK
