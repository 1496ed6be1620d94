/*
 * Checks two ways of merging a pair of exposures into one linear RGB image: a fixed linear mix,
 * and one that hands over to track 1 where track 0 clips. A five-pixel scene feeds both as
 * interleaved floats, with the length given in pixels rather than samples. The hand-over weight is
 * also sampled by itself.
 */
#include "r3dimaging/HdrBlend.h"

#include <gtest/gtest.h>

#include <vector>

using namespace r3dimaging;

namespace {

constexpr float kClip = 16.0f;

// Track 0 clips at kClip, track 1 (already brought up) keeps the highlight,
// and carries its own noise so that the two are told apart everywhere.
struct Tracks
{
    std::vector<float> t0, t1;
};

Tracks shadowsAndHighlights()
{
    // The fourth pixel clips in all three channels, the last in red only: 18 becomes 16 while 5
    // and 3 pass unchanged.
    const float scene[][3] = {{0.02f, 0.03f, 0.01f},
                              {0.18f, 0.18f, 0.18f},
                              {2.0f, 1.5f, 1.0f},
                              {40.0f, 30.0f, 20.0f},
                              {18.0f, 5.0f, 3.0f}};
    Tracks t;
    for (const auto& px : scene) {
        for (int c = 0; c < 3; ++c) {
            t.t0.push_back(std::min(px[c], kClip));
            t.t1.push_back(px[c] * 1.0625f); // track 1 differs in every sample
        }
    }
    return t;
}

} // namespace

TEST(HdrBlend, SimpleBlendEndsGiveOneTrackExactly)
{
    Tracks t = shadowsAndHighlights();
    const std::size_t n = t.t0.size() / 3;
    std::vector<float> out(t.t0.size());
    blendSimple(t.t0.data(), t.t1.data(), n, 1.0f, out.data());
    EXPECT_EQ(out, t.t0);
    blendSimple(t.t0.data(), t.t1.data(), n, -1.0f, out.data());
    EXPECT_EQ(out, t.t1);
    blendSimple(t.t0.data(), t.t1.data(), n, 5.0f, out.data()); // held at +1
    EXPECT_EQ(out, t.t0);
}

TEST(HdrBlend, SimpleBlendMixesLinearlyByBias)
{
    Tracks t = shadowsAndHighlights();
    const std::size_t n = t.t0.size() / 3;
    std::vector<float> out(t.t0.size());
    blendSimple(t.t0.data(), t.t1.data(), n, 0.5f, out.data()); // w0 = 0.75
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Track 0 weighs (bias + 1) / 2, so 0.5 gives 0.75 and the ends +1 and -1 give 1 and 0.
        EXPECT_FLOAT_EQ(out[i], 0.75f * t.t0[i] + 0.25f * t.t1[i]) << i;
    }
    // In place over track 0.
    std::vector<float> inPlace = t.t0;
    blendSimple(inPlace.data(), t.t1.data(), n, 0.5f, inPlace.data());
    EXPECT_EQ(inPlace, out);
}

TEST(HdrBlend, MagicMotionTakesTrack1InClippedHighlightsAndTrack0InShadows)
{
    Tracks t = shadowsAndHighlights();
    const std::size_t n = t.t0.size() / 3;
    for (float bias : {-1.0f, 0.0f, 1.0f}) {
        std::vector<float> out(t.t0.size());
        blendMagicMotion(t.t0.data(), t.t1.data(), n, bias, kClip, out.data());
        for (std::size_t p = 0; p < n; ++p) {
            // One clipped channel moves the whole pixel to track 1. Blue needs no check here,
            // since it clips only where red and green do.
            const bool clipped = t.t0[3 * p] >= kClip || t.t0[3 * p + 1] >= kClip;
            for (int c = 0; c < 3; ++c) {
                const std::size_t i = 3 * p + c;
                EXPECT_EQ(out[i], clipped ? t.t1[i] : t.t0[i]) << "bias " << bias << " pixel " << p;
            }
        }
    }
}

TEST(HdrBlend, MagicMotionBiasShiftsTheHandOver)
{
    // Smooth and rising through the hand-over, later for a higher bias.
    for (float bias : {-1.0f, 0.0f, 1.0f}) {
        float previous = 0;
        for (float m = 0; m <= 1.2f; m += 0.01f) {
            const float w = magicMotionWeight(m, bias);
            EXPECT_GE(w, previous);
            EXPECT_LE(w - previous, 0.08f); // no jump
            previous = w;
        }
        // The hand-over stays within about 0.45 to 0.95 for these three biases; bias bends the
        // curve between those ends. Their midpoint, 0.7, gets a weight of one half at zero bias.
        EXPECT_EQ(magicMotionWeight(0.449f, bias), 0.0f);
        EXPECT_EQ(magicMotionWeight(0.951f, bias), 1.0f);
    }
    EXPECT_GT(magicMotionWeight(0.7f, -1.0f), magicMotionWeight(0.7f, 0.0f));
    EXPECT_GT(magicMotionWeight(0.7f, 0.0f), magicMotionWeight(0.7f, 1.0f));
    EXPECT_FLOAT_EQ(magicMotionWeight(0.7f, 0.0f), 0.5f);
}
