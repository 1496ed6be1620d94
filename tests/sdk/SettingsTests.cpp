// The settings classes as RED's library has them: what they hold when
// constructed, what CheckBounds leaves of them, and what
// GetDefaultImageProcessingSettings answers in each API shape.
#include "SdkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

using namespace R3DSDK;
using namespace sdktest;

namespace {

// The highest ISO that CheckBounds lets through, which differs between the two API shapes; the ISO
// 40000 case below expects it.
constexpr std::size_t kTopIso = ROZ_STANDIN_SDK_API_84 ? 12800 : 25600;

} // namespace

// Pins the constructors' values exactly, floats included. The CheckBounds cases below start from
// the same constructed settings, so a changed default shows here first.
TEST(Settings, ConstructedAsRedsAre)
{
    const ImageProcessingSettings ip;
    EXPECT_EQ(ip.Version, ColorVersion3);
    EXPECT_EQ(ip.GammaCurve, ImageGammaBT1886);
    EXPECT_EQ(ip.ColorSpace, ImageColorRec709);
    EXPECT_EQ(ip.ISO, 800u);
    EXPECT_EQ(ip.Kelvin, 5600.0f);
    EXPECT_EQ(ip.Tint, 0.0f);
    EXPECT_EQ(ip.ExposureCompensation, 0.0f);
    EXPECT_EQ(ip.ExposureAdjust, 0.0f);
    EXPECT_EQ(ip.OutputToneMap, ToneMap_Medium);
    EXPECT_EQ(ip.HighlightRollOff, RollOff_Soft);
    EXPECT_EQ(ip.Saturation, 1.0f);
    EXPECT_EQ(ip.Contrast, 0.0f);
    EXPECT_EQ(ip.PdlogBlackPoint, 0u);
    EXPECT_EQ(ip.PdlogWhitePoint, 0u);
    EXPECT_EQ(ip.PdlogGamma, 0.0f);

    const HdrProcessingSettings hdr;
    EXPECT_EQ(hdr.BlendAlgorithm, HDRx_SIMPLE_BLEND);
    EXPECT_EQ(hdr.Bias, 0.0f);

    const VideoDecodeJob job;
    // Mode and pixel type are compared as plain numbers, so the test need not name an enumerator
    // for 0.
    EXPECT_EQ(std::uint32_t(job.Mode), 0u);
    EXPECT_EQ(std::uint32_t(job.PixelType), 0u);
    EXPECT_EQ(job.OutputBuffer, nullptr);
    EXPECT_EQ(job.OutputBufferSize, 0u);
    EXPECT_EQ(job.ImageProcessing, nullptr);
    EXPECT_EQ(job.HdrProcessing, nullptr);
    EXPECT_EQ(job.OutputFrameMetadata, nullptr);
}

// Every field of a job must be set: one whose mode and pixel type were
// left as constructed decodes nothing.
TEST(Settings, AJobLeftAsConstructedIsRefused)
{
    const Clip& clip = fixtureClip(Fixture::Chart);
    // Eight bytes per full-resolution pixel, 256 x 136 x 8 = 278528, is far more than the 128 x 68
    // x 6 = 52224 that the last decode needs, so a refusal here cannot come from a short buffer.
    Buffer buffer(clip.Width() * clip.Height() * 8);
    VideoDecodeJob job;
    job.OutputBuffer = buffer.data();
    job.OutputBufferSize = buffer.size();
    // The fields are filled in one at a time on the same job, so each answer belongs to the first
    // field still unset: the mode, then the pixel type, then none.
    EXPECT_EQ(clip.DecodeVideoFrame(0, job), DSInvalidParameter);
    job.Mode = DECODE_HALF_RES_GOOD;
    EXPECT_EQ(clip.DecodeVideoFrame(0, job), DSInvalidPixelType);
    job.PixelType = PixelType_16Bit_RGB_Interleaved;
    EXPECT_EQ(clip.DecodeVideoFrame(0, job), DSDecodeOK);
}

// RED's measured answers: each number clipped to its limits, the ISO
// snapped; the version and the enumerations left alone.
TEST(Settings, CheckBoundsClipsTheNumbersAndLeavesTheRest)
{
    using Change = std::function<void(ImageProcessingSettings&)>;
    // Each case has two changes to freshly constructed settings: set makes the input, and expected
    // makes what CheckBounds should leave of it. Fields that neither touches have to keep their
    // constructed values. The ISO cases show the snapping: 2250, halfway between 2000 and 2500,
    // goes down, while 2251 goes up. Kelvin 30000 lies within 1700 to 100000 and so checks that a
    // value inside the limits is not moved.
    const struct
    {
        const char* what;
        Change set, expected;
    } cases[] = {
        {"ISO 720 reads back 640", [](auto& s) { s.ISO = 720; }, [](auto& s) { s.ISO = 640; }},
        {"ISO 1140 reads back 1000", [](auto& s) { s.ISO = 1140; }, [](auto& s) { s.ISO = 1000; }},
        {"ISO 2250 reads back 2000", [](auto& s) { s.ISO = 2250; }, [](auto& s) { s.ISO = 2000; }},
        {"ISO 2251 reads back 2500", [](auto& s) { s.ISO = 2251; }, [](auto& s) { s.ISO = 2500; }},
        {"ISO 0 reads back 50", [](auto& s) { s.ISO = 0; }, [](auto& s) { s.ISO = 50; }},
        {"ISO 40000 reads back the top one", [](auto& s) { s.ISO = 40000; },
         [](auto& s) { s.ISO = kTopIso; }},
        {"Kelvin 100 reads back 1700", [](auto& s) { s.Kelvin = 100; },
         [](auto& s) { s.Kelvin = 1700; }},
        {"Kelvin 30000 stays", [](auto& s) { s.Kelvin = 30000; },
         [](auto& s) { s.Kelvin = 30000; }},
        {"Kelvin 150000 reads back 100000", [](auto& s) { s.Kelvin = 150000; },
         [](auto& s) { s.Kelvin = 100000; }},
        {"Tint -250 reads back -100", [](auto& s) { s.Tint = -250; },
         [](auto& s) { s.Tint = -100; }},
        {"exposure compensation 20 reads back 7", [](auto& s) { s.ExposureCompensation = 20; },
         [](auto& s) { s.ExposureCompensation = 7; }},
        {"exposure adjust -9 reads back -8", [](auto& s) { s.ExposureAdjust = -9; },
         [](auto& s) { s.ExposureAdjust = -8; }},
        {"saturation 5 reads back 4", [](auto& s) { s.Saturation = 5; },
         [](auto& s) { s.Saturation = 4; }},
        {"contrast -2 reads back -1", [](auto& s) { s.Contrast = -2; },
         [](auto& s) { s.Contrast = -1; }},
        {"an invalid version stays", [](auto& s) { s.Version = ColorVersion(9); },
         [](auto& s) { s.Version = ColorVersion(9); }},
        {"an unknown curve stays", [](auto& s) { s.GammaCurve = ImageGammaCurve(13); },
         [](auto& s) { s.GammaCurve = ImageGammaCurve(13); }},
    };
    // Puts ten fields into one string, so that a single comparison covers them and a failure
    // prints them side by side. A field has to be added here to be compared. std::to_string writes
    // floats with six decimals, which is as fine as the comparison gets.
    const auto fields = [](const ImageProcessingSettings& s) {
        return std::to_string(s.Version) + " " + std::to_string(s.GammaCurve) + " " +
               std::to_string(s.ColorSpace) + " ISO " + std::to_string(s.ISO) + " K " +
               std::to_string(s.Kelvin) + " tint " + std::to_string(s.Tint) + " EC " +
               std::to_string(s.ExposureCompensation) + " EA " + std::to_string(s.ExposureAdjust) +
               " sat " + std::to_string(s.Saturation) + " con " + std::to_string(s.Contrast);
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, as all cases share the one EXPECT_EQ below.
        SCOPED_TRACE(c.what);
        ImageProcessingSettings checked, expected;
        c.set(checked);
        c.expected(expected);
        // Called on the input alone; the expected settings stay as the case wrote them.
        checked.CheckBounds();
        EXPECT_EQ(fields(checked), fields(expected));
    }
}

// 9.x answers nothing; the 8.4 shape keeps its bool. Without a clip the
// settings are left as they were.
TEST(Settings, DefaultSettingsAnswerAsTheShapesSdkDoes)
{
    using Answer = decltype(std::declval<const Clip&>().GetDefaultImageProcessingSettings(
        std::declval<ImageProcessingSettings&>()));
    // Checked when compiling: decltype and declval give the call's return type without making a
    // clip or running anything. It has to be exactly bool in the 8.4 shape and void in the other.
    static_assert(std::is_same_v<Answer, std::conditional_t<ROZ_STANDIN_SDK_API_84, bool, void>>);

    // Comes before the unloaded clip, because SDK objects may be made only after the start, and
    // fixtureClip, which would start it too, is called later.
    startSdk();
    const Clip unloaded;
    ImageProcessingSettings settings;
    // Differs from the constructor's 800, so the check below would notice both a reset to the
    // defaults and a fill from elsewhere.
    settings.ISO = 3200;
    ImageProcessingSettings filled;
    const Clip& chart = fixtureClip(Fixture::Chart);
#if ROZ_STANDIN_SDK_API_84
    // Only this shape has an answer to test: false without a clip, true with one. In the other
    // shape the calls are judged by the settings they leave.
    EXPECT_FALSE(unloaded.GetDefaultImageProcessingSettings(settings));
    EXPECT_TRUE(chart.GetDefaultImageProcessingSettings(filled));
#else
    unloaded.GetDefaultImageProcessingSettings(settings);
    chart.GetDefaultImageProcessingSettings(filled);
#endif
    EXPECT_EQ(settings.ISO, 3200u);
    // Still the constructor's curve. The chart's own curve is a different one, so the two checks
    // together tell untouched settings from filled ones.
    EXPECT_EQ(settings.GammaCurve, ImageGammaBT1886);
    EXPECT_EQ(filled.GammaCurve, ImageGammaLog3G10); // the clip's own, not the constructor's
}
