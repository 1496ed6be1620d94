// Timecodes and frame rates as image files record them.

#include "Timecode.h"
#include "MovieTimecode.h"

#include <OpenEXR/ImfTimeCode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using zanread::parseTimecode;

// Usable rows check the three flags and the text written back; unusable rows check that the parser
// returns nothing instead of a corrected value.
TEST(Timecode, TakesUsableTimecodesAndSaysWhenTheyDropFrames)
{
    const struct
    {
        const char* text;
        // 0 stands for a rate that is not known.
        double rate;
        bool dropFrame;
        // paired: two frames share one label, as above 30 fps. second: this is the later frame of
        // such a pair, written with '.' throughout.
        bool paired, second;
    } usable[] = {
        {"01:02:03:04", 24, false, false, false},
        {"10:00:00:23", 23.976f, false, false, false}, // NTSC film rate: not drop-frame
        {"00:00:00:02", 30, false, false, false},
        {"00:00:00:02", 29.97f, true, false, false}, // NTSC video counts drop-frame
        {"00:01:00;02", 30, true, false, false},     // ';' says so itself
        {"23:59:59:29", 0, false, false, false},     // no rate known: 12M's own limits
        {"23.59.59.29", 0, false, false, true},
        {"00:00:00:24", 25, false, false, false},
        // Above 30 fps: half the rate, the second frame of a pair with '.'.
        {"01:00:00:29", 60, false, true, false},
        {"01.00.00.29", 60, false, true, true},
        {"01:00:00;29", 59.94, true, true, false},
        {"01.00.00.29", 59.94, true, true, true},
        {"01.00.00.23", 48, false, true, true},
    };
    for (const auto& c : usable) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.rate));
        const auto timecode = parseTimecode(c.text, c.rate);
        // Has to stop the test here, since the lines below dereference the optional.
        ASSERT_TRUE(timecode.has_value());
        EXPECT_EQ(timecode->dropFrame, c.dropFrame);
        EXPECT_EQ(timecode->paired, c.paired);
        EXPECT_EQ(timecode->secondField, c.second);
        // Text comes back as it was read, except that a first frame's last separator, at index 8,
        // follows the drop-frame flag: "00:00:00:02" at 29.97 returns as "00:00:00;02". A second
        // frame keeps its dots even when it drops frames, so there only the flag tells.
        std::string expected = c.text;
        if (!c.second) {
            expected[8] = c.dropFrame ? ';' : ':';
        }
        EXPECT_EQ(timecode->text(), expected);
    }

    // The frame number must stay below the label rate: 23 is the last at 24 fps, and also at 48,
    // where two frames share a label. At 60 or with no rate known, 29 is the last. Dots are
    // refused at 24 fps, which has no second frame of a pair, and so is a mixture of dots and
    // colons. Signs, missing digits and trailing characters are refused too, even a single space.
    const struct
    {
        const char* text;
        double rate;
    } unusable[] = {
        {"00:00:00:24", 24},  {"00:00:00:30", 0},  {"24:00:00:00", 24},  {"00:60:00:00", 24},
        {"00:00:60:00", 24},  {"00:00:00:24", 48}, {"00:00:00:30", 60},  {"1:02:03:04", 24},
        {"01:02:03:04 ", 24}, {"01-02-03-04", 24}, {"0a:00:00:00", 24},  {"", 24},
        {"01:02:03;04x", 24}, {"01;02:03:04", 24}, {"-1:00:00:00", 24},  {"\xe9\xe9:00:00:00", 24},
        {"01.00.00.00", 24},  {"01.00:00.00", 60}, {"01:00:00:00", 120}, {"01.00.00;00", 60},
    };
    for (const auto& c : unusable) {
        EXPECT_FALSE(parseTimecode(c.text, c.rate).has_value()) << c.text << " at " << c.rate;
    }
}

// Which of RED's items a frame's timecode comes from: the preferred kind of
// the frame's own, the other kind when that is absent, and the clip's start
// moved on by the frame's index when the frame has neither.
TEST(Timecode, FollowsTheClipsPreferenceAndFallsBackAsRedsSdkDoes)
{
    const struct
    {
        const char* preference; // "" for none
        const char* edge;
        const char* absolute;
        const char* startEdge;
        const char* startAbsolute;
        double rate;
        int clipFrame;
        const char* expected;    // "" for no timecode
        const char* sensor = ""; // "NIKON": a count at the playback rate
    } cases[] = {
        {"0", "01:00:00:05", "14:00:00:05", "", "", 24, 5, "01:00:00:05"},
        {"1", "01:00:00:05", "14:00:00:05", "", "", 24, 5, "14:00:00:05"},
        {"", "01:00:00:05", "14:00:00:05", "", "", 24, 5, "01:00:00:05"}, // edge unless 1
        {"1", "01:00:00:05", "", "", "", 24, 5, "01:00:00:05"},           // the other one
        {"0", "", "14:00:00:05", "", "", 24, 5, "14:00:00:05"},
        {"1", "", "", "01:00:00:00", "14:00:00:00", 24, 50, "14:00:02:02"}, // the start moved on
        {"0", "", "", "01:00:00:00", "14:00:00:00", 24, 50, "01:00:02:02"},
        {"1", "", "", "01:00:00:00", "", 24, 50, "01:00:02:02"},
        {"0", "", "", "00:00:59;28", "", 29.97, 3, "00:01:00;03"}, // drop-frame skips 00 and 01
        {"0", "", "", "00:09:59;29", "", 29.97, 1, "00:10:00;00"},
        {"0", "", "", "00:01:00;00", "", 25, 1, "00:01:00;01"}, // ';' drops nothing at 25
        {"0", "", "", "23:59:59:23", "", 24, 1, "00:00:00:00"}, // a day wraps
        {"0", "", "", "01:00:00:29", "", 60, 1, "01.00.00.29"}, // two frames a label
        {"0", "", "", "01:00:00:29", "", 60, 2, "01:00:01:00"},
        {"0", "", "", "00:00:59;29", "", 59.94, 3, "00.01.00.02"},
        {"0", "not a timecode", "14:00:00:05", "", "", 24, 5, ""}, // present, so taken
        {"0", "", "", "", "", 24, 5, ""},
        {"0", "", "", "01.00.00.00", "", 60, 1, ""}, // a start is a first frame
        // Nikon's count: the same as RED's up to 30 fps, beyond 12M above.
        {"0", "01:00:00:05", "", "", "", 24, 5, "01:00:00:05", "NIKON"},
        {"0", "01:00:00:05", "", "", "", 60, 5, "", "NIKON"},
        {"0", "", "", "01:00:00:00", "", 59.94, 5, "", "NIKON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("edge '") + c.edge + "' absolute '" + c.absolute + "' starts '" +
                     c.startEdge + "' '" + c.startAbsolute + "' preference '" + c.preference +
                     "' frame " + std::to_string(c.clipFrame));
        ZanFB::FrameBuffer frame;
        const std::pair<const char*, const char*> attributes[] = {
            {zanread::kTimecodePreference, c.preference},
            {zanread::kFrameEdgeTimecode, c.edge},
            {zanread::kFrameAbsoluteTimecode, c.absolute},
            {zanread::kStartEdgeTimecode, c.startEdge},
            {zanread::kStartAbsoluteTimecode, c.startAbsolute},
            {zanread::kSensorName, c.sensor},
        };
        for (const auto& [name, value] : attributes) {
            if (*value != '\0') {
                frame.attribute<std::string>(name) = value;
            }
        }
        const auto timecode = zanread::timecodeOf(frame, c.rate, c.clipFrame);
        EXPECT_EQ(timecode ? timecode->text() : std::string(), c.expected);
        EXPECT_EQ(zanread::missingTimecodeReason(frame, c.rate).empty(),
                  zanread::timecodeOf(frame, c.rate, 0).has_value());
    }
    // Without the frame's index the start cannot be moved on.
    ZanFB::FrameBuffer onlyStart;
    onlyStart.attribute<std::string>(zanread::kStartEdgeTimecode) = "01:00:00:00";
    EXPECT_FALSE(zanread::timecodeOf(onlyStart, 24, std::nullopt).has_value());
    EXPECT_NE(zanread::missingTimecodeReason(ZanFB::FrameBuffer(), 24).find("has no timecode"),
              std::string::npos);
    ZanFB::FrameBuffer nikon;
    nikon.attribute<std::string>(zanread::kSensorName) = zanread::kNikonSensor;
    nikon.attribute<std::string>(zanread::kFrameEdgeTimecode) = "01:00:00:45";
    EXPECT_NE(zanread::missingTimecodeReason(nikon, 60).find("Nikon's files count every frame"),
              std::string::npos);
}

// A movie's track counts every frame at the movie's rate, where RED labels
// pairs of frames above 30 fps.
TEST(Timecode, CountsEveryFrameForAMoviesTrack)
{
    const struct
    {
        const char* label;
        double rate;
        const char* movie;
    } cases[] = {
        {"01:00:00:00", 50, "01:00:00:00"},    {"01.00.00.00", 50, "01:00:00:01"},
        {"01:00:00:01", 50, "01:00:00:02"},    {"01.00.59.24", 50, "01:00:59:49"},
        {"01:00:00;29", 59.94, "01:00:00;58"}, {"00.01.00.02", 59.94, "00:01:00;05"},
        {"01:00:00:12", 24, "01:00:00:12"},    {"00:01:00;02", 29.97, "00:01:00;02"},
    };
    for (const auto& c : cases) {
        const auto timecode = parseTimecode(c.label, c.rate);
        ASSERT_TRUE(timecode.has_value()) << c.label;
        EXPECT_EQ(timecode->countingEveryFrame().text(), c.movie) << c.label << " at " << c.rate;
    }
}

TEST(Timecode, PacksAsOpenExrDoesForTelevision)
{
    // Compares with OpenEXR's own packing, with and without the drop-frame flag, so that the bit
    // layout is not merely checked against itself.
    for (const bool drop : {false, true}) {
        const auto timecode = parseTimecode(drop ? "12:34:56;29" : "12:34:56:29", 30);
        ASSERT_TRUE(timecode.has_value());
        const Imf::TimeCode exr(12, 34, 56, 29, drop);
        EXPECT_EQ(timecode->packed(), exr.timeAndFlags(Imf::TimeCode::TV60_PACKING));
    }
    // The packed digits are binary-coded decimal, so the label can be read off in hexadecimal: 12
    // hours, 34 minutes, 56 seconds, frame 29.
    EXPECT_EQ(parseTimecode("12:34:56:29", 30)->packed(), 0x12345629u);
}

TEST(Timecode, FrameRatesAsFractions)
{
    // The inputs are rounded, some of them to float, so the NTSC rates have to be recognised by
    // nearness: 24000/1001 is 23.97602..., not 23.976. Other rates come out in lowest terms, 12.5
    // as 25/2.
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
    // None of these can be a rate, so the result is empty and not a fraction with a zero or
    // negative part.
    for (double bad : {0.0, -24.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(zanread::frameRateOf(bad).has_value()) << bad;
    }

    // The clip's own exact rate wins over the float one.
    ZanFB::FrameBuffer frame;
    frame.attribute<std::string>("RED/framerate_numerator") = "24000";
    frame.attribute<std::string>("RED/framerate_denominator") = "1001";
    // 23.98 by itself would give 1199/50, so a numerator of 24000 shows that the attributes were
    // used.
    EXPECT_EQ(zanread::frameRateOf(frame, 23.98)->numerator, 24000);
    frame.attribute<std::string>("RED/framerate_denominator") = "0";
    // With a denominator of 0 the attributes are no fraction, and the rate passed in is used
    // instead: 23.98 = 2398/100 = 1199/50.
    EXPECT_EQ(zanread::frameRateOf(frame, 23.98)->denominator, 50);
}

TEST(MovieTimecode, CountsEveryFrameOfTheMovieAtItsOwnRate)
{
    const struct
    {
        const char* first; // as RED labels the first frame
        double clipRate;   // the rate RED's label is read at
        zanread::FrameRate rate;
        long index;
        const char* label;
    } cases[] = {
        // 23.976 counts 24 a second, never drop-frame.
        {"01:00:00:00", 23.976, {24000, 1001}, 23, "01:00:00:23"},
        {"01:00:00:00", 23.976, {24000, 1001}, 24, "01:00:01:00"},
        {"23:59:59:23", 24, {24, 1}, 1, "00:00:00:00"}, // the day wraps
        {"10:00:00:00", 25, {25, 1}, 90000, "11:00:00:00"},
        // 29.97 drop-frame skips ;00 and ;01 at each minute but the tenth.
        {"00:00:59;29", 29.97, {30000, 1001}, 1, "00:01:00;02"},
        {"00:00:00;00", 29.97, {30000, 1001}, 1800, "00:01:00;02"},
        {"00:09:59;29", 29.97, {30000, 1001}, 1, "00:10:00;00"},
        {"00:00:00;00", 29.97, {30000, 1001}, 17982, "00:10:00;00"},
        {"01:00:00:00", 30, {30, 1}, 1800, "01:01:00:00"},
        // Above 30 fps RED labels pairs; the movie counts each frame, and
        // 59.94 drop-frame skips ;00 to ;03.
        {"15:20:00;05", 59.94, {60000, 1001}, 0, "15:20:00;10"},
        {"15.20.00.05", 59.94, {60000, 1001}, 0, "15:20:00;11"},
        {"00.00.59.29", 59.94, {60000, 1001}, 1, "00:01:00;04"},
        {"00:00:00;00", 59.94, {60000, 1001}, 35964, "00:10:00;00"},
        {"01.00.00.29", 60, {60, 1}, 0, "01:00:00:59"},
        {"01:00:00:00", 60, {60, 1}, 61, "01:00:01:01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " + " + std::to_string(c.index));
        const auto first = parseTimecode(c.first, c.clipRate);
        ASSERT_TRUE(first.has_value());
        const auto count = zanread::MovieTimecode::starting(*first, c.rate);
        ASSERT_TRUE(count.has_value());
        EXPECT_EQ(count->textAt(c.index), c.label);
    }

    // Durations count from zero in the same way.
    const auto dropFrame =
        zanread::MovieTimecode::starting(*parseTimecode("01:00:00;00", 29.97), {30000, 1001});
    EXPECT_EQ(dropFrame->durationOf(1800), "00:01:00;02");
    const auto film =
        zanread::MovieTimecode::starting(*parseTimecode("01:00:00:00", 23.976), {24000, 1001});
    EXPECT_EQ(film->durationOf(48), "00:00:02:00");
    // A ';' label at a rate that cannot drop frames counts without dropping.
    const auto whole = zanread::MovieTimecode::starting(*parseTimecode("00:00:59;29", 30), {30, 1});
    EXPECT_EQ(whole->textAt(1), "00:01:00:00");
}

} // namespace
