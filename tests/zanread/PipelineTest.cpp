// zanread in a pipeline: metadata texts of any bytes, timecode and rate in
// the files it writes, the per-frame metadata table, farm shards, and what
// an interrupted or failed export leaves behind.

#include "CsvRead.h"
#include "ImageReadBack.h"
#include "RunProgram.h"
#include "ZanreadProgram.h"

#include "FileLayout.h"

#include <r3dclip/ClipSpec.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace zanread_test;

// What invalid UTF-8 becomes in JSON: U+FFFD.
const std::string kLatin1OperatorInJson = "Ren\xef\xbf\xbd"
                                          "e";

std::string exrText(const Imf::Header& header, const char* name)
{
    const auto* attribute = header.findTypedAttribute<Imf::StringAttribute>(name);
    return attribute ? attribute->value() : std::string("(missing)");
}

std::string timecodeText(int hours, int minutes, int seconds, int frames)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", hours, minutes, seconds, frames);
    return text;
}

// SMPTE 12M's binary-coded decimal digits, flags masked off.
std::string timecodeText(std::uint32_t packed)
{
    const auto digits = [&](int shift, unsigned tensMask) {
        return static_cast<int>((packed >> (shift + 4) & tensMask) * 10 + (packed >> shift & 0xf));
    };
    return timecodeText(digits(24, 0x3), digits(16, 0x7), digits(8, 0x7), digits(0, 0x3));
}

// The names in directory that are not hidden, and the hidden ones apart.
std::vector<std::string> visibleFiles(const std::string& directory)
{
    std::vector<std::string> names;
    for (const std::string& name : listDirectory(directory)) {
        if (name.front() != '.') {
            names.push_back(name);
        }
    }
    return names;
}

// Which file a name stands for: a file written again under the same name
// is a new one.
ino_t fileInode(const std::string& path)
{
    struct stat status = {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

TEST_F(ZanreadProgram, MetadataTextsThatAreNotUtf8GiveValidJsonAndKeepTheirBytesElsewhere)
{
    // Each parse would throw on invalid UTF-8.
    const Json info = jsonOf(zanread({"info", metadataClip(), "--json"}));
    EXPECT_EQ(info["attributes"]["RED/user_camera_operator"], kLatin1OperatorInJson);
    const Json frame = jsonOf(zanread({"frame", metadataClip(), "2", "--json"}));
    EXPECT_EQ(frame["attributes"]["RED/user_camera_operator"], kLatin1OperatorInJson);
    const Json meta = jsonOf(zanread({"meta", metadataClip(), "--json"}));
    EXPECT_EQ(meta["clip"]["RED/user_camera_operator"], kLatin1OperatorInJson);

    const ProgramResult text = zanread({"info", metadataClip()});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("  RED/user_camera_operator = " + kLatin1Operator + "\n"),
              std::string::npos);

    const std::string out = freshDirectory("not-utf8");
    ASSERT_EQ(zanread({"frame", metadataClip(), "2", "--image", out + "/f.exr"}).exitCode, 0);
    Imf::InputFile file((out + "/f.exr").c_str());
    EXPECT_EQ(exrText(file.header(), "RED/user_camera_operator"), kLatin1Operator);
    EXPECT_EQ(exrText(file.header(), "RED/production_note"), kAwkwardNote);
}

// The timecode RED's items give each frame, in both files that hold one:
// the preferred kind of the two, drop-frame at 29.97, and at 60 fps the
// half-rate count whose second frame of each pair has the field phase.
TEST_F(ZanreadProgram, ExportedFilesCarryTheFramesTimecodeAndTheClipsRate)
{
    const auto made = [&](const std::string& name, float fps, const char* preference,
                          const char* edge, const char* absolute) {
        r3dclip::ClipSpec spec;
        spec.width = 128;
        spec.height = 72;
        spec.frames = 4;
        spec.fps = fps;
        spec.edgeTimecode = edge;
        spec.absoluteTimecode = absolute;
        spec.meta = {{"user_timecode_preference", preference}};
        const std::string path = directory() + "/" + name;
        r3dclip::writeClip(path, spec);
        return path;
    };
    const struct
    {
        std::string clip;
        Imf::Rational rate;
        float dpxRate;
        bool dropFrame;
        std::vector<const char*> timecodes; // of frames 1-4
    } clips[] = {
        {made("edge-2997.r3d", 29.97f, "0", "00:00:59;28", "14:00:00;00"),
         Imf::Rational(30000, 1001),
         29.97f,
         true,
         {"00:00:59;28", "00:00:59;29", "00:01:00;02", "00:01:00;03"}},
        {made("absolute-24.r3d", 24, "1", "10:00:00:00", "14:32:07:22"),
         Imf::Rational(24, 1),
         24,
         false,
         {"14:32:07:22", "14:32:07:23", "14:32:08:00", "14:32:08:01"}},
        {clip(),
         Imf::Rational(24000, 1001),
         23.976f,
         false, // the defaults
         {"01:00:00:00", "01:00:00:01", "01:00:00:02", "01:00:00:03"}},
        {made("edge-60.r3d", 60, "0", "01:00:00:29", "14:00:00:00"),
         Imf::Rational(60, 1),
         60,
         false,
         {"01:00:00:29", "01.00.00.29", "01:00:01:00", "01.00.01.00"}},
    };
    for (const auto& c : clips) {
        SCOPED_TRACE(c.clip);
        const std::string out = freshDirectory("timecode");
        const ProgramResult exported = zanread({"export", c.clip, out + "/f.#.exr"});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        EXPECT_EQ(exported.err.find("warning"), std::string::npos) << exported.err;
        ASSERT_EQ(zanread({"export", c.clip, out + "/f.#.dpx", "--set",
                           "VideoPixelType=PixelType_10Bit_DPX_MethodB"})
                      .exitCode,
                  0);
        for (int n = 1; n <= 4; ++n) {
            SCOPED_TRACE(n);
            const std::string expected = c.timecodes[n - 1];
            const bool second = expected[2] == '.';
            std::string digits = expected;
            digits[2] = digits[5] = digits[8] = ':';

            Imf::InputFile exr((out + "/f." + std::to_string(n) + ".exr").c_str());
            ASSERT_TRUE(Imf::hasTimeCode(exr.header()));
            const Imf::TimeCode& t = Imf::timeCode(exr.header());
            EXPECT_EQ(timecodeText(t.hours(), t.minutes(), t.seconds(), t.frame()), digits);
            EXPECT_EQ(t.dropFrame(), c.dropFrame);
            EXPECT_EQ(t.fieldPhase(), second);
            ASSERT_TRUE(Imf::hasFramesPerSecond(exr.header()));
            EXPECT_EQ(Imf::framesPerSecond(exr.header()), c.rate);

            const DpxFields dpx = readDpx(out + "/f." + std::to_string(n) + ".dpx").fields;
            EXPECT_EQ(timecodeText(dpx.timecode), digits);
            EXPECT_EQ((dpx.timecode >> 6 & 1) != 0, c.dropFrame);
            EXPECT_EQ(dpx.fieldNumber, c.dpxRate > 30 ? (second ? 2 : 1) : 0xff);
            EXPECT_EQ(floatFromBits(dpx.temporalFrameRate), c.dpxRate);
            EXPECT_EQ(dpx.sourceName, fs::path(c.clip).filename().string());
        }
    }

    // A clip without any timecode gets none, and one line says so.
    r3dclip::ClipSpec bare;
    bare.width = 128;
    bare.height = 72;
    bare.frames = 3;
    bare.omitMeta = {"frame_edge_timecode", "frame_absolute_timecode", "start_edge_timecode",
                     "start_absolute_timecode"};
    const std::string bareClip = directory() + "/no-timecode.r3d";
    r3dclip::writeClip(bareClip, bare);
    const std::string out = freshDirectory("no-timecode");
    const ProgramResult exported = zanread({"export", bareClip, out + "/f.#.exr"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const std::string warning = "zanread: warning: the clip has no timecode";
    ASSERT_NE(exported.err.find(warning), std::string::npos) << exported.err;
    EXPECT_EQ(exported.err.find(warning, exported.err.find(warning) + 1), std::string::npos);
    for (int n = 1; n <= 3; ++n) {
        Imf::InputFile exr((out + "/f." + std::to_string(n) + ".exr").c_str());
        EXPECT_FALSE(Imf::hasTimeCode(exr.header())) << n;
    }
}

TEST_F(ZanreadProgram, MetaTableHoldsWhatTheReaderLabelsEachFrameWith)
{
    // The clip's items, as a table of their own.
    const ProgramResult clipCsv = zanread({"meta", metadataClip(), "--clip"});
    ASSERT_EQ(clipCsv.exitCode, 0) << clipCsv.err;
    const CsvRecords clipRecords = parseCsv(clipCsv.out);
    ASSERT_FALSE(clipRecords.empty());
    EXPECT_EQ(clipRecords[0], (std::vector<std::string>{"name", "value"}));
    std::map<std::string, std::string> clipItems;
    for (auto record = clipRecords.begin() + 1; record != clipRecords.end(); ++record) {
        ASSERT_EQ(record->size(), 2u);
        clipItems[(*record)[0]] = (*record)[1];
    }
    EXPECT_EQ(clipItems["File"], metadataClip());
    EXPECT_EQ(clipItems["RED/user_camera_operator"], kLatin1Operator); // bytes as they are
    EXPECT_EQ(clipItems["RED/production_note"], kAwkwardNote);
    EXPECT_EQ(clipItems["R3DSDK/Version"], ROZ_R3DSDK_VERSION);
    for (const auto& item : clipItems) {
        EXPECT_EQ(item.first.rfind("RED/frame/", 0), std::string::npos) << item.first;
        EXPECT_EQ(item.first.rfind("RED/Decode/", 0), std::string::npos) << item.first;
    }
    EXPECT_EQ(jsonOf(zanread({"meta", metadataClip(), "--clip", "--json"})).size(),
              clipItems.size());

    // The frames: one table, a header and a record a frame.
    const ProgramResult csv = zanread({"meta", metadataClip(), "--csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const CsvRecords records = parseCsv(csv.out);
    ASSERT_EQ(records.size(), 5u);
    const std::vector<std::string>& header = records[0];
    ASSERT_GE(header.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 4),
              (std::vector<std::string>{"frame", "camera_frame", "timecode",
                                        "RED/frame/frame_edge_timecode"}));
    EXPECT_EQ(std::vector<std::string>(header.end() - 3, header.end()),
              (std::vector<std::string>{"RED/frame/lens_note", "status", "error"}));
    // Each row against the same frame decoded by zanread frame.
    for (int n = 1; n <= 4; ++n) {
        const std::vector<std::string>& row = records[n];
        ASSERT_EQ(row.size(), header.size());
        const Json frame = jsonOf(zanread({"frame", metadataClip(), std::to_string(n), "--json"}));
        EXPECT_EQ(row[0], std::to_string(n));
        EXPECT_EQ(row[1], std::to_string(n - 1)); // the SDK counts from 0
        // The frame's timecode of the kind the clip prefers (absolute), as
        // RED writes it: drop-frame at this clip's 29.97 fps.
        const std::string item = frame["attributes"]["RED/frame/frame_absolute_timecode"];
        EXPECT_EQ(item[8], ';');
        EXPECT_EQ(row[2], item);
        for (std::size_t c = 3; c + 2 < header.size(); ++c) {
            EXPECT_EQ(row[c], frame["attributes"][header[c]]) << header[c] << " of frame " << n;
        }
        EXPECT_EQ(row[row.size() - 2], "ok");
        EXPECT_EQ(row.back(), "");
    }

    const Json json = jsonOf(zanread({"meta", metadataClip(), "--json", "--frames", "2-3"}));
    EXPECT_EQ(json["clip"]["RED/production_note"], kAwkwardNote);
    EXPECT_EQ(json["clip"].size(), clipItems.size());
    ASSERT_EQ(json["frames"].size(), 2u);
    const Json& second = json["frames"][0];
    EXPECT_EQ(second["frame"], 2);
    EXPECT_EQ(second["camera_frame"], 1);
    EXPECT_EQ(second["RED/frame/lens_note"], kAwkwardNote);
    EXPECT_EQ(second["timecode"], records[2][2]);
    EXPECT_TRUE(second["error"].is_null());

    const ProgramResult text = zanread({"meta", metadataClip(), "--frames", "4"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("frame 4:\n  camera_frame = 3\n  timecode = " + records[4][2] +
                            "\n  identifier = 4:" + metadataClip() + "\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("frame 3:"), std::string::npos);
}

// Whatever -j is, every frame that decodes is done, every one that does not
// is named, in frame order, and the command fails.
TEST_F(ZanreadProgram, DamagedFramesGiveTheSameResultOnEveryRun)
{
    struct Run
    {
        ProgramResult export_, meta, sheet;
        std::vector<std::string> files;
        std::string sheetPath;
    };
    const auto run = [&](const std::string& jobs) {
        const std::string out = freshDirectory("damaged-" + jobs);
        Run r;
        r.export_ = zanread({"export", twiceDamagedClip(), out + "/f.#.dpx", "-j", jobs});
        r.meta = zanread({"meta", twiceDamagedClip(), "--csv", "-j", jobs});
        r.sheet = zanread({"sheet", twiceDamagedClip(), out + "/s.png", "--tile-width", "32",
                           "--count", "16", "-j", jobs});
        r.files = listDirectory(out);
        r.sheetPath = out + "/s.png";
        return r;
    };
    const Run one = run("1");
    const Run eight = run("8");
    const std::string failed = "RED: decode failed at frame 4, error code: 6\n"
                               "zanread: error code: 6 (DSDecodeFailed: the frame is damaged)\n"
                               "RED: decode failed at frame 13, error code: 6\n"
                               "zanread: error code: 6 (DSDecodeFailed: the frame is damaged)\n"
                               "zanread: 2 of 16 frames failed: 4, 13\n";
    for (const Run* r : {&one, &eight}) {
        EXPECT_EQ(r->export_.exitCode, 1);
        const std::string& err = r->export_.err;
        EXPECT_EQ(err.rfind("14 frames written to ", 0), 0u) << err;
        EXPECT_EQ(err.substr(err.find('\n') + 1), failed);
        EXPECT_EQ(r->meta.exitCode, 1);
        EXPECT_EQ(r->meta.err, failed);
        EXPECT_EQ(r->sheet.exitCode, 1);
        EXPECT_EQ(r->sheet.err, failed);
        EXPECT_EQ(r->files.size(), 15u); // 14 frames and the sheet
        EXPECT_EQ(std::count(r->files.begin(), r->files.end(), "f.4.dpx"), 0);
        EXPECT_EQ(std::count(r->files.begin(), r->files.end(), "f.13.dpx"), 0);
    }
    EXPECT_EQ(one.files, eight.files);
    EXPECT_EQ(one.meta.out, eight.meta.out);
    // Failures are told in the clip's order, whatever the list's.
    const ProgramResult reversed =
        zanread({"export", twiceDamagedClip(), freshDirectory("damaged-reversed") + "/f.#.dpx",
                 "--frames", "13,4", "-j", "1"});
    EXPECT_EQ(reversed.exitCode, 1);
    EXPECT_EQ(reversed.err.substr(reversed.err.find('\n') + 1),
              failed.substr(0, failed.rfind("2 of 16")) + "2 of 2 frames failed: 4, 13\n");
    // A row for every frame, the damaged ones with their reason.
    const CsvRecords rows = parseCsv(one.meta.out);
    ASSERT_EQ(rows.size(), 17u);
    EXPECT_EQ(rows[4][0], "4");
    EXPECT_EQ(rows[4].back(), "RED: decode failed at frame 4, error code: 6");
    // Its items are those its file keeps: its own edge timecode, which is
    // the timecode counted to its place.
    ASSERT_EQ(rows[0][3], "RED/frame/frame_edge_timecode");
    EXPECT_EQ(rows[4][3], rows[4][2]);
    EXPECT_EQ(rows[4][2], "01:00:00:03");
    EXPECT_EQ(rows[5].back(), "");
    // The sheet marks the damaged frame's tile: dark red, not the picture.
    const ReadImage sheet = readPng(one.sheetPath);
    const auto at = [&](int x, int y, int c) {
        return sheet.samples[(y * sheet.width + x) * 3 + c];
    };
    const int x = 8 + 3 * (32 + 8) + 16, y = 8 + 13 + 4; // in the fourth tile, off its cross
    EXPECT_GT(at(x, y, 0), 3 * at(x, y, 1));
    EXPECT_LT(at(x + 40, y, 0), 3 * at(x + 40, y, 1) + 20); // the fifth is a picture

    // --fail-fast stops at the first failure.
    const std::string fast = freshDirectory("fail-fast");
    const ProgramResult stopped =
        zanread({"export", twiceDamagedClip(), fast + "/f.#.dpx", "-j", "1", "--fail-fast"});
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_NE(stopped.err.find("RED: decode failed at frame 4, error code: 6\n"),
              std::string::npos);
    EXPECT_EQ(stopped.err.find("frame 13"), std::string::npos) << stopped.err;
    EXPECT_LE(listDirectory(fast).size(), 3u);
}

// Standard output holds the command's report alone, whatever the plug-in
// printed as it started: CSV stays CSV, JSON one document.
TEST_F(ZanreadProgram, StandardOutputIsOnlyTheCommandsOutput)
{
    const Environment badArgs = {{"DOZUDI3Z_ARGS", "--bogus"}};
    const std::string startup = "ERROR: DOZUDI3Z_ARGS: unrecognised option '--bogus'\n"
                                "ERROR: DOZUDI3Z_ARGS = \"--bogus\"\n";
    const ProgramResult csv = zanread({"meta", clip(), "--csv", "--frames", "1-2"}, badArgs);
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.out.rfind("frame,camera_frame,timecode,", 0), 0u) << csv.out;
    EXPECT_EQ(parseCsv(csv.out).size(), 3u);
    EXPECT_EQ(csv.err, startup);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"frame", clip(), "2", "--json"},
          std::vector<std::string>{"info", clip(), "--json"},
          std::vector<std::string>{"meta", clip(), "--json"}}) {
        const ProgramResult json = zanread(command, badArgs);
        ASSERT_EQ(json.exitCode, 0) << json.err;
        EXPECT_TRUE(Json::accept(json.out)) << json.out; // all of it, not its last line
        EXPECT_EQ(json.err, startup);
    }
}

TEST_F(ZanreadProgram, EachFrameCarriesOnlyItsOwnItems)
{
    // The same clip with frame 3's items damaged: it decodes, without items.
    const std::string damaged = directory() + "/items-damaged.r3d";
    std::vector<unsigned char> bytes = readBytes(clip());
    std::uint64_t table = 0;
    std::memcpy(&table, bytes.data() + r3dformat::layout::kFrameItemsOffsetAt, sizeof table);
    // The entry's item count (its last four bytes) says one item more than it holds.
    unsigned char* count = bytes.data() + table + 2 * r3dformat::layout::kFrameItemEntryBytes + 12;
    std::uint32_t items = 0;
    std::memcpy(&items, count, sizeof items);
    ++items;
    std::memcpy(count, &items, sizeof items);
    std::ofstream(damaged, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    // One reader decodes frames 2, 3 and 4 in turn: nothing of frame 2 may
    // stay on frame 3.
    const ProgramResult csv = zanread({"meta", damaged, "--csv", "--frames", "2-4", "-j", "1"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const CsvRecords records = parseCsv(csv.out);
    ASSERT_GE(records.size(), 3u);
    const std::vector<std::string>& frame3 = records[records.size() - 2];
    ASSERT_EQ(frame3[0], "3");
    // Its timecode is the clip's start moved on by its place in the clip.
    EXPECT_EQ(frame3[2], "01:00:00:02");
    // It decoded, but its items could not be read: none is shown.
    for (std::size_t c = 3; c + 2 < frame3.size(); ++c) {
        EXPECT_EQ(frame3[c], "") << c;
    }
    EXPECT_EQ(frame3[frame3.size() - 2], "ok");
    EXPECT_EQ(records.back()[2], "01:00:00:03"); // the timecode column

    const std::string out = freshDirectory("items-damaged");
    ASSERT_EQ(zanread({"export", damaged, out + "/f.#.exr", "--frames", "2-4", "-j", "1"}).exitCode,
              0);
    // Without its own timecodes the frame's is the clip's start moved on
    // by the frame's index, as RED's SDK counts it.
    Imf::InputFile third((out + "/f.3.exr").c_str());
    EXPECT_EQ(exrText(third.header(), "RED/frame/frame_absolute_timecode"), "(missing)");
    ASSERT_TRUE(Imf::hasTimeCode(third.header()));
    const Imf::TimeCode& counted = Imf::timeCode(third.header());
    EXPECT_EQ(timecodeText(counted.hours(), counted.minutes(), counted.seconds(), counted.frame()),
              "01:00:00:02");
    Imf::InputFile fourth((out + "/f.4.exr").c_str());
    EXPECT_EQ(exrText(fourth.header(), "RED/frame/frame_absolute_timecode"), "01:00:00:03");
}

TEST_F(ZanreadProgram, ShardsTogetherExportEveryFrameOnce)
{
    const std::string out = freshDirectory("shards");
    std::vector<std::string> written;
    for (int index = 0; index < 3; ++index) {
        const std::string shard = std::to_string(index) + "/3";
        const std::string part = out + "/" + std::to_string(index);
        const ProgramResult result = zanread(
            {"export", clip(), part + "/f.####.png", "--frames", "2-6", "--shard", shard,
             "--start-number", "1001", "--set", "VideoPixelType=PixelType_16Bit_RGB_Interleaved"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        for (const std::string& name : listDirectory(part)) {
            written.push_back(name);
        }
    }
    // Frames 2-6 in three slices: 2, 3-4, 5-6, numbered from 1001 at frame 2
    // in every slice.
    EXPECT_EQ(written, (std::vector<std::string>{"f.1001.png", "f.1002.png", "f.1003.png",
                                                 "f.1004.png", "f.1005.png"}));

    // More slices than frames: some slices are empty, and that is no error.
    const ProgramResult empty =
        zanread({"export", clip(), out + "/e/f.#.exr", "--frames", "2-6", "--shard", "0/8"});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_NE(empty.err.find("0 frames written"), std::string::npos) << empty.err;
    EXPECT_FALSE(fs::exists(out + "/e") && !listDirectory(out + "/e").empty());
}

TEST_F(ZanreadProgram, SkipExistingLeavesWholeFilesAloneAndWritesTheRest)
{
    const std::vector<std::string> options = {"--frames", "2-6", "--set",
                                              "VideoPixelType=PixelType_16Bit_RGB_Interleaved"};
    const auto exportTo = [&](const std::string& out, std::vector<std::string> extra) {
        std::vector<std::string> command = {"export", clip(), out + "/f.####.png"};
        command.insert(command.end(), options.begin(), options.end());
        command.insert(command.end(), extra.begin(), extra.end());
        return zanread(command);
    };
    const std::string whole = freshDirectory("skip-whole");
    ASSERT_EQ(exportTo(whole, {}).exitCode, 0);

    // A re-run after the first slice was written, with an empty file where
    // another frame goes: an empty file is no finished frame.
    const std::string out = freshDirectory("skip");
    ASSERT_EQ(exportTo(out, {"--shard", "0/2"}).exitCode, 0); // frames 2-3
    std::ofstream(out + "/f.0005.png").close();
    const auto inode = [&](const char* name) { return fileInode(out + "/" + name); };
    const auto before = std::make_pair(inode("f.0002.png"), inode("f.0003.png"));

    const ProgramResult rerun = exportTo(out, {"--skip-existing"});
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_EQ(rerun.err.rfind("3 frames written, 2 already present, to " + out + "/f.####.png", 0),
              0u)
        << rerun.err;
    EXPECT_EQ(std::make_pair(inode("f.0002.png"), inode("f.0003.png")), before)
        << "a file already present was written again";
    const std::vector<std::string> names = listDirectory(whole);
    ASSERT_EQ(listDirectory(out), names);
    for (const std::string& name : names) {
        EXPECT_EQ(readBytes(out + "/" + name), readBytes(whole + "/" + name)) << name;
    }

    const ProgramResult again = exportTo(out, {"--skip-existing"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.err.rfind("0 frames written, 5 already present, to ", 0), 0u) << again.err;

    // What is present goes by the files' numbers: frames 2-6 from 3 are
    // files 3-7, of which only 7 is missing.
    const ProgramResult renumbered = exportTo(out, {"--skip-existing", "--start-number", "3"});
    EXPECT_EQ(renumbered.exitCode, 0);
    EXPECT_EQ(renumbered.err.rfind("1 frame written, 4 already present, to ", 0), 0u)
        << renumbered.err;
    EXPECT_TRUE(fs::exists(out + "/f.0007.png"));
}

TEST_F(ZanreadProgram, InterruptedExportLeavesOnlyWholeFilesAndExits130)
{
    const std::string out = freshDirectory("interrupted");
    StartedProgram run(program(),
                       zanreadArguments({"export", longClip(), out + "/shot.####.exr", "-j", "1",
                                         "--set", "VideoDecodeMode=DECODE_FULL_RES_PREMIUM"}),
                       zanreadEnvironment());
    // Interrupt once the first frame is written, with the rest to come.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (visibleFiles(out).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    run.signal(SIGINT);
    const ProgramResult result = run.wait();

    EXPECT_TRUE(result.exited) << "killed by the signal instead of stopping";
    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_NE(result.err.find("zanread: interrupted\n"), std::string::npos) << result.err;
    const std::vector<std::string> names = listDirectory(out);
    EXPECT_EQ(names, visibleFiles(out)) << "a temporary file was left behind";
    EXPECT_GE(names.size(), 1u);
    EXPECT_LT(names.size(), static_cast<std::size_t>(kLongClipFrames));
    const auto isFrameFile = [](const std::string& name) {
        return name.size() == 13 && name.rfind("shot.", 0) == 0 &&
               name.find_first_not_of("0123456789", 5) == 9 && name.compare(9, 4, ".exr") == 0;
    };
    for (const std::string& name : names) {
        ASSERT_TRUE(isFrameFile(name)) << name;
        // Whole: every row reads back.
        Imf::InputFile file((out + "/" + name).c_str());
        const Imath::Box2i window = file.header().dataWindow();
        const int width = window.max.x + 1;
        std::vector<Imath::half> pixels(static_cast<std::size_t>(width) * (window.max.y + 1));
        Imf::FrameBuffer slices;
        slices.insert("G", Imf::Slice(Imf::HALF, reinterpret_cast<char*>(pixels.data()),
                                      sizeof(Imath::half), sizeof(Imath::half) * width));
        file.setFrameBuffer(slices);
        EXPECT_NO_THROW(file.readPixels(window.min.y, window.max.y)) << name;
    }
}

TEST_F(ZanreadProgram, FailedWritesLeaveNoFileBehind)
{
    // A file system that takes no more than so many bytes a file, as a full
    // disk: at once, and only for the last bytes of the file (which OpenEXR
    // writes from buffers it flushes on closing, where it cannot report a
    // failure).
    const struct
    {
        const char* extension;
        const char* pixelType;
    } formats[] = {
        {"exr", "PixelType_HalfFloat_RGB_Interleaved"}, {"dpx", "PixelType_10Bit_DPX_MethodB"},
        {"tif", "PixelType_16Bit_RGB_Planar"},          {"png", "PixelType_8Bit_BGRA_Interleaved"},
        {"jpg", "PixelType_8Bit_BGR_Interleaved"},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.extension);
        const std::vector<std::string> settings = {
            "--frames", "2", "--set", std::string("VideoPixelType=") + format.pixelType};
        const auto exportTo = [&](const std::string& out, const ProgramLimits& limits) {
            std::vector<std::string> command = {"export", clip(), out + "/f.#." + format.extension};
            command.insert(command.end(), settings.begin(), settings.end());
            return zanread(command, {}, limits);
        };
        const std::string whole = freshDirectory(std::string("whole-") + format.extension);
        ASSERT_EQ(exportTo(whole, {}).exitCode, 0);
        const std::size_t size = readBytes(whole + "/f.2." + format.extension).size();
        ASSERT_GT(size, 1024u);

        for (const std::size_t limit : {std::size_t(1024), size - 16}) {
            const std::string out = freshDirectory(std::string("full-disk-") + format.extension);
            ProgramLimits fullDisk;
            fullDisk.fileSize = limit;
            const ProgramResult result = exportTo(out, fullDisk);
            EXPECT_EQ(result.exitCode, 1) << "at " << limit << " of " << size << " bytes";
            // The reason is the system's, as for any file that cannot be
            // written, not the format library's words for it.
            EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "cannot write " + out + "/f.2." +
                                                                       format.extension + ": " +
                                                                       std::strerror(EFBIG))
                << "at " << limit << " of " << size << " bytes";
            EXPECT_EQ(listDirectory(out), std::vector<std::string>{})
                << "at " << limit << " of " << size << " bytes";
        }
    }
}

} // namespace
