// What the settings classes hold when constructed.
#include <R3DSDK.h>

namespace R3DSDK {

// The look the stand-in camera records unless told otherwise.
ImageProcessingSettings::ImageProcessingSettings()
    : Version(ColorVersion3), GammaCurve(ImageGammaLog3G10), ColorSpace(ImageColorREDWideGamutRGB),
      ISO(800), Kelvin(5600), Tint(0), ExposureCompensation(0), ExposureAdjust(0),
      OutputToneMap(ToneMap_Medium), HighlightRollOff(RollOff_Soft), Saturation(1), Contrast(0)
{}

HdrProcessingSettings::HdrProcessingSettings()
    : BlendAlgorithm(HDRx_MAGIC_MOTION), Bias(HdrProcessingLimits::BiasDefault)
{}

VideoDecodeJob::VideoDecodeJob()
    : Mode(DECODE_FULL_RES_PREMIUM), PixelType(PixelType_16Bit_RGB_Interleaved),
      OutputBuffer(nullptr), OutputBufferSize(0),
#if ROZ_STANDIN_SDK_API_84
      BytesPerRow(0),
#endif
      ImageProcessing(nullptr), HdrProcessing(nullptr), OutputFrameMetadata(nullptr)
{}

} // namespace R3DSDK
