#include "Fixtures.h"

#include "BandLayout.h"
#include "ProcessReads.h"
#include "Wavelet.h"
#include "r3dformat/BandCodec.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <random>

using namespace fixtures;
using r3dformat::ClipFile;
using r3dformat::FrameStatus;
using r3dformat::Header;

namespace {

// RGGB: plane p's offset in the quad and the channel it records.
constexpr int kDx[4] = {0, 1, 0, 1}, kDy[4] = {0, 0, 1, 1}, kChannel[4] = {0, 1, 1, 2};

// Takes the values of kChannel: 0 is red, 1 green, and anything else falls through to blue.
float channel(const r3dclip::Rgb& c, int ch)
{
    return ch == 0 ? c.r : ch == 1 ? c.g : c.b;
}

// What plane p holds at plane position (i, j): the photosite's code, with
// sites past an odd right or bottom edge repeating the last real one.
std::uint16_t expectedSample(const r3dclip::ClipSpec& spec, int p, int i, int j, int frame,
                             int track, float exposure = 0)
{
    // Steps back by two, not one, to stay on a photosite of the same colour. In a picture 97 wide,
    // plane 1 at i = 48 gives x = 97, which is past the edge, so x = 95 is used; 96 would be a red
    // site.
    int x = 2 * i + kDx[p], y = 2 * j + kDy[p];
    x -= x >= spec.width ? 2 : 0;
    y -= y >= spec.height ? 2 : 0;
    const float scene = channel(r3dclip::chartScene(spec, x, y, frame), kChannel[p]);
    // Only track 1 is held back by hdrStops; track 0 gets the scene at the plain exposure.
    return expectedCode(scene, exposure, track == 1 ? spec.hdrStops : 0);
}

// Every sample of every band, at full size: mosaic order, odd edges, the
// sensor model and the HDRx track gain, all exact through lossless coding.
TEST(BandCodec, LosslessClipHoldsTheSensorCodesExactly)
{
    // Both sizes are odd: 97x141 gives planes of 49x71, so the last column and the last row of
    // some planes have no photosite of their own and take the repeated one.
    r3dclip::ClipSpec spec = smallSpec(97, 141, 2);
    spec.lossless = true;
    spec.hdrx = true;
    // Must agree with the 0.5f handed to expectedSample below, since the exposure is part of the
    // codes stored in the clip.
    spec.meta = {{"exposure_compensation", "0.5"}};
    auto clip = openClip(makeClip("lossless.r3d", spec));
    ASSERT_TRUE(clip);
    const Header& h = clip->header();
    ASSERT_EQ(h.bandCount, 2u); // 71 plane rows: bands of 64 and 7
    for (int t = 0; t < 2; ++t) {
        for (int f = 0; f < 2; ++f) {
            for (std::uint32_t b = 0; b < h.bandCount; ++b) {
                Band band = bandFor(h, b, 0);
                ASSERT_EQ(clip->decodeBand(t, f, b, 0, band.planes), FrameStatus::Ok);
                // Mismatches are counted and reported once per band. Band 0 alone holds 4 * 49 *
                // 64 = 12544 samples, and a shifted plane would otherwise print a message for
                // nearly each one.
                int wrong = 0;
                for (int p = 0; p < 4; ++p) {
                    for (std::size_t j = 0; j < band.rows; ++j) {
                        for (std::size_t i = 0; i < band.width; ++i) {
                            // expectedSample wants the row within the whole plane, the band only
                            // knows its own: row 6 of band 1 is plane row 64 + 6 = 70, the last
                            // one.
                            const int row = int(b * h.bandRows + j);
                            wrong += band.at(p, i, j) !=
                                     expectedSample(spec, p, int(i), row, f, t, 0.5f);
                        }
                    }
                }
                EXPECT_EQ(wrong, 0) << "track " << t << " frame " << f << " band " << b;
            }
        }
    }
}

// Reads the same red photosite from both tracks. Track 0 must sit exactly at the white level,
// while track 1, exposed hdrStops lower, must stay below it yet above a quarter of it, so that it
// still holds the highlight.
TEST(BandCodec, HighlightClipsTrackZeroOnly)
{
    r3dclip::ClipSpec spec = smallSpec(128, 68, 1);
    spec.hdrx = true;
    spec.lossless = true;
    auto clip = openClip(makeClip("highlight.r3d", spec));
    ASSERT_TRUE(clip);
    const r3dclip::Rect r = r3dclip::chartHighlight(spec.width, spec.height);
    // Divides by four: by two for the centre of the rectangle and by two again to go from picture
    // to plane coordinates. Edges at 40 and 60 give the centre 50 and plane column 25.
    const int i = (r.x0 + r.x1) / 4, j = (r.y0 + r.y1) / 4; // the R site nearest the centre
    const Header& h = clip->header();
    const std::uint32_t b = std::uint32_t(j) / h.bandRows;
    for (int t = 0; t < 2; ++t) {
        Band band = bandFor(h, b, 0);
        ASSERT_EQ(clip->decodeBand(t, 0, b, 0, band.planes), FrameStatus::Ok);
        // The row is made relative to its band. As b is j / bandRows, the unsigned subtraction
        // cannot go below zero.
        const std::uint16_t code = band.at(0, std::size_t(i), j - b * h.bandRows);
        if (t == 0) {
            EXPECT_EQ(code, h.whiteLevel);
        } else {
            EXPECT_LT(code, h.whiteLevel);
            EXPECT_GT(code, h.whiteLevel / 4);
        }
    }
}

// Compares every sample of a lossy clip with its exact code and keeps only the largest relative
// error, so a single bad sample at a band seam or an edge is enough to fail.
TEST(BandCodec, LossyClipStaysCloseToTheSensorCodes)
{
    r3dclip::ClipSpec spec = smallSpec(160, 272, 1); // bands of 64 rows: coded irreversibly
    auto clip = openClip(makeClip("lossy.r3d", spec));
    ASSERT_TRUE(clip);
    const Header& h = clip->header();
    double worst = 0;
    for (std::uint32_t b = 0; b < h.bandCount; ++b) {
        Band band = bandFor(h, b, 0);
        ASSERT_EQ(clip->decodeBand(0, 0, b, 0, band.planes), FrameStatus::Ok);
        for (int p = 0; p < 4; ++p) {
            for (std::size_t j = 0; j < band.rows; ++j) {
                for (std::size_t i = 0; i < band.width; ++i) {
                    const int want = expectedSample(spec, p, int(i), int(b * h.bandRows + j), 0, 0);
                    // Adding 256 to the divisor loosens the limit in the blacks and keeps it from
                    // being zero. At code 256 the 2 % allows about 10 codes, at 65000 about 1305.
                    const double err = std::abs(band.at(p, i, j) - want) / (want + 256.0);
                    worst = std::max(worst, err);
                }
            }
        }
    }
    // Quality 90: within 2 % of the code (plus a little in the blacks),
    // even at the chart's sharpest edges.
    EXPECT_LT(worst, 0.02);
}

// No coding takes place here. The other tests sample patches, highlight and bar by their
// rectangles, so these must lie inside the picture, stay apart and show their own colour from the
// smallest size to the largest.
TEST(BandCodec, ChartPatchesScaleWithThePicture)
{
    for (auto [w, hgt] : {std::pair{64, 34}, {256, 136}, {4096, 2160}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(hgt));
        r3dclip::ClipSpec spec = smallSpec(w, hgt, 2);
        const auto patches = r3dclip::chartPatches(w, hgt);
        ASSERT_EQ(patches.size(), 24u);
        for (std::size_t a = 0; a < patches.size(); ++a) {
            const auto& p = patches[a];
            // The floor matters for small pictures: at 64x34 the divisions give 1 and 0, so 4 and
            // 3 apply, while 4096x2160 asks for 102 by 54.
            EXPECT_GE(p.x1 - p.x0, std::max(4, w / 40)) << p.name;
            EXPECT_GE(p.y1 - p.y0, std::max(3, hgt / 40)) << p.name;
            EXPECT_TRUE(p.x0 >= 0 && p.y0 >= 0 && p.x1 <= w && p.y1 <= hgt) << p.name;
            // The centre pixel must carry the patch's linear value unchanged, hence the exact
            // comparison of floats.
            const auto c = r3dclip::chartScene(spec, (p.x0 + p.x1) / 2, (p.y0 + p.y1) / 2, 0);
            EXPECT_EQ(c.r, p.linear.r) << p.name;
            EXPECT_EQ(c.b, p.linear.b) << p.name;
            // Starting at a + 1 compares each pair once. Two rectangles are apart when one ends
            // where the other begins, or earlier, in x or in y; x1 and y1 are exclusive, so
            // touching edges pass.
            for (std::size_t o = a + 1; o < patches.size(); ++o) {
                const auto& q = patches[o];
                EXPECT_TRUE(p.x1 <= q.x0 || q.x1 <= p.x0 || p.y1 <= q.y0 || q.y1 <= p.y0)
                    << p.name << " overlaps " << q.name;
            }
        }
        const r3dclip::Rect hi = r3dclip::chartHighlight(w, hgt);
        const float v = r3dclip::chartScene(spec, (hi.x0 + hi.x1) / 2, (hi.y0 + hi.y1) / 2, 0).g;
        // The highlight must exceed 16, the linear value the header gives for white, but by less
        // than three stops (16 * 8 = 128).
        EXPECT_GT(v, 16.0f);
        EXPECT_LT(v, 16.0f * 8.0f);
        const r3dclip::Rect bar0 = r3dclip::chartMovingBar(w, hgt, 0);
        const r3dclip::Rect bar1 = r3dclip::chartMovingBar(w, hgt, 1);
        EXPECT_NE(bar0.x0, bar1.x0);
        // The same pixel, the bar's corner in frame 0, must change in frame 1; otherwise a decoder
        // that returned the wrong frame could go unnoticed.
        EXPECT_NE(r3dclip::chartScene(spec, bar0.x0, bar0.y0, 0).g,
                  r3dclip::chartScene(spec, bar0.x0, bar0.y0, 1).g);
    }
}

// Each band decodes at every reduction into exactly ceil(size / 2^r), and
// the reduced bands stack into the reduced plane.
TEST(BandCodec, ReducedDecodesHaveTheDocumentedSizes)
{
    // Odd and tiny pictures give awkward planes: 97x71 becomes 49x36, and 3x2 becomes 2x1, which
    // still has to decode at each level the header names.
    for (auto [w, hgt] : {std::pair{97, 71}, {66, 66}, {64, 34}, {3, 2}, {130, 262}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(hgt));
        auto clip = openClip(makeClip("reduced.r3d", smallSpec(w, hgt, 1)));
        ASSERT_TRUE(clip);
        const Header& h = clip->header();
        for (int r = 0; r <= int(h.levels); ++r) {
            std::size_t rows = 0;
            for (std::uint32_t b = 0; b < h.bandCount; ++b) {
                // The reduced bands must meet without a gap or an overlap. With bands of 64 rows,
                // band 1 starts at row 8 when r is 3.
                EXPECT_EQ(rows, (b * h.bandRows) >> r);
                Band band = bandFor(h, b, r);
                EXPECT_EQ(clip->decodeBand(0, 0, b, r, band.planes), FrameStatus::Ok)
                    << "reduce " << r << " band " << b;
                rows += band.rows;
            }
            // Rounding up per band adds up to rounding up the whole plane because only the last
            // band can be uneven: 64 and 7 rows at r = 1 give 32 + 4 = 36, which is 71 / 2 rounded
            // up.
            EXPECT_EQ(rows, ClipFile::reducedSize(h.planeHeight, r)) << "reduce " << r;
        }
    }
}

// A reduced decode keeps a flat patch's level: it skips wavelet levels, it
// does not sample or darken.
TEST(BandCodec, ReducedDecodeKeepsPatchLevels)
{
    r3dclip::ClipSpec spec = smallSpec(512, 272, 1);
    // Lossless coding keeps the quantiser's error out of the comparison.
    spec.lossless = true;
    auto clip = openClip(makeClip("reduced-levels.r3d", spec));
    ASSERT_TRUE(clip);
    const Header& h = clip->header();
    for (const auto& patch : r3dclip::chartPatches(spec.width, spec.height)) {
        const int i = (patch.x0 + patch.x1) / 4, j = (patch.y0 + patch.y1) / 4;
        // The reference is the full-size code of the blue plane (p = 3) at the patch centre.
        const std::uint16_t full = expectedSample(spec, 3, i, j, 0, 0);
        for (int r = 1; r <= 2; ++r) {
            const std::uint32_t b = std::uint32_t(j) / h.bandRows;
            Band band = bandFor(h, b, r);
            ASSERT_EQ(clip->decodeBand(0, 0, b, r, band.planes), FrameStatus::Ok);
            // Full-size positions shift right by r, the row only after the band's start is taken
            // off: plane row 70 in bands of 64 is row 6 of band 1, and row 1 at r = 2.
            const std::uint16_t got = band.at(3, std::size_t(i >> r), (j - b * h.bandRows) >> r);
            EXPECT_NEAR(got, full, 2 + full * 0.01) << patch.name << " reduce " << r;
        }
    }
}

// A decode at reduction r reads the band's head and its coarsest levels
// down to r, the band's first bandPrefixBytes, and nothing more.
TEST(BandCodec, AReducedDecodeReadsOnlyTheLevelsItNeeds)
{
    r3dclip::ClipSpec spec = smallSpec(512, 136, 1);
    spec.lossless = true;
    spec.pattern = r3dclip::Pattern::Noise; // every level of some size
    auto clip = openClip(makeClip("reduced-reads.r3d", spec));
    ASSERT_TRUE(clip);
    const Header& h = clip->header();
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(clip->readBand(0, 0, 0, bytes), FrameStatus::Ok);
    r3dformat::BandLevels levels;
    ASSERT_TRUE(r3dformat::readBandLevels(bytes.data(), bytes.size(), h.levels, levels));
    // Beyond the band: reading /proc/self/io.
    constexpr std::int64_t kSlack = 1024;
    std::int64_t previous = std::int64_t(bytes.size()) + 1;
    for (int r = 0; r <= int(h.levels); ++r) {
        const auto prefix = std::int64_t(r3dformat::bandPrefixBytes(levels, r));
        EXPECT_LT(prefix, previous) << "reduce " << r;
        previous = prefix;
        Band band = bandFor(h, 0, r);
        const std::int64_t before = roztest::bytesReadSoFar();
        ASSERT_EQ(clip->decodeBand(0, 0, 0, r, band.planes), FrameStatus::Ok);
        const std::int64_t read = roztest::bytesReadSoFar() - before;
        EXPECT_GE(read, prefix) << "reduce " << r;
        EXPECT_LE(read, prefix + kSlack) << "reduce " << r;
    }
    EXPECT_EQ(r3dformat::bandPrefixBytes(levels, 0), bytes.size());
}

// Planes of every size class of band straight through the coder: exact
// through the 5/3 at full size, within the quantiser's reach through the
// 9/7, and at every reduction the size asked for, on noise (every
// coefficient busy, up to three bytes of them) and a smooth ramp.
TEST(BandCodec, BandsRoundTripThroughTheCoder)
{
    // One band shape with the number of wavelet levels it is coded with. The table runs from a
    // single sample without any level to bands wider than tall and taller than wide at five
    // levels.
    struct Case
    {
        std::size_t width, rows;
        std::uint32_t levels;
    };
    const Case cases[] = {{1, 1, 0}, {2, 1, 1}, {9, 40, 4}, {49, 7, 5}, {150, 64, 5}, {32, 128, 5}};
    // A fixed seed, and mt19937's sequence is laid down by the C++ standard, so the noise is the
    // same on each run and platform.
    std::mt19937 random(19);
    for (const Case& c : cases) {
        for (bool noise : {true, false}) {
            std::vector<std::uint16_t> samples(4 * c.width * c.rows);
            for (std::size_t k = 0; k < samples.size(); ++k) {
                const std::size_t x = k % c.width;
                // The ramp climbs from 256 along each row. The last column of a band 150 wide gets
                // 256 + 60000 * 149 / 150 = 59856, and as x stays below the width the sum never
                // passes 16 bits.
                samples[k] =
                    noise ? std::uint16_t(random())
                          : std::uint16_t(256 + 60000 * x / std::max<std::size_t>(c.width, 2));
            }
            const std::size_t n = c.width * c.rows;
            // The four planes lie back to back in `samples`, n apart. The source holds bare
            // pointers into that vector, so it must not be resized before both encodes are done.
            const r3dformat::BandSource source{
                {&samples[0], &samples[n], &samples[2 * n], &samples[3 * n]},
                c.width,
                c.rows,
                c.width};
            for (bool lossless : {true, false}) {
                SCOPED_TRACE(testing::Message() << c.width << "x" << c.rows << " levels "
                                                << c.levels << (noise ? " noise" : " ramp")
                                                << (lossless ? " lossless" : " lossy"));
                r3dformat::CodingOptions options;
                options.lossless = lossless;
                options.levels = c.levels;
                const std::vector<std::uint8_t> coded = r3dformat::encodeBand(source, options);
                EXPECT_TRUE(r3dformat::bandIntact(coded.data(), coded.size(), c.levels));
                for (int r = 0; r <= int(c.levels); ++r) {
                    const std::size_t w = ClipFile::reducedSize(c.width, r);
                    const std::size_t rows = ClipFile::reducedSize(c.rows, r);
                    Band got(w, rows);
                    ASSERT_TRUE(r3dformat::decodeCodedBand(coded.data(), coded.size(), c.width,
                                                           c.rows, c.levels, r, got.planes))
                        << "reduce " << r;
                    // Reduced results have no reference here; the check is that the decoder
                    // accepts a buffer of exactly the reduced size.
                    if (r > 0) {
                        continue;
                    }
                    // Compared index by index, which relies on Band storing its planes in the same
                    // order as `samples`.
                    int worst = 0;
                    for (std::size_t k = 0; k < samples.size(); ++k) {
                        worst = std::max(worst, std::abs(int(samples[k]) - int(got.samples[k])));
                    }
                    // Quality 90: a step of about two codes.
                    EXPECT_LE(worst, lossless ? 0 : 8);
                }
            }
        }
    }
}

// One plane's samples coded as all four planes of a band.
std::vector<std::uint8_t> encodeFourTimes(const std::vector<std::uint16_t>& plane,
                                          std::size_t width,
                                          const r3dformat::CodingOptions& options)
{
    const std::size_t rows = plane.size() / width;
    const r3dformat::BandSource source{
        {plane.data(), plane.data(), plane.data(), plane.data()}, width, rows, width};
    return r3dformat::encodeBand(source, options);
}

r3dformat::band::Head headOf(const std::vector<std::uint8_t>& coded, std::uint32_t levels)
{
    r3dformat::band::Head head;
    EXPECT_TRUE(r3dformat::band::readHead(coded.data(), coded.size(), levels, head));
    return head;
}

// Without wavelet levels the 9/7 band is its samples quantised: the step is
// the quality's, each sample's index is truncated towards zero and decodes
// to the middle of its bin, 0 to 0.
TEST(BandCodec, NineSevenIndicesAndTheirValuesAreTheDocumentedOnes)
{
    // Each 8 points of quality halve the step, from 1/16 of the range.
    EXPECT_EQ(r3dformat::quantisationStep(1), 1.0f / 16);
    for (int quality = 1; quality + 8 <= 100; ++quality) {
        EXPECT_FLOAT_EQ(r3dformat::quantisationStep(quality + 8),
                        r3dformat::quantisationStep(quality) / 2)
            << quality;
    }
    EXPECT_EQ(r3dformat::quantisationStep(0), r3dformat::quantisationStep(1));
    EXPECT_EQ(r3dformat::quantisationStep(101), r3dformat::quantisationStep(100));

    // Offsets from mid-grey in steps, none at a bin's edge.
    const double offsets[] = {0.0, 0.3, 0.97, 1.02, 1.6, 2.4, 7.9, -0.6, -1.03, -3.5, -12.2};
    for (const int quality : {1, 60, 90, 100}) {
        SCOPED_TRACE(quality);
        const float step = r3dformat::quantisationStep(quality) * 65536.0f;
        std::vector<std::uint16_t> samples;
        std::vector<long> expected;
        for (const double offset : offsets) {
            const double value = std::clamp(32768.0 + std::round(offset * step), 0.0, 65535.0);
            samples.push_back(std::uint16_t(value));
            const double index = std::trunc((value - 32768.0) / step);
            const double middle = index == 0 ? 0 : index + (index > 0 ? 0.5 : -0.5);
            expected.push_back(std::lround(std::clamp(32768.0 + middle * step, 0.0, 65535.0)));
        }
        r3dformat::CodingOptions options;
        options.quality = quality;
        options.levels = 0;
        const std::vector<std::uint8_t> coded = encodeFourTimes(samples, samples.size(), options);
        EXPECT_EQ(headOf(coded, 0).level[0].step[0], step);
        Band got(samples.size(), 1);
        ASSERT_TRUE(r3dformat::decodeCodedBand(coded.data(), coded.size(), samples.size(), 1, 0, 0,
                                               got.planes));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(got.at(3, i, 0), expected[i]) << "offset " << offsets[i] << " steps";
        }
    }
}

// The steps in the head make an index of 1 add the same to the picture in
// every subband: the quality's step over the subband's basis norm, the norm
// measured here by synthesising the subband's impulse with the decoder's
// own inverse transform.
TEST(BandCodec, SubbandStepsGiveEveryIndexTheSameWeightInThePicture)
{
    constexpr std::uint32_t kLevels = 5;
    constexpr std::size_t kSide = 512; // every basis function clear of the edges
    r3dformat::CodingOptions options;
    options.levels = kLevels;
    const std::vector<std::uint8_t> coded =
        encodeFourTimes(std::vector<std::uint16_t>(64 * 64, 32768), 64, options);
    const r3dformat::band::Head head = headOf(coded, kLevels);
    const double base = double(r3dformat::quantisationStep(options.quality)) * 65536.0;

    std::vector<float> plane, work;
    std::vector<std::uint16_t> out(kSide * kSide);
    for (std::uint32_t k = 0; k <= kLevels; ++k) {
        r3dformat::band::Subband subbands[3];
        const std::uint32_t count = r3dformat::band::subbandsOf(kSide, kSide, kLevels, k, subbands);
        for (std::uint32_t i = 0; i < count; ++i) {
            const r3dformat::band::Subband& s = subbands[i];
            SCOPED_TRACE(testing::Message()
                         << "level " << s.level << " orientation " << s.orientation);
            const double step = head.level[k].step[i];
            // Large enough for the rounding to the codes not to matter,
            // small enough for no code to clip.
            const double amplitude = 12000.0 * step / base;
            plane.assign(kSide * kSide, 0.0f);
            plane[(s.y0 + s.height / 2) * kSide + s.x0 + s.width / 2] =
                float(amplitude * r3dformat::wavelet::synthesisGain97(s.level, s.orientation, 0));
            r3dformat::wavelet::inverse97(plane.data(), kSide, kSide, kSide, kLevels, work,
                                          out.data(), kSide);
            double energy = 0;
            for (const std::uint16_t code : out) {
                energy += (code - 32768.0) * (code - 32768.0);
            }
            EXPECT_NEAR(step * std::sqrt(energy) / amplitude, base, base * 1e-3);
        }
    }
}

// A level's coefficients take one byte each while their largest zigzagged
// value is below 256, then two, and come back exactly either way.
TEST(BandCodec, EachLevelTakesTheFewestBytesThatHoldItsLargestCoefficient)
{
    const struct
    {
        int coefficient; // the largest, of samples less 32768
        std::uint32_t bytes;
    } cases[] = {{127, 1}, {-128, 1}, {128, 2}, {-129, 2}, {-32768, 2}, {32767, 2}};
    for (const auto& c : cases) {
        const std::vector<std::uint16_t> samples = {32768, std::uint16_t(32768 + c.coefficient),
                                                    32769, 32767};
        r3dformat::CodingOptions options;
        options.lossless = true;
        options.levels = 0;
        const std::vector<std::uint8_t> coded = encodeFourTimes(samples, samples.size(), options);
        EXPECT_EQ(headOf(coded, 0).level[0].coefficientBytes, c.bytes) << c.coefficient;
        Band got(samples.size(), 1);
        ASSERT_TRUE(r3dformat::decodeCodedBand(coded.data(), coded.size(), samples.size(), 1, 0, 0,
                                               got.planes));
        for (int p = 0; p < 4; ++p) {
            for (std::size_t i = 0; i < samples.size(); ++i) {
                EXPECT_EQ(got.at(p, i, 0), samples[i]) << c.coefficient;
            }
        }
    }
}

// Bands whose levels' CRCs are right but whose head does not describe them,
// and the one edit resealing makes whole again.
TEST(BandCodec, AHeadMustDescribeItsBandExactly)
{
    namespace band = r3dformat::band;
    const auto lossless = [](std::size_t width, std::size_t rows, std::uint32_t levels) {
        r3dformat::CodingOptions options;
        options.lossless = true;
        options.levels = levels;
        std::vector<std::uint16_t> samples(width * rows);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = std::uint16_t(30000 + 97 * i);
        }
        return encodeFourTimes(samples, width, options);
    };
    using Bytes = std::vector<std::uint8_t>;
    const struct
    {
        const char* what;
        std::size_t width, rows;
        std::uint32_t levels;
        std::function<void(Bytes&)> edit;
        bool whole;
        std::optional<bool> decodes; // none: either is sound
    } cases[] = {
        // A lossless band has no steps to give an unknown transform away.
        {"transform 2", 16, 8, 2, [](Bytes& b) { b[0] = 2; }, false, false},
        // One sample has no detail at level 1: its level holds nothing,
        // and zstd would take no bytes at all for nothing.
        {"an empty level recorded as 0 bytes", 1, 1, 1,
         [](Bytes& b) {
             const std::size_t at = band::kFixedHeadBytes + band::kLevelEntryBytes;
             b.resize(b.size() - field<std::uint32_t>(b, at));
             setField<std::uint32_t>(b, at, 0);
         },
         false, false},
        // A decode reads the levels it needs and nothing after them.
        {"a byte after the last level", 16, 8, 2, [](Bytes& b) { b.push_back(0); }, false, true},
        {"the finest level changed", 16, 8, 2, [](Bytes& b) { b[b.size() - 3] ^= 0x40; }, true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes coded = lossless(c.width, c.rows, c.levels);
        ASSERT_TRUE(r3dformat::bandIntact(coded.data(), coded.size(), c.levels));
        c.edit(coded);
        r3dformat::resealBand(coded.data(), coded.size(), c.levels);
        EXPECT_EQ(r3dformat::bandIntact(coded.data(), coded.size(), c.levels), c.whole);
        if (c.decodes) {
            Band got(c.width, c.rows);
            EXPECT_EQ(r3dformat::decodeCodedBand(coded.data(), coded.size(), c.width, c.rows,
                                                 c.levels, 0, got.planes),
                      *c.decodes);
        }
    }
}

// Each case below is wrong in one respect only: track, frame, band, reduction too high or
// negative, a buffer one column short, or a null plane. All must answer OutOfRange.
TEST(BandCodec, RefusesRequestsOutsideTheClip)
{
    auto clip = openClip(makeClip("requests.r3d", smallSpec(64, 70, 2)));
    ASSERT_TRUE(clip);
    const Header& h = clip->header();
    Band band = bandFor(h, 0, 0);
    Band small(band.width - 1, band.rows);
    // A copy of the good band's pointers with one removed; `band` itself stays complete for the
    // other cases.
    r3dformat::BandPlanes missing = band.planes;
    missing.plane[2] = nullptr;
    struct
    {
        std::size_t track, frame, band;
        int reduce;
        const r3dformat::BandPlanes* out;
    } cases[] = {
        {1, 0, 0, 0, &band.planes},
        {0, 2, 0, 0, &band.planes},
        {0, 0, h.bandCount, 0, &band.planes},
        {0, 0, 0, int(h.levels) + 1, &band.planes},
        {0, 0, 0, -1, &band.planes},
        {0, 0, 0, 0, &small.planes},
        {0, 0, 0, 0, &missing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clip->decodeBand(c.track, c.frame, c.band, c.reduce, *c.out),
                  FrameStatus::OutOfRange)
            << c.track << " " << c.frame << " " << c.band << " " << c.reduce;
    }
    // A band of another size or other levels is refused, not written past
    // the buffer; so is a reduction the band does not have.
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(clip->readBand(0, 0, 0, bytes), FrameStatus::Ok);
    // Two columns wider than the plane, so the buffer has room for the wider request and the
    // refusal must come from the band's size, not from lack of space.
    Band wide(h.planeWidth + 2, h.rowsOfBand(0));
    const auto decodes = [&](std::size_t width, std::uint32_t levels, int reduce) {
        return r3dformat::decodeCodedBand(bytes.data(), bytes.size(), width, h.rowsOfBand(0),
                                          levels, reduce, wide.planes);
    };
    // The matching request has to succeed first. It shows that the bytes and the buffer are good,
    // so each refusal after it is due to the one argument changed.
    EXPECT_TRUE(decodes(h.planeWidth, h.levels, 0));
    EXPECT_FALSE(decodes(h.planeWidth + 2, h.levels, 0));
    EXPECT_FALSE(decodes(h.planeWidth, h.levels, 6));
    EXPECT_FALSE(decodes(h.planeWidth, h.levels - 1, 0));
}

} // namespace
