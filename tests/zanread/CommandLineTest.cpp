// The words a user types: output patterns, frame ranges, options.

#include "CommandLine.h"
#include "FrameRange.h"
#include "OutputPattern.h"
#include "UsageError.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using zanread::Command;
using zanread::FrameRange;
using zanread::OutputPattern;
using zanread::UsageError;

TEST(OutputPattern, NumbersFramesAsWritten)
{
    const struct
    {
        const char* pattern;
        int frame;
        const char* path;
    } cases[] = {
        {"shot.%04d.exr", 7, "shot.0007.exr"},    {"shot.####.exr", 7, "shot.0007.exr"},
        {"shot.##.exr", 12345, "shot.12345.exr"}, // never truncated
        {"shot.%d.png", 42, "shot.42.png"},       {"dir.v2/f_#.tif", 3, "dir.v2/f_3.tif"},
        {"100%%_%03d.exr", 9, "100%_009.exr"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputPattern(c.pattern).pathFor(c.frame), c.path) << c.pattern;
    }
}

TEST(OutputPattern, NeedsExactlyOneFrameNumber)
{
    for (const char* pattern :
         {"shot.exr", "shot.%04d.####.exr", "a_%s.exr", "a_%4x.exr", "50%.exr"}) {
        EXPECT_THROW(OutputPattern{pattern}, UsageError) << pattern;
    }
}

TEST(FrameRange, ParsesRangesAndSingleFrames)
{
    const auto range = zanread::parseFrameRange("3-17");
    EXPECT_EQ(range.first, 3);
    EXPECT_EQ(range.last, 17);
    EXPECT_EQ(zanread::parseFrameRange("5").count(), 1);
    for (const char* bad : {"", "-", "3-", "-4", "4-3", "a-b", "1-2-3", "1 -2", "99999999999-1"}) {
        EXPECT_THROW(zanread::parseFrameRange(bad), UsageError) << "'" << bad << "'";
    }
}

TEST(FrameRange, SpreadsFramesEvenlyWithBothEnds)
{
    using V = std::vector<int>;
    EXPECT_EQ(zanread::evenlySpacedFrames({1, 48}, 12),
              (V{1, 5, 10, 14, 18, 22, 27, 31, 35, 39, 44, 48}));
    EXPECT_EQ(zanread::evenlySpacedFrames({1, 5}, 12), (V{1, 2, 3, 4, 5}));
    EXPECT_EQ(zanread::evenlySpacedFrames({10, 20}, 1), (V{10}));
    EXPECT_EQ(zanread::evenlySpacedFrames({1, 3}, 2), (V{1, 3}));
}

TEST(Shard, ParsesSliceOverCount)
{
    EXPECT_EQ(zanread::parseShard("0/1").count, 1);
    EXPECT_EQ(zanread::parseShard("3/4").index, 3);
    for (const char* bad : {"", "4/4", "-1/4", "1/0", "1", "a/b", "1/2/3", "/2", "1/", "+1/2"}) {
        EXPECT_THROW(zanread::parseShard(bad), UsageError) << "'" << bad << "'";
    }
}

TEST(Shard, SlicesTogetherHoldEveryFrameOnceInOrder)
{
    for (const FrameRange range : {FrameRange{1, 240}, FrameRange{5, 9}, FrameRange{7, 7}}) {
        for (int count : {1, 2, 3, 7, 240, 300}) {
            int next = range.first;
            int smallest = range.count(), largest = 0;
            for (int index = 0; index < count; ++index) {
                const FrameRange slice = zanread::shardOf(range, {index, count});
                ASSERT_EQ(slice.first, next) << index << "/" << count;
                ASSERT_GE(slice.count(), 0);
                smallest = std::min(smallest, slice.count());
                largest = std::max(largest, slice.count());
                next = slice.last + 1;
            }
            EXPECT_EQ(next, range.last + 1) << count << " slices of " << range.count();
            EXPECT_LE(largest - smallest, 1) << count << " slices of " << range.count();
        }
    }
    // Frames 1-10 in 3 slices: 1-3, 4-6, 7-10.
    EXPECT_EQ(zanread::shardOf({1, 10}, {2, 3}).first, 7);
    EXPECT_EQ(zanread::shardOf({1, 10}, {0, 3}).last, 3);
}

zanread::Invocation parse(std::vector<std::string> words)
{
    return zanread::parseCommandLine(words);
}

TEST(CommandLine, ReadsOptionsAnywhereAndSettingsInOrder)
{
    const auto in =
        parse({"frame", "--set", "VideoPixelType=PixelType_16Bit_RGB_Planar", "a.r3d",
               "--plugin-dir=/p", "12", "--json", "--set=HdrBias=0.5=x", "--image", "f.png"});
    EXPECT_EQ(in.command, Command::Frame);
    EXPECT_EQ(in.pluginDir, "/p");
    EXPECT_EQ(in.arguments, (std::vector<std::string>{"a.r3d", "12"}));
    EXPECT_TRUE(in.json);
    EXPECT_EQ(in.imagePath, "f.png");
    const zanread::Settings expected = {{"VideoPixelType", "PixelType_16Bit_RGB_Planar"},
                                        {"HdrBias", "0.5=x"}};
    EXPECT_EQ(in.settings, expected);

    const auto exportJob = parse({"export", "c.r3d", "o.####.exr", "-j4", "--frames", "2-9"});
    EXPECT_EQ(exportJob.jobs, 4);
    ASSERT_TRUE(exportJob.frames.has_value());
    EXPECT_EQ(exportJob.frames->first, 2);
    EXPECT_EQ(parse({"sheet", "c.r3d", "s.png", "--columns", "6", "--tile-width", "100"}).columns,
              6);
    EXPECT_EQ(parse({"frame", "c.r3d", "-3"}).arguments[1], "-3"); // clamped by the reader
    EXPECT_EQ(parse({"info", "--", "--odd-name.r3d"}).arguments[0], "--odd-name.r3d");
    EXPECT_EQ(parse({"formats", "--help"}).command, Command::Help);

    const auto meta = parse({"meta", "c.r3d", "--csv", "--frames", "2-3", "-j2"});
    EXPECT_EQ(meta.command, Command::Meta);
    EXPECT_TRUE(meta.csv);
    EXPECT_EQ(meta.frames->last, 3);
    const auto farm = parse({"export", "c.r3d", "o.#.exr", "--shard", "2/5", "--exr-compression",
                             "dwab", "--skip-existing"});
    ASSERT_TRUE(farm.shard.has_value());
    EXPECT_EQ(farm.shard->index, 2);
    EXPECT_EQ(farm.shard->count, 5);
    EXPECT_EQ(farm.exrCompression, zanread::ExrCompression::Dwab);
    EXPECT_TRUE(farm.skipExisting);
    EXPECT_FALSE(parse({"export", "c.r3d", "o.#.exr"}).exrCompression.has_value());
}

TEST(CommandLine, RefusesWhatItCannotObey)
{
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"play", "a.r3d"},
        {"info"},
        {"info", "a.r3d", "b.r3d"},
        {"frame", "a.r3d", "twelve"},
        {"info", "a.r3d", "--raw", "x.bin"}, // not an info option
        {"export", "a.r3d", "o.#.exr", "-j", "0"},
        {"export", "a.r3d", "o.#.exr", "-j"},
        {"frame", "a.r3d", "1", "--set", "NoEquals"},
        {"frame", "a.r3d", "1", "--set", "=value"},
        {"frame", "a.r3d", "1", "--raw", "a", "--raw", "b"},
        {"sheet", "a.r3d", "s.png", "--frames", "9-2"},
        {"formats", "--json=yes"},
        {"formats", "--verbose"},
        {"meta", "a.r3d", "--csv", "--json"},
        {"meta", "a.r3d", "--set", "VideoPixelType=PixelType_16Bit_RGB_Planar"},
        {"info", "a.r3d", "--shard", "0/2"},
        {"sheet", "a.r3d", "s.png", "--skip-existing"},
        {"export", "a.r3d", "o.#.exr", "--shard", "2/2"},
        {"export", "a.r3d", "o.#.exr", "--exr-compression", "ZIP"},
        {"sheet", "a.r3d", "s.png", "--exr-compression", "zip"},
    };
    for (const auto& words : bad) {
        std::string line;
        for (const auto& w : words) {
            line += w + " ";
        }
        EXPECT_THROW(parse(words), UsageError) << line;
    }
}

} // namespace
