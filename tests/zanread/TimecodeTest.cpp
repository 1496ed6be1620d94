// Timecodes and frame rates as image files record them.

#include "Timecode.h"

#include <OpenEXR/ImfTimeCode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using zanread::parseTimecode;

TEST(Timecode, TakesUsableTimecodesAndSaysWhenTheyDropFrames)
{
    const struct
    {
        const char* text;
        double rate;
        bool dropFrame;
    } usable[] = {
        {"01:02:03:04", 24, false},
        {"10:00:00:23", 23.976f, false}, // NTSC film rate: not drop-frame
        {"00:00:00:02", 30, false},
        {"00:00:00:02", 29.97f, true}, // NTSC video counts drop-frame
        {"00:01:00;02", 30, true},     // ';' says so itself
        {"23:59:59:29", 0, false},     // no rate known: 12M's own limits
        {"00:00:00:24", 25, false},
    };
    for (const auto& c : usable) {
        const auto timecode = parseTimecode(c.text, c.rate);
        ASSERT_TRUE(timecode.has_value()) << c.text << " at " << c.rate;
        EXPECT_EQ(timecode->dropFrame, c.dropFrame) << c.text << " at " << c.rate;
        std::string expected = c.text;
        expected[8] = c.dropFrame ? ';' : ':';
        EXPECT_EQ(timecode->text(), expected);
    }

    const struct
    {
        const char* text;
        double rate;
    } unusable[] = {
        {"00:00:00:24", 24},  {"00:00:00:30", 0},  {"24:00:00:00", 24}, {"00:60:00:00", 24},
        {"00:00:60:00", 24},  {"00:00:00:10", 48}, {"00:00:00:10", 60}, {"1:02:03:04", 24},
        {"01:02:03:04 ", 24}, {"01-02-03-04", 24}, {"0a:00:00:00", 24}, {"", 24},
        {"01:02:03;04x", 24}, {"01;02:03:04", 24}, {"-1:00:00:00", 24}, {"\xe9\xe9:00:00:00", 24},
    };
    for (const auto& c : unusable) {
        EXPECT_FALSE(parseTimecode(c.text, c.rate).has_value()) << c.text << " at " << c.rate;
    }
}

TEST(Timecode, PacksAsOpenExrDoesForTelevision)
{
    for (const bool drop : {false, true}) {
        const auto timecode = parseTimecode(drop ? "12:34:56;29" : "12:34:56:29", 30);
        ASSERT_TRUE(timecode.has_value());
        const Imf::TimeCode exr(12, 34, 56, 29, drop);
        EXPECT_EQ(timecode->packed(), exr.timeAndFlags(Imf::TimeCode::TV60_PACKING));
    }
    EXPECT_EQ(parseTimecode("12:34:56:29", 30)->packed(), 0x12345629u);
}

TEST(Timecode, FrameRatesAsFractions)
{
    const struct
    {
        double rate;
        int numerator, denominator;
    } rates[] = {
        {24, 24, 1},           {23.976f, 24000, 1001},
        {29.97f, 30000, 1001}, {59.94, 60000, 1001},
        {25, 25, 1},           {12.5, 25, 2},
        {47.952, 48000, 1001}, {119.88, 120000, 1001},
        {0.5, 1, 2},           {1, 1, 1},
    };
    for (const auto& c : rates) {
        const auto rate = zanread::frameRateOf(c.rate);
        ASSERT_TRUE(rate.has_value()) << c.rate;
        EXPECT_EQ(rate->numerator, c.numerator) << c.rate;
        EXPECT_EQ(rate->denominator, c.denominator) << c.rate;
    }
    for (double bad : {0.0, -24.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(zanread::frameRateOf(bad).has_value()) << bad;
    }
}

} // namespace
