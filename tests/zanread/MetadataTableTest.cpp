// The per-frame metadata table from labelled frame buffers, read back with
// a strict RFC 4180 reader and a JSON parser.

#include "MetadataTable.h"
#include "CsvRead.h"

#include <ZanFB/FrameBuffer.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using zanread::MetadataTable;
using zanread_test::CsvRecords;

// Texts a camera may hand over: separators, quotes, line breaks, Latin-1.
const std::string kAwkward = "Scene 4, take \"3\"\r\nsecond line";
// Byte 0xE9 followed by a plain e is not valid UTF-8, which the JSON test relies on. The literal
// is split because a hex escape takes in every hex digit after it, so an unbroken one would read
// the e as part of the number.
const std::string kLatin1 = "Ren\xe9"
                            "e";

// The tests below share this table. Frames 7 and 8 carry different labels and frame 9 failed, so
// each row leaves some columns without a value.
MetadataTable sampleTable()
{
    ZanFB::FrameBuffer proxy;
    proxy.attribute<std::string>("File") = "shots/a.r3d";
    proxy.attribute<std::string>("RED/Decode/VideoDecodeMode") = "DECODE_SIXTEENTH_RES_GOOD";
    proxy.attribute<std::string>("RED/camera_operator") = kLatin1;
    proxy.attribute<std::string>("RED/frame/frame_edge_timecode") =
        "00:00:00:00"; // the first frame's
    proxy.attribute<std::string>("RED/note") = kAwkward;
    proxy.attribute<std::string>("R3DSDK/Version") = "8.4";

    MetadataTable table;
    table.clip = MetadataTable::clipItemsOf(proxy);
    ZanFB::FrameBuffer first, second;
    first.setIdentifier("7:shots/a.r3d");
    first.attribute<std::string>("File") = "shots/a.r3d";
    first.attribute<std::string>("RED/frame/frame_edge_timecode") = "00:00:00:06";
    first.attribute<std::string>("RED/frame/lens") = kAwkward;
    first.attribute<std::string>("RED/frame/note") = "50mm \"Ultra\""; // quotes alone need quoting
    second.setIdentifier("8:shots/a.r3d");
    second.attribute<std::string>("RED/frame/gyro") = "0.5";
    second.attribute<std::string>("RED/frame/frame_edge_timecode") = "00:00:00:07";
    ZanMovie::MovieInfo info;
    // With a start of 1 the camera's frame is the frame number less one: 7 gives 6, 8 gives 7, and
    // the failed frame 9 still gives 8.
    info.start = 1;
    info.fps = 24;
    table.frames = {
        MetadataTable::labelsOf(7, first, info), MetadataTable::labelsOf(8, second, info),
        MetadataTable::failedFrame(9, "RED: decode failed at frame 9, error code: 6", info)};
    // The rows have to be in place first, because the columns are gathered from their labels.
    table.collectColumns();
    return table;
}

TEST(MetadataTable, ClipItemsComeOnceWithoutDecodeSettingsOrFrameItems)
{
    const MetadataTable table = sampleTable();
    const zanread::NamedTexts expected = {{"File", "shots/a.r3d"},
                                          {"RED/camera_operator", kLatin1},
                                          {"RED/note", kAwkward},
                                          {"R3DSDK/Version", "8.4"}};
    // The decode mode and the frame's timecode are dropped, and the rest keeps the order in which
    // sampleTable set it. Sorted names would put R3DSDK/Version ahead of the RED items.
    EXPECT_EQ(table.clip, expected);
    // Columns in the order they first appear, frame by frame.
    EXPECT_EQ(table.columns,
              (std::vector<std::string>{"RED/frame/frame_edge_timecode", "RED/frame/lens",
                                        "RED/frame/note", "RED/frame/gyro"}));
}

TEST(MetadataTable, CsvIsOneRfc4180TableAndTheClipsItemsAnother)
{
    std::ostringstream out;
    sampleTable().writeCsv(out);
    const CsvRecords expected = {
        {"frame", "camera_frame", "timecode", "RED/frame/frame_edge_timecode", "RED/frame/lens",
         "RED/frame/note", "RED/frame/gyro", "status", "error"},
        {"7", "6", "00:00:00:06", "00:00:00:06", kAwkward, "50mm \"Ultra\"", "", "ok", ""},
        {"8", "7", "00:00:00:07", "00:00:00:07", "", "", "0.5", "ok", ""},
        {"9", "8", "", "", "", "", "", "damaged", "RED: decode failed at frame 9, error code: 6"},
    };
    // Parsed records are compared, not raw text, so the test does not depend on which fields the
    // writer quotes. A label a frame lacks becomes an empty cell, as frame 8's lens does, which
    // keeps nine fields in every record.
    EXPECT_EQ(zanread_test::parseCsv(out.str()), expected);

    std::ostringstream clip;
    sampleTable().writeClipCsv(clip);
    const CsvRecords clipExpected = {
        {"name", "value"},
        {"File", "shots/a.r3d"},
        {"RED/camera_operator", kLatin1}, // bytes as they are
        {"RED/note", kAwkward},
        {"R3DSDK/Version", "8.4"},
    };
    EXPECT_EQ(zanread_test::parseCsv(clip.str()), clipExpected);
}

TEST(MetadataTable, JsonHasEveryColumnOnEveryRow)
{
    const nlohmann::ordered_json json = sampleTable().toJson();
    // By default dump throws on text that is not UTF-8, and kLatin1 is such text. The replace
    // handler writes U+FFFD for the bad byte and keeps the e after it.
    const auto reparsed = nlohmann::ordered_json::parse(
        json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    EXPECT_EQ(reparsed["clip"]["RED/camera_operator"], "Ren\xef\xbf\xbd"
                                                       "e"); // U+FFFD
    // Indexing a const JSON array past its end is undefined, so the test must stop here if a row
    // is missing.
    ASSERT_EQ(reparsed["frames"].size(), 3u);
    const auto& second = reparsed["frames"][1];
    EXPECT_EQ(second["frame"], 8);
    EXPECT_EQ(second["camera_frame"], 7);
    EXPECT_EQ(second["timecode"], "00:00:00:07");
    EXPECT_TRUE(second["error"].is_null());
    EXPECT_EQ(reparsed["frames"][2]["error"], "RED: decode failed at frame 9, error code: 6");
    EXPECT_EQ(second["identifier"], "8:shots/a.r3d");
    // JSON tells a missing label from an empty text: it is null here, where the CSV has an empty
    // cell.
    EXPECT_TRUE(second["RED/frame/lens"].is_null());
    EXPECT_EQ(second["RED/frame/gyro"], "0.5");
    // The key order survives because both the writer and this parser use ordered_json. The plain
    // json type sorts its keys, and RED/frame/gyro would come before frame.
    EXPECT_EQ(second.begin().key(), "frame");
}

} // namespace
