// info and meta --clip on clips as a camera records them: parts, sound and
// markers.
#include "CsvRead.h"
#include "ImageReadBack.h"
#include "ZanreadProgram.h"

#include <r3dclip/ClipSpec.h>
#include <r3dformat/Clip.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace zanread_test;

// Adds to ZanreadProgram's own plain clip one with parts, sound and markers, so a test can set the
// two side by side.
class Recording : public ZanreadProgram
{
  protected:
    // 10 frames at 24 fps in three parts, four channels of sound, markers
    // on SDK frames 1 (still) and 3 to 6 (a range); opened at its last part.
    static std::string recordedClip()
    {
        // A function's static is set up once, so the clip is written on the first call and later
        // callers in the same process get the same path.
        static const std::string last = [] {
            r3dclip::ClipSpec spec;
            spec.width = 64;
            spec.height = 34;
            spec.frames = 10;
            spec.fps = 24;
            spec.partFrames = 4;
            spec.audioChannels = 4;
            spec.markers = {{true, 1, 1}, {false, 3, 6}};
            const std::string first = freshDirectory("recording") + "/B002_C003_0620XY_001.R3D";
            r3dclip::writeClip(first, spec);
            // Ten frames at four to a part make parts of 4, 4 and 2 frames, so part 3 is the last.
            return r3dformat::partPathOf(first, 3);
        }();
        return last;
    }
};

TEST_F(Recording, InfoShowsThePartsTheSoundAndTheMarkers)
{
    const Json info = jsonOf(zanread({"info", recordedClip(), "--json"}));
    // Though part 3 holds two frames, the answer covers the whole clip.
    EXPECT_EQ(info["end"], 10);
    EXPECT_EQ(info["audio"], true);
    EXPECT_EQ(info["audioSampleRate"], 48000.0);
    EXPECT_EQ(info["parts"], 3);
    // The duration is 10 frames / 24 fps.
    EXPECT_EQ(info["sound"], Json::parse(R"({"channels": 4, "rate": 48000.0,
                                             "format": "24-bit", "duration": 0.4166666666666667})"));
    // The spec counts frames from 0 and the report from 1, so 3 to 6 becomes 4 to 7.
    EXPECT_EQ(info["markers"], Json::parse(R"([{"type": "still", "first": 2, "last": 2},
                                               {"type": "range", "first": 4, "last": 7}])"));
    EXPECT_EQ(info["attributes"]["File"], recordedClip());
    EXPECT_EQ(info["attributes"]["RED/clip_part_count"], "3");

    // A clip of one file without sound or markers says so.
    const Json plain = jsonOf(zanread({"info", clip(), "--json"}));
    EXPECT_EQ(plain["parts"], 1);
    EXPECT_TRUE(plain["sound"].is_null());
    EXPECT_EQ(plain["markers"], Json::array());
    EXPECT_EQ(plain["audio"], false);
}

TEST_F(Recording, MetaClipListsThemAfterTheClipsItems)
{
    const ProgramResult result = zanread({"meta", recordedClip(), "--clip", "--csv"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, std::string> rows;
    for (const auto& row : parseCsv(result.out)) {
        // Rows of another width are passed over; an item that is missing then reads as an empty
        // string below and fails its comparison.
        if (row.size() == 2) {
            rows[row[0]] = row[1];
        }
    }
    EXPECT_EQ(rows["parts"], "3");
    EXPECT_EQ(rows["sound_channels"], "4");
    EXPECT_EQ(rows["sound_rate"], "48000");
    EXPECT_EQ(rows["sound_format"], "24-bit");
    // Six significant digits here, where the JSON gives the full double.
    EXPECT_EQ(rows["sound_duration"], "0.416667");
    EXPECT_EQ(rows["markers"], "still 2; range 4-7");
    EXPECT_EQ(rows["RED/markers"], "still 2; range 4-7");
    EXPECT_EQ(rows["RED/samplerate"], "48000");
}

} // namespace
