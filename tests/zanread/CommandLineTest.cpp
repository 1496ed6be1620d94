// The words a user types: output patterns, frame ranges, options.

#include "CommandLine.h"
#include "FrameRange.h"
#include "Framing.h"
#include "OutputPattern.h"
#include "UsageError.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using zanread::Command;
using zanread::FrameRange;
using zanread::OutputPattern;
using zanread::UsageError;

// A run of # marks pads to as many digits as it has marks, so #### and %04d both give 0007 for
// frame 7. A doubled percent sign comes out as one and does not count as the frame number.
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
    // In order: no number at all, two numbers, a conversion that is not a number, a hexadecimal
    // one, and a percent sign that starts no conversion.
    for (const char* pattern :
         {"shot.exr", "shot.%04d.####.exr", "a_%s.exr", "a_%4x.exr", "50%.exr"}) {
        // The braces matter: as a statement of its own, OutputPattern(pattern) would declare a new
        // variable called pattern instead of building one from the text.
        EXPECT_THROW(OutputPattern{pattern}, UsageError) << pattern;
    }
}

TEST(FrameRange, ParsesRangesAndSingleFrames)
{
    // In a clip of frames 1-24.
    using V = std::vector<int>;
    // A step counts from the start of its range and stops before passing the end: 2-9x4 gives 2
    // and 6, since the next, 10, is beyond 9. The end is kept only when a step lands on it, as 10
    // is in 1-10x3.
    const struct
    {
        const char* text;
        V frames;
    } cases[] = {
        {"3-7", {3, 4, 5, 6, 7}},
        {"5", {5}},
        {"7-7", {7}},
        {"1-10x3", {1, 4, 7, 10}},
        {"2-9x4", {2, 6}},
        {"1,5,9", {1, 5, 9}},
        {"21-", {21, 22, 23, 24}},
        {"9,2-3,3", {9, 2, 3}}, // as written, each frame once
    };
    for (const auto& c : cases) {
        // Two stages: parseFrameSpec reads the text without knowing the clip, and framesOf applies
        // it to the clip's range. That is why "21-" can stay open until the second stage closes it
        // at 24.
        EXPECT_EQ(zanread::framesOf(zanread::parseFrameSpec(c.text), {1, 24}, "a.r3d"), c.frames)
            << c.text;
    }
    // These must fail in the first stage, with no clip to compare against. Among them are a number
    // too large for an int, a reversed range, empty items around commas, a step of zero, which
    // would never advance, and a step on a single frame.
    for (const char* bad : {"", "-", "-4", "4-3", "a-b", "1-2-3", "1 -2", "99999999999-1", "1,",
                            ",1", "1,,2", "1-5x0", "1-5x", "1-x", "3x2"}) {
        EXPECT_THROW(zanread::parseFrameSpec(bad), UsageError) << "'" << bad << "'";
    }
    // Frames outside the clip are refused, by what was asked for.
    const struct
    {
        // The message names only the item at fault, in the form it was typed: "1,0" complains of
        // frame 0 alone, and "30-" keeps its open end. One frame and a range have different
        // wording.
        const char* text;
        const char* message;
    } outside[] = {
        {"25", "frame 25 is not in a.r3d, whose frames are 1-24"},
        {"20-30", "frames 20-30 are not all in a.r3d, whose frames are 1-24"},
        {"1,0", "frame 0 is not in a.r3d, whose frames are 1-24"},
        {"30-", "frames 30- are not all in a.r3d, whose frames are 1-24"},
    };
    for (const auto& c : outside) {
        try {
            zanread::framesOf(zanread::parseFrameSpec(c.text), {1, 24}, "a.r3d");
            ADD_FAILURE() << c.text << " was taken";
        } catch (const UsageError& error) {
            // The whole text is compared, because it is what the user reads.
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(FrameRange, SpreadsFramesEvenlyWithBothEnds)
{
    using V = std::vector<int>;
    // The places are 47/11 apart and rounded to the nearest frame: the third is 1 + 2 x 47/11 =
    // 9.55, so 10. The gaps are therefore 4 or 5 frames, and the last place falls exactly on 48.
    EXPECT_EQ(zanread::evenlySpacedFrames({1, 48}, 12),
              (V{1, 5, 10, 14, 18, 22, 27, 31, 35, 39, 44, 48}));
    // Asking for more frames than there are gives each frame once, without repeats. Asking for one
    // gives the first, where a spacing worked out between two ends would divide by zero.
    EXPECT_EQ(zanread::evenlySpacedFrames({1, 5}, 12), (V{1, 2, 3, 4, 5}));
    EXPECT_EQ(zanread::evenlySpacedFrames({10, 20}, 1), (V{10}));
    EXPECT_EQ(zanread::evenlySpacedFrames({1, 3}, 2), (V{1, 3}));
    // Over a list, by places in it.
    EXPECT_EQ(zanread::pickEvenlySpaced({2, 4, 8, 16, 32}, 3), (V{2, 8, 32}));
}

TEST(Shard, ParsesSliceOverCount)
{
    // The index counts from 0, so 0/1 is the whole range and 3/4 the last of four slices.
    EXPECT_EQ(zanread::parseShard("0/1").count, 1);
    EXPECT_EQ(zanread::parseShard("3/4").index, 3);
    // 4/4 is one past the last slice, and 1/0 has no slices at all. Signs are refused even where
    // the value would be in range, as in +1/2.
    for (const char* bad : {"", "4/4", "-1/4", "1/0", "1", "a/b", "1/2/3", "/2", "1/", "+1/2"}) {
        EXPECT_THROW(zanread::parseShard(bad), UsageError) << "'" << bad << "'";
    }
}

TEST(Shard, SlicesTogetherHoldEveryFrameOnceInOrder)
{
    // The ranges cover a long clip, a short one that does not start at 1, and a single frame.
    // Counts above the number of frames are deliberate: 300 slices of 240 frames must leave some
    // slices empty.
    for (const FrameRange range : {FrameRange{1, 240}, FrameRange{5, 9}, FrameRange{7, 7}}) {
        for (int count : {1, 2, 3, 7, 240, 300}) {
            int next = range.first;
            // The starting values are the opposite extremes, so the first slice replaces them
            // unless it already equals one.
            int smallest = range.count(), largest = 0;
            for (int index = 0; index < count; ++index) {
                const FrameRange slice = zanread::shardOf(range, {index, count});
                // Each slice must start where the one before it ended, which rules out both gaps
                // and overlaps. It is an ASSERT because after one wrong bound the later
                // comparisons would mean nothing.
                ASSERT_EQ(slice.first, next) << index << "/" << count;
                ASSERT_GE(slice.count(), 0);
                smallest = std::min(smallest, slice.count());
                largest = std::max(largest, slice.count());
                // For an empty slice, last is first - 1, so next stays where it was and the
                // following slice starts at the same frame.
                next = slice.last + 1;
            }
            // Starting at the first frame, joining without gaps and ending here together prove
            // that every frame is in exactly one slice.
            EXPECT_EQ(next, range.last + 1) << count << " slices of " << range.count();
            // The work is shared evenly: no slice is more than one frame longer than another.
            EXPECT_LE(largest - smallest, 1) << count << " slices of " << range.count();
        }
    }
    // Frames 1-10 in 3 slices: 1-3, 4-6, 7-10.
    EXPECT_EQ(zanread::shardOf({1, 10}, {2, 3}).first, 7);
    // The bounds are 10 x i / 3 rounded down, that is 0, 3, 6 and 10 frames in, so the extra frame
    // goes to the last slice here.
    EXPECT_EQ(zanread::shardOf({1, 10}, {0, 3}).last, 3);
    // A list is sliced by places: 1,3,5,7,9 in two slices.
    EXPECT_EQ(zanread::framesInShard({1, 3, 5, 7, 9}, {1, 2}), (std::vector<int>{5, 7, 9}));
    // One frame in two slices: the bounds are 0, 0 and 1, so the first slice is empty and the
    // second holds the frame. An empty slice is a normal result, not an error.
    EXPECT_TRUE(zanread::framesInShard({4}, {0, 2}).empty());
}

TEST(Framing, PlacesThePictureAsEachSizeRuleSays)
{
    using zanread::SizeRule;
    using Size = std::optional<zanread::OutputSize>;
    using Rect = zanread::PixelRect;
    // An empty optional means that no size option was given, which differs from a size of zero.
    const Size none;
    // The height is 0 because this rule takes only a width; the height follows from the picture.
    const auto width = [](int w) { return Size({w, 0, SizeRule::Width}); };
    const auto sized = [](int w, int h, SizeRule rule) { return Size({w, h, rule}); };
    // One request and the framing expected of it. The first half is the input: the size option,
    // the two flags, and the decoded picture's sides and pixel aspect. The raster, the two
    // rectangles and the raster's own pixel aspect are the result.
    struct Case
    {
        const char* what;
        Size size;
        bool desqueeze, movie;
        int width, height;
        // A pixel's width over its height: at 2.0, a decoded 2048x1716 picture is meant to be seen
        // with the proportions of 4096x1716.
        double pixelAspect;
        int rasterWidth, rasterHeight;
        // The source is the part of the decoded picture that is used, in decoded pixels; the
        // target is where it lands, in raster pixels. Cropping shrinks the first, and bars shrink
        // the second.
        Rect source, target;
        double rasterAspect;
    };
    // A derived side goes to the nearest even number: 2160 x 1920/4096 = 1012.5 becomes 1012, and
    // 1080 x 1000/999 = 1081.08 becomes 1082. The sides given for a movie go down to even, 1919 to
    // 1918. Fit centres the picture: 804 lines in 1080 leave 138 above, and a movie's offset of
    // 419 becomes 418. Fill crops instead: 858 x 16/9 = 1525 columns, starting at (2048 - 1525)/2
    // = 261. With a pixel aspect of 2.0 the same 1525 columns go with 1716 lines.
    const Case cases[] = {
        {"as decoded",
         none,
         false,
         false,
         2048,
         1716,
         2.0,
         2048,
         1716,
         {0, 0, 2048, 1716},
         {0, 0, 2048, 1716},
         2.0},
        {"--width scales both axes, the height even",
         width(1920),
         false,
         false,
         4096,
         2160,
         1.0,
         1920,
         1012,
         {0, 0, 4096, 2160},
         {0, 0, 1920, 1012},
         1.0},
        {"the movie of the same",
         width(1920),
         false,
         true,
         4096,
         2160,
         1.0,
         1920,
         1012,
         {0, 0, 4096, 2160},
         {0, 0, 1920, 1012},
         1.0},
        {"a squeezed plate stays squeezed",
         width(1024),
         false,
         false,
         2048,
         1716,
         2.0,
         1024,
         858,
         {0, 0, 2048, 1716},
         {0, 0, 1024, 858},
         2.0},
        {"--desqueeze keeps the width",
         none,
         true,
         false,
         2048,
         1716,
         2.0,
         2048,
         858,
         {0, 0, 2048, 1716},
         {0, 0, 2048, 858},
         1.0},
        {"desqueezed at a width",
         width(1920),
         true,
         false,
         2048,
         1716,
         2.0,
         1920,
         804,
         {0, 0, 2048, 1716},
         {0, 0, 1920, 804},
         1.0},
        {"a movie is desqueezed",
         width(1920),
         true,
         true,
         2048,
         1716,
         2.0,
         1920,
         804,
         {0, 0, 2048, 1716},
         {0, 0, 1920, 804},
         1.0},
        {"--resize stretches",
         sized(1920, 1080, SizeRule::Stretch),
         false,
         false,
         2048,
         858,
         1.0,
         1920,
         1080,
         {0, 0, 2048, 858},
         {0, 0, 1920, 1080},
         1.0},
        {"a movie's sides are even",
         sized(1919, 1081, SizeRule::Stretch),
         false,
         true,
         2048,
         858,
         1.0,
         1918,
         1080,
         {0, 0, 2048, 858},
         {0, 0, 1918, 1080},
         1.0},
        {"--fit letterboxes",
         sized(1920, 1080, SizeRule::Fit),
         false,
         false,
         2048,
         858,
         1.0,
         1920,
         1080,
         {0, 0, 2048, 858},
         {0, 138, 1920, 804},
         1.0},
        {"--fit desqueezes first",
         sized(1920, 1080, SizeRule::Fit),
         false,
         true,
         2048,
         1716,
         2.0,
         1920,
         1080,
         {0, 0, 2048, 1716},
         {0, 138, 1920, 804},
         1.0},
        {"--fit pillarboxes",
         sized(1920, 1080, SizeRule::Fit),
         false,
         false,
         1440,
         1080,
         1.0,
         1920,
         1080,
         {0, 0, 1440, 1080},
         {240, 0, 1440, 1080},
         1.0},
        {"a movie's bars are even",
         sized(1920, 1080, SizeRule::Fit),
         false,
         true,
         1000,
         999,
         1.0,
         1920,
         1080,
         {0, 0, 1000, 999},
         {418, 0, 1082, 1080},
         1.0},
        {"--fill crops the sides",
         sized(1920, 1080, SizeRule::Fill),
         false,
         false,
         2048,
         858,
         1.0,
         1920,
         1080,
         {261, 0, 1525, 858},
         {0, 0, 1920, 1080},
         1.0},
        {"--fill of a squeezed plate",
         sized(1920, 1080, SizeRule::Fill),
         false,
         false,
         2048,
         1716,
         2.0,
         1920,
         1080,
         {261, 0, 1525, 1716},
         {0, 0, 1920, 1080},
         1.0},
        {"--fill crops the top and bottom",
         sized(1920, 800, SizeRule::Fill),
         false,
         false,
         1920,
         1080,
         1.0,
         1920,
         800,
         {0, 140, 1920, 800},
         {0, 0, 1920, 800},
         1.0},
        {"a pixel aspect that is no number",
         width(1920),
         true,
         false,
         4096,
         2160,
         0.0,
         1920,
         1012,
         {0, 0, 4096, 2160},
         {0, 0, 1920, 1012},
         1.0},
    };
    for (const Case& c : cases) {
        // The request is built from the option fields alone and the decoded picture is passed
        // beside it, so one request can serve clips of different sizes.
        const zanread::Framing f =
            zanread::framingFor({c.size, c.desqueeze, c.movie}, c.width, c.height, c.pixelAspect);
        EXPECT_EQ(std::make_pair(f.width, f.height), std::make_pair(c.rasterWidth, c.rasterHeight))
            << c.what;
        // The rectangles are compared as a whole, and their numbers are written out by hand so
        // that a failure shows what came back.
        EXPECT_TRUE(f.source == c.source)
            << c.what << ": source " << f.source.x << "," << f.source.y << " " << f.source.width
            << "x" << f.source.height;
        EXPECT_TRUE(f.target == c.target)
            << c.what << ": target " << f.target.x << "," << f.target.y << " " << f.target.width
            << "x" << f.target.height;
        // Exact comparison of doubles is fine here, as 1.0 and 2.0 are both represented exactly.
        EXPECT_EQ(f.pixelAspect, c.rasterAspect) << c.what;
    }
    // A request with no options leaves even a squeezed picture as it was decoded, pixel for pixel.
    EXPECT_TRUE(zanread::framingFor({}, 2048, 1716, 2.0).isIdentity(2048, 1716));

    // Only a stretch that changes the proportions by more than 1 % is named.
    EXPECT_EQ(zanread::stretchWarning(sized(1920, 1080, SizeRule::Stretch), 2048, 858, 1.0),
              "--resize 1920x1080 stretches the 2.39:1 picture to 1.78:1 (--fit or --fill keep "
              "its proportions)");
    // The exact height would be 1012.5, so 1013 is off by about 0.05 %, well under the 1 % that
    // earns a warning.
    EXPECT_EQ(zanread::stretchWarning(sized(1920, 1013, SizeRule::Stretch), 4096, 2160, 1.0), "");
    // The stored sides differ in shape, but with pixels twice as wide the picture is 4096:1716,
    // the same 2.39:1 as 2048x858. The comparison is of the picture as seen, not of the pixel
    // counts.
    EXPECT_EQ(zanread::stretchWarning(sized(2048, 858, SizeRule::Stretch), 2048, 1716, 2.0), "");
    // Fit and width keep the proportions by themselves, so neither warns, whatever the numbers.
    EXPECT_EQ(zanread::stretchWarning(sized(1920, 1080, SizeRule::Fit), 2048, 858, 1.0), "");
    EXPECT_EQ(zanread::stretchWarning(width(1920), 2048, 858, 1.0), "");
}

TEST(OutputSize, IsOneOfTheSizeOptions)
{
    EXPECT_EQ(zanread::parseOutputSize("1920x1080").height, 1080);
    EXPECT_EQ(zanread::parseOutputSize("1920x1080", "--fit").rule, zanread::SizeRule::Fit);
    using Words = std::vector<std::string>;
    // Starts from an export that is valid by itself, so a refusal can only come from the words
    // added to it.
    const auto exported = [](Words more) {
        Words words{"export", "a.r3d", "o.#.exr"};
        words.insert(words.end(), more.begin(), more.end());
        return zanread::parseCommandLine(words);
    };
    EXPECT_EQ(exported({"--fill", "640x480"}).outputSize->rule, zanread::SizeRule::Fill);
    EXPECT_TRUE(exported({"--desqueeze"}).desqueeze);
    // The size options exclude one another, even when their widths agree.
    EXPECT_THROW(exported({"--fit", "640x480", "--width", "640"}), UsageError);
    EXPECT_THROW(exported({"--fit", "640"}), UsageError);
    EXPECT_EQ(zanread::parseCommandLine(Words{"export", "a.r3d", "o.#.exr", "--width", "1920"})
                  .outputSize->width,
              1920);
    // A width is one plain number: a WxH pair, zero, a number past the limit and a word are all
    // refused.
    for (const char* width : {"1920x2", "0", "40000", "x"}) {
        EXPECT_THROW(
            zanread::parseCommandLine(Words{"export", "a.r3d", "o.#.exr", "--width", width}),
            UsageError)
            << width;
    }
    // "0x10" is a width of zero here, not a hexadecimal number, and text after the second number
    // is refused too.
    for (const char* bad : {"1920", "x1080", "1920x", "0x10", "10x-1", "40000x10", "1920x1080x"}) {
        EXPECT_THROW(zanread::parseOutputSize(bad), UsageError) << bad;
    }
}

// The words start after the program's own name, so the first is already a command or an option.
// Only the words are judged: the clips and folders named in these tests need not exist.
zanread::Invocation parse(std::vector<std::string> words)
{
    return zanread::parseCommandLine(words);
}

TEST(CommandLine, ReadsOptionsAnywhereAndSettingsInOrder)
{
    // Options stand before, between and after the arguments, with values both attached by "=" and
    // as the next word. In --set=HdrBias=0.5=x the first "=" ends the option and the second ends
    // the key; the third belongs to the value.
    const auto in =
        parse({"frame", "--set", "VideoPixelType=PixelType_16Bit_RGB_Planar", "a.r3d",
               "--plugin-dir=/p", "12", "--json", "--set=HdrBias=0.5=x", "--image", "f.png"});
    EXPECT_EQ(in.command, Command::Frame);
    EXPECT_EQ(in.pluginDir, "/p");
    EXPECT_EQ(in.arguments, (std::vector<std::string>{"a.r3d", "12"}));
    EXPECT_TRUE(in.json);
    EXPECT_EQ(in.imagePath, "f.png");
    // The settings are compared as a sequence, so the order typed must survive.
    const zanread::Settings expected = {{"VideoPixelType", "PixelType_16Bit_RGB_Planar"},
                                        {"HdrBias", "0.5=x"}};
    EXPECT_EQ(in.settings, expected);

    const auto exportJob = parse({"export", "c.r3d", "o.####.exr", "-j4", "--frames", "2-9"});
    EXPECT_EQ(exportJob.jobs, 4);
    // An ASSERT, because the next line reads through the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(exportJob.frames.has_value());
    EXPECT_EQ(exportJob.frames->parts.at(0).first, 2);
    EXPECT_EQ(parse({"sheet", "c.r3d", "s.png", "--columns", "6", "--tile-width", "100"}).columns,
              6);
    EXPECT_EQ(parse({"frame", "c.r3d", "-3"}).arguments[1], "-3"); // clamped by the reader
    // After "--" nothing is read as an option, which is how a file whose name begins with dashes
    // can be given.
    EXPECT_EQ(parse({"info", "--", "--odd-name.r3d"}).arguments[0], "--odd-name.r3d");
    // Help wins over the command it follows and does not need that command's arguments; the
    // command's name is kept as the topic.
    EXPECT_EQ(parse({"formats", "--help"}).command, Command::Help);
    EXPECT_EQ(parse({"export", "--help"}).helpTopic, "export");
    EXPECT_EQ(parse({"--help"}).helpTopic, "");
    EXPECT_EQ(parse({"--version"}).command, Command::Version);
    // Zero is a first number like any other and must not be mistaken for an option left out.
    for (const int first : {0, 1001}) {
        EXPECT_EQ(parse({"export", "c.r3d", "o.#.dpx", "--start-number", std::to_string(first)})
                      .startNumber,
                  first);
    }
    EXPECT_TRUE(parse({"export", "c.r3d", "o.#.dpx", "--fail-fast"}).failFast);
    EXPECT_EQ(
        parse({"info", "c.r3d", "--set", "VideoDecodeMode=DECODE_HALF_RES_GOOD"}).settings.size(),
        1u);

    const auto meta = parse({"meta", "c.r3d", "--csv", "--frames", "2-3", "-j2"});
    EXPECT_EQ(meta.command, Command::Meta);
    EXPECT_TRUE(meta.csv);
    // Sources: several clips and folders; report's --csv names a file.
    const auto day = parse({"--csv", "day.csv", "report", "card/", "b.r3d", "--ale", "day.ale"});
    // The option comes before the command's name here, yet it takes a value because the command is
    // report. For meta the same word is a flag, so its meaning depends on a command that may come
    // later in the line.
    EXPECT_EQ(day.command, Command::Report);
    EXPECT_EQ(day.arguments, (std::vector<std::string>{"card/", "b.r3d"}));
    EXPECT_EQ(day.csvPath, "day.csv");
    EXPECT_EQ(day.alePath, "day.ale");
    EXPECT_FALSE(day.csv);
    // All three words stay together in the arguments, the output pattern as the last of them.
    EXPECT_EQ(parse({"export", "a/", "b/", "p/{clip}.mov"}).arguments.size(), 3u);
    EXPECT_TRUE(parse({"export", "a/", "p/{clip}.mov", "--no-overwrite"}).noOverwrite);
    EXPECT_EQ(meta.frames->parts.at(0).last, 3);
    const auto farm = parse({"export", "c.r3d", "o.#.exr", "--shard", "2/5", "--exr-compression",
                             "dwab", "--skip-existing"});
    ASSERT_TRUE(farm.shard.has_value());
    EXPECT_EQ(farm.shard->index, 2);
    EXPECT_EQ(farm.shard->count, 5);
    EXPECT_EQ(farm.exrCompression, zanread::ExrCompression::Dwab);
    EXPECT_TRUE(farm.skipExisting);
    // Without the option there is no value at all, so later code can tell a choice from a default.
    EXPECT_FALSE(parse({"export", "c.r3d", "o.#.exr"}).exrCompression.has_value());

    // A movie's options, and the colour options beside the converter's size.
    const auto movie =
        parse({"export", "c.r3d", "o.mov", "--codec", "dnxhr", "--profile", "hqx", "--burn-in",
               "--width", "1920", "--view", "Film", "--ocio-config", "studio.ocio"});
    EXPECT_EQ(movie.movie.codec, zanread::MovieCodec::DnxHr);
    EXPECT_EQ(movie.movie.profile, "hqx");
    EXPECT_TRUE(movie.movie.burnIn);
    EXPECT_EQ(movie.outputSize->width, 1920);
    EXPECT_EQ(movie.colour.view, "Film");
    EXPECT_EQ(movie.colour.config, "studio.ocio");
    EXPECT_EQ(parse({"sheet", "c.r3d", "s.png", "--display", "sRGB"}).colour.display, "sRGB");
}

TEST(CommandLine, RefusesWhatItCannotObey)
{
    // Each line breaks a rule of its own: a missing or extra argument, an option of another
    // command, a value out of range, or options that exclude each other. A single-valued option
    // given twice is refused, while --set may be repeated. Names are matched by case: dnxhr and
    // dwab are taken in the test above, ProRes and ZIP are not. --version accepts no command
    // beside it.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"play", "a.r3d"},
        {"info"},
        {"frame", "a.r3d", "1", "2"},
        {"export", "card/"},                 // no output
        {"meta", "a.r3d", "--ale", "x.ale"}, // report's
        {"report", "card/", "--csv"},        // a file to write
        {"sheet", "a.r3d", "s.png", "--burn-in-fields", "tl=clip"},
        {"export", "a.r3d", "p.mov", "--burn-in-fields", "top=clip"},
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
        {"export", "a.r3d", "o.#.exr", "--start-number", "-1"},
        {"frame", "a.r3d", "1", "--start-number", "1001"},
        {"--version", "info", "a.r3d"},
        {"export", "a.r3d", "o.#.exr", "--frames", "1,,3"},
        {"export", "a.r3d", "o.#.exr", "--width", "100", "--resize", "10x10"},
        {"sheet", "a.r3d", "s.png", "--width", "100"},
        {"meta", "a.r3d", "--view", "Film"},
        {"info", "a.r3d", "--codec", "prores"},
        {"sheet", "a.r3d", "s.png", "--crf", "18"},
        {"export", "a.r3d", "o.mp4", "--crf", "-1"},
        {"export", "a.r3d", "o.mov", "--codec", "ProRes"},
        // Two report files at one path, one overwriting the other, and "-",
        // which is a file's name here as everywhere in zanread.
        {"report", "card/", "--ale", "day.txt", "--csv", "day.txt"},
        {"report", "card/", "--ale", "day.txt", "--csv", "./day.txt"},
        {"report", "card/", "--csv", "-"},
        {"report", "card/", "--ale", "-"},
    };
    for (const auto& words : bad) {
        // Joined only for the failure message, to show which command line was accepted.
        std::string line;
        for (const auto& w : words) {
            line += w + " ";
        }
        EXPECT_THROW(parse(words), UsageError) << line;
    }
}

TEST(CommandLine, EachCommandsHelpNamesEveryOptionItTakes)
{
    // Each command has just enough arguments to be accepted, so that a refusal below is due to the
    // option added. A new command belongs in this list, or its help goes unchecked.
    const std::vector<std::vector<std::string>> commands = {
        {"formats"},
        {"info", "a.r3d"},
        {"frame", "a.r3d", "1"},
        {"export", "a.r3d", "o.#.exr"},
        {"sheet", "a.r3d", "s.png"},
        {"report", "card/"},
        {"meta", "a.r3d"},
        {"verify", "card/"},
    };
    // Each option with a value it takes (none: a flag), and the word its
    // command's help shows it by: SIZE and COLOUR stand for their groups.
    const struct
    {
        const char* option;
        // It must be a value the option accepts: a refused value looks the same as a refused
        // option, and the pair would be skipped without a word.
        const char* value;
        const char* shownAs;
    } options[] = {
        {"--json", nullptr, "--json"},
        {"--csv", "x.csv", "--csv"},
        {"--ale", "x.ale", "--ale"},
        {"--set", "ISO=800", "--set"},
        {"--raw", "r.bin", "--raw"},
        {"--image", "i.exr", "--image"},
        {"--frames", "1", "--frames"},
        {"--start-number", "1", "--start-number"},
        {"--shard", "0/2", "--shard"},
        {"--width", "10", "SIZE"},
        {"--resize", "10x10", "SIZE"},
        {"--fit", "10x10", "SIZE"},
        {"--fill", "10x10", "SIZE"},
        {"--desqueeze", nullptr, "--desqueeze"},
        {"--exr-compression", "zip", "--exr-compression"},
        {"--jpeg-quality", "5", "--jpeg-quality"},
        {"--fail-fast", nullptr, "--fail-fast"},
        {"--skip-existing", nullptr, "--skip-existing"},
        {"--no-overwrite", nullptr, "--no-overwrite"},
        {"--clip", nullptr, "--clip"},
        {"--mhl", nullptr, "--mhl"},
        {"-j", "2", "-j N"},
        {"--columns", "2", "--columns"},
        {"--tile-width", "64", "--tile-width"},
        {"--count", "2", "--count"},
        {"--ocio-config", "c.ocio", "COLOUR"},
        {"--colorspace", "X", "COLOUR"},
        {"--display", "X", "COLOUR"},
        {"--view", "X", "COLOUR"},
        {"--to-colorspace", "X", "COLOUR"},
        {"--codec", "prores", "--codec"},
        {"--profile", "hq", "--profile"},
        {"--crf", "18", "--crf"},
        {"--burn-in", nullptr, "--burn-in"},
        {"--burn-in-fields", "tl=clip", "--burn-in-fields"},
        {"--no-audio", nullptr, "--no-audio"},
    };
    for (const auto& command : commands) {
        // The command's own part of its help, before what all commands share.
        const std::string help = zanread::usageText(command[0]);
        // Everything from the first blank line on is dropped, so an option named only in the
        // shared part does not count. Without a blank line, find gives npos and the whole text is
        // kept.
        const std::string own = help.substr(0, help.find("\n\n"));
        // Every option is tried on every command, and the parser itself decides which pairs belong
        // together, so no second table of them has to be kept in step.
        for (const auto& o : options) {
            std::vector<std::string> words = command;
            words.push_back(o.option);
            if (o.value != nullptr) {
                words.push_back(o.value);
            }
            bool taken = true;
            try {
                parse(words);
            } catch (const UsageError&) {
                // A refusal is not a failure here: it only means that this command does not take
                // the option. Any other exception still fails the test.
                taken = false;
            }
            if (taken) {
                EXPECT_NE(own.find(o.shownAs), std::string::npos)
                    << command[0] << " takes " << o.option << " but its help does not say so:\n"
                    << own;
            }
        }
    }
}

} // namespace
