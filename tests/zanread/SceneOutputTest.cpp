// Scene-referred outputs: the built-in spaces against ACES's published
// matrix, and a studio config's spaces, whose primaries are read off their
// transforms.

#include "SceneOutput.h"
#include "UsageError.h"

#include <ZanFB/ColorSpace.h>
#include <ZanFB/FrameBuffer.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using FB = ZanFB::FrameBuffer;
using zanread::Chromaticities;
using zanread::ColourChoice;
using zanread::SceneOutput;

// A scene-linear ACES AP0 pixel, labelled as the half-float ACES decode is.
std::unique_ptr<FB> acesPixel()
{
    auto frame = std::make_unique<FB>();
    // One pixel of three half-float channels. No value is written to it: the tests pass their own
    // numbers to apply().
    frame->restructure(1, 1, 0, 3, FB::HALF, nullptr, nullptr, FB::TOPLEFT, true, 0, 0, nullptr,
                       true);
    frame->newAttribute<std::string>("RED/Decode/ImageGammaCurve", "ImageGammaLinear");
    frame->newAttribute<std::string>("RED/Decode/ImageColorSpace", "ACES");
    return frame;
}

// rgb is taken by value because apply() works in place; the caller's numbers stay as they were for
// later comparison.
std::array<float, 3> converted(const SceneOutput& output, std::array<float, 3> rgb)
{
    output.apply(rgb.data(), 1);
    return rgb;
}

void expectPrimaries(const std::optional<Chromaticities>& got, const Chromaticities& expected,
                     const std::string& what)
{
    // Ends this helper when there are no primaries, before got is dereferenced; the calling test
    // itself goes on.
    ASSERT_TRUE(got.has_value()) << what;
    // Both arrays hold the coordinates in the same order, so a failure's index tells which is off:
    // 0 is red x, 7 is white y.
    const double a[] = {got->redX,  got->redY,  got->greenX, got->greenY,
                        got->blueX, got->blueY, got->whiteX, got->whiteY};
    const double b[] = {expected.redX,  expected.redY,  expected.greenX, expected.greenY,
                        expected.blueX, expected.blueY, expected.whiteX, expected.whiteY};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(a[i], b[i], 1e-4) << what << " coordinate " << i;
    }
}

TEST(SceneOutput, BuiltInSpacesAreAcesPublishedMatricesUnclamped)
{
    const auto frame = acesPixel();
    ColourChoice choice;
    choice.toColorspace = "ACEScg";
    const SceneOutput cg(*frame, choice);
    // AP0 to AP1, as the ACES documents publish it; values far above 1 and
    // below 0 pass unclamped.
    const double ap0ToAp1[3][3] = {{1.4514393161, -0.2365107469, -0.2149285693},
                                   {-0.0765537734, 1.1762296998, -0.0996759264},
                                   {0.0083161484, -0.0060324498, 0.9977163014}};
    // One value far above 1 and two small ones, so that the large red pulls green below zero.
    const std::array<float, 3> aces = {16.0f, 0.18f, 0.002f};
    const std::array<float, 3> got = converted(cg, aces);
    for (int r = 0; r < 3; ++r) {
        const double expected =
            ap0ToAp1[r][0] * aces[0] + ap0ToAp1[r][1] * aces[1] + ap0ToAp1[r][2] * aces[2];
        // The tolerance grows with the value: about 2.4e-4 for red, near 23.18, and about 1.1e-5
        // for blue, near 0.134.
        EXPECT_NEAR(got[r], expected, 1e-5 * (1 + std::abs(expected))) << r;
    }
    // Green is -0.07655 * 16 + 1.17623 * 0.18 - 0.09968 * 0.002, about -1.013; a clamp at 0 would
    // show here.
    EXPECT_LT(got[1], 0.0f);
    EXPECT_TRUE(cg.isLinear());
    expectPrimaries(cg.primaries(), zanread::kAcesAp1Primaries, "ACEScg");

    choice.toColorspace = "Linear Rec.709";
    const SceneOutput rec709(*frame, choice);
    const std::array<float, 3> white = converted(rec709, {1.0f, 1.0f, 1.0f});
    for (float value : white) {
        EXPECT_NEAR(value, 1.0f, 1e-3f); // ACES white to D65 white, by Bradford
    }
    expectPrimaries(rec709.primaries(), zanread::kRec709Primaries, "Linear Rec.709");

    choice.toColorspace = "ACES2065-1";
    // The frame is in this space already, so the values must come back exactly, without a
    // tolerance.
    EXPECT_EQ(converted(SceneOutput(*frame, choice), aces), aces);

    choice.toColorspace = "ACEScct";
    // Caught by hand because the message is tested too: it must list the spaces that can be
    // chosen.
    try {
        SceneOutput unknown(*frame, choice);
        ADD_FAILURE() << "an unknown space was taken";
    } catch (const zanread::UsageError& error) {
        EXPECT_NE(std::string(error.what()).find("'ACES2065-1', 'ACEScg', 'Linear Rec.709'"),
                  std::string::npos)
            << error.what();
    }
}

// A config whose linear spaces are known only by their transforms.
constexpr const char* kConfig = R"(ocio_profile_version: 2
roles:
  default: ACES2065-1
  aces_interchange: ACES2065-1
file_rules:
  - !<Rule> {name: Default, colorspace: default}
displays:
  Monitor:
    - !<View> {name: Video, colorspace: Video}
colorspaces:
  - !<ColorSpace>
    name: ACES2065-1
  - !<ColorSpace>
    name: lin_rec709
    from_scene_reference: !<GroupTransform>
      children:
        - !<BuiltinTransform> {style: ACEScg_to_ACES2065-1, direction: inverse}
        - !<BuiltinTransform> {style: UTILITY - ACES-AP1_to_LINEAR-REC709_BFD}
  - !<ColorSpace>
    name: lin_scaled
    from_scene_reference: !<MatrixTransform> {matrix: [2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1]}
  - !<ColorSpace>
    name: acescct
    to_scene_reference: !<BuiltinTransform> {style: ACEScct_to_ACES2065-1}
  - !<ColorSpace>
    name: raw
    isdata: true
display_colorspaces:
  - !<ColorSpace>
    name: Video
    from_display_reference: !<BuiltinTransform> {style: "DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709"}
)";

TEST(SceneOutput, TakesAConfigsSceneReferredSpacesAndReadsTheirPrimaries)
{
    const std::string path =
        (std::filesystem::path(::testing::TempDir()) / "scene-output.ocio").string();
    // The temporary stream closes at the end of this statement, so the config is fully on disk
    // before a SceneOutput needs it.
    std::ofstream(path) << kConfig;
    const auto frame = acesPixel();
    ColourChoice choice;
    choice.config = path;

    choice.toColorspace = "lin_rec709";
    const SceneOutput rec709(*frame, choice);
    EXPECT_TRUE(rec709.isLinear());
    expectPrimaries(rec709.primaries(), zanread::kRec709Primaries, "lin_rec709");

    // Scaled AP0: linear, on no standard's primaries, its white moved.
    choice.toColorspace = "lin_scaled";
    const SceneOutput scaled(*frame, choice);
    // The matrix multiplies the channels by 2, 1 and 0.5. These factors and inputs are exact in
    // binary, so plain equality holds.
    EXPECT_EQ(converted(scaled, {1.0f, 4.0f, 8.0f}), (std::array<float, 3>{2.0f, 4.0f, 4.0f}));
    ASSERT_TRUE(scaled.primaries().has_value());
    // Scaling a channel changes the strength of its primary but not its chromaticity, so red stays
    // where AP0 has it.
    EXPECT_NEAR(scaled.primaries()->redX, zanread::kAcesAp0Primaries.redX, 1e-4);
    // Output 1, 1, 1 now stands for AP0 0.5, 1, 2, which is no longer neutral, so the white point
    // moves.
    EXPECT_GT(std::abs(scaled.primaries()->whiteX - zanread::kAcesAp0Primaries.whiteX), 0.01);

    // A log space has no primaries to claim.
    choice.toColorspace = "acescct";
    // The same curve was refused above without a config; here the config defines the space, so it
    // is taken.
    const SceneOutput log(*frame, choice);
    EXPECT_FALSE(log.isLinear());
    EXPECT_FALSE(log.primaries().has_value());
    // The curve gives (log2(0.18) + 9.72) / 17.52, about 0.41359. Equal channels stay equal from
    // AP0 to AP1, so looking at green is enough.
    EXPECT_NEAR(converted(log, {0.18f, 0.18f, 0.18f})[1], 0.4135884f, 1e-5f); // ACEScct's 18 %

    // Refused for three different reasons: a data space, a display space, and a name the config
    // does not have.
    for (const char* refused : {"raw", "Video", "nowhere"}) {
        choice.toColorspace = refused;
        EXPECT_THROW(SceneOutput(*frame, choice), zanread::UsageError) << refused;
    }
    // --colorspace names the frame's space in the config instead.
    choice.toColorspace = "lin_scaled";
    // The same choice object is used throughout, so this stays set from here on. Only acceptance
    // is tested, not the converted values.
    choice.colorspace = "lin_rec709";
    EXPECT_NO_THROW(SceneOutput(*frame, choice));
}

} // namespace
