// Loading clips and reading what they carry: statuses for files that are
// not good clips, clip and frame metadata, frames out of range and frames
// whose coded data is damaged.
#include "SdkTestSupport.h"

#include <gtest/gtest.h>

#include <ProcessReads.h>
#include <r3dclip/ClipSpec.h>
#include <r3dformat/Clip.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace R3DSDK;
using namespace sdktest;

namespace {

void copyPrefix(const std::string& from, const std::string& to, std::size_t bytes)
{
    std::ifstream in(from, std::ios::binary);
    std::string data(bytes, '\0');
    in.read(data.data(), std::streamsize(bytes));
    writeText(to, data.substr(0, std::size_t(in.gcount())));
}

TEST(ClipLoading, FilesThatAreNotGoodClipsGiveTheirStatus)
{
    fixtureClip(Fixture::Chart); // starts the SDK
    const std::string good = fixturePath(Fixture::Chart);
    const auto size = std::filesystem::file_size(good);
    copyPrefix(good, scratchFile("header-only.r3d"), 100);
    copyPrefix(good, scratchFile("half.r3d"), size / 2);
    copyPrefix(good, scratchFile("one-short.r3d"), size - 1);
    writeText(scratchFile("text.r3d"), "this is a text file, not a clip\n");
    writeText(scratchFile("empty.r3d"), "");
    std::filesystem::create_directory(scratchFile("folder.r3d"));
    r3dclip::ClipSpec noFrames = fixtureSpec(Fixture::Chart);
    noFrames.frames = 0;
    r3dclip::writeClip(scratchFile("no-frames.r3d"), noFrames);
    // A clip of the container's first version, whose bands were coded
    // another way: the version field (offset 8) set back to 1.
    std::filesystem::copy_file(good, scratchFile("version-1.r3d"),
                               std::filesystem::copy_options::overwrite_existing);
    {
        std::fstream f(scratchFile("version-1.r3d"),
                       std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(8);
        f.write("\x01\x00\x00\x00", 4);
    }

    // RED's statuses and their numbers: a damaged clip or one of another
    // container version is, to RED's SDK, not an R3D file.
    const struct
    {
        std::string path;
        LoadStatus expected;
        int number;
    } cases[] = {
        {scratchFile("missing.r3d"), LSPathNotFound, 1},
        {"", LSPathNotFound, 1},
        {scratchFile("folder.r3d"), LSFailedToOpenFile, 2},
        {scratchFile("text.r3d"), LSNotAnR3DFile, 3},
        {scratchFile("empty.r3d"), LSNotAnR3DFile, 3},
        {scratchFile("header-only.r3d"), LSNotAnR3DFile, 3},
        {scratchFile("half.r3d"), LSNotAnR3DFile, 3},
        {scratchFile("one-short.r3d"), LSNotAnR3DFile, 3},
        {scratchFile("version-1.r3d"), LSNotAnR3DFile, 3},
        {scratchFile("no-frames.r3d"), LSClipIsEmpty, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Clip clip(c.path.c_str());
        EXPECT_EQ(clip.Status(), c.expected);
        EXPECT_EQ(int(clip.Status()), c.number);
        EXPECT_EQ(clip.Width(), 0u);
        EXPECT_EQ(clip.MetadataCount(), 0u);
        Buffer buffer(4096);
        VideoDecodeJob job;
        job.OutputBuffer = buffer.data();
        job.OutputBufferSize = buffer.size();
        EXPECT_EQ(clip.DecodeVideoFrame(0, job), DSNoClipOpen);
        Metadata items;
        EXPECT_EQ(clip.GetFrameMetadata(items, 0), DSNoClipOpen);
    }
    EXPECT_EQ(Clip().Status(), LSNoClipOpen);

    // A failed load leaves nothing behind; the same object loads a good clip.
    Clip clip(scratchFile("half.r3d").c_str());
    EXPECT_EQ(clip.LoadFrom(good.c_str()), LSClipLoaded);
    EXPECT_EQ(clip.Width(), 256u);
    EXPECT_EQ(clip.LoadFrom(scratchFile("text.r3d").c_str()), LSNotAnR3DFile);
    EXPECT_EQ(clip.Width(), 0u);
}

TEST(ClipLoading, DescribesTheClip)
{
    const Clip& clip = fixtureClip(Fixture::OddChart);
    const r3dclip::ClipSpec& spec = fixtureSpec(Fixture::OddChart);
    EXPECT_EQ(clip.Status(), LSClipLoaded);
    EXPECT_EQ(clip.Width(), std::size_t(spec.width));
    EXPECT_EQ(clip.Height(), std::size_t(spec.height));
    EXPECT_EQ(clip.VideoFrameCount(), std::size_t(spec.frames));
    EXPECT_EQ(clip.VideoTrackCount(), 1u);
    EXPECT_FLOAT_EQ(clip.VideoAudioFramerate(), spec.fps);
}

TEST(ClipMetadata, ClipItemsAreListedAndFoundByKey)
{
    const Clip& clip = fixtureClip(Fixture::FrameItems);
    ASSERT_GE(clip.MetadataCount(), 30u);
    bool sawSensor = false;
    for (std::size_t i = 0; i < clip.MetadataCount(); ++i) {
        EXPECT_FALSE(clip.MetadataItemKey(i).empty());
        if (clip.MetadataItemKey(i) == RMD_SENSOR_NAME) {
            sawSensor = true;
            EXPECT_EQ(clip.MetadataItemAsString(i), "MONSTRO 8K VV");
            EXPECT_EQ(clip.MetadataItemType(i), MetadataTypeString);
        }
    }
    EXPECT_TRUE(sawSensor);

    EXPECT_EQ(clip.MetadataItemAsString(RMD_SENSOR_NAME), "MONSTRO 8K VV");
    EXPECT_EQ(clip.MetadataItemAsString(RMD_REEL_ID), "B042"); // overridden by the writer
    EXPECT_TRUE(clip.MetadataExists(RMD_HDR_MODE));

    // Any item as any type, RED's conversions; keys in any case.
    const struct
    {
        const char* key;
        MetadataType type;
        const char* text;
        unsigned int asInt;
        float asFloat;
    } conversions[] = {
        {RMD_ISO, MetadataTypeInt, "800", 800u, 800.0f},
        {"ISO", MetadataTypeInt, "800", 800u, 800.0f},
        {"Hdr_Mode", MetadataTypeInt, "0", 0u, 0.0f},
        {RMD_FRAMERATE, MetadataTypeFloat, "23.976", 24u, 23.976f}, // a float as an int rounds
        {RMD_WHITE_BALANCE_TINT, MetadataTypeFloat, "-2.5", 4294967293u, -2.5f}, // -3, unsigned
        {RMD_WHITE_BALANCE_KELVIN, MetadataTypeFloat, "5600", 5600u, 5600.0f},   // no padding
        {RMD_REEL_ID, MetadataTypeString, "B042", 4u, 4.0f}, // a string as a number: its length
        {"SENSOR_name", MetadataTypeString, "MONSTRO 8K VV", 13u, 13.0f},
    };
    for (const auto& c : conversions) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(clip.MetadataExists(c.key));
        EXPECT_EQ(clip.MetadataItemType(c.key), c.type);
        EXPECT_EQ(clip.MetadataItemAsString(c.key), c.text);
        EXPECT_EQ(clip.MetadataItemAsInt(c.key), c.asInt);
        EXPECT_FLOAT_EQ(clip.MetadataItemAsFloat(c.key), c.asFloat);
    }

    // Keys and indices the clip lacks; a null key is one.
    for (const char* missing : {"no_such_item", "", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(clip.MetadataExists(missing));
        EXPECT_EQ(clip.MetadataItemType(missing), MetadataTypeInvalid);
        EXPECT_EQ(clip.MetadataItemAsString(missing), "");
        EXPECT_EQ(clip.MetadataItemAsInt(missing), 0u);
        EXPECT_EQ(clip.MetadataItemAsFloat(missing), 0.0f);
    }
    EXPECT_EQ(clip.MetadataItemKey(clip.MetadataCount()), "");
    EXPECT_EQ(clip.MetadataItemAsString(clip.MetadataCount()), "");
}

// A set of items answers by key as a clip does: each item of a frame found
// under its key in capitals, with the answers it gives by index.
TEST(ClipMetadata, AFramesItemsAreFoundByKey)
{
    const Clip& clip = fixtureClip(Fixture::FrameItems);
    Metadata set;
    ASSERT_EQ(clip.GetFrameMetadata(set, 1), DSDecodeOK);
    ASSERT_GT(set.MetadataCount(), 2u);
    for (std::size_t i = 0; i < set.MetadataCount(); ++i) {
        std::string key = set.MetadataItemKey(i);
        SCOPED_TRACE(key);
        for (char& c : key)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(set.MetadataExists(key.c_str()));
        EXPECT_EQ(set.MetadataItemType(key.c_str()), set.MetadataItemType(i));
        EXPECT_EQ(set.MetadataItemAsString(key.c_str()), set.MetadataItemAsString(i));
        EXPECT_EQ(set.MetadataItemAsInt(key.c_str()), set.MetadataItemAsInt(i));
        EXPECT_EQ(set.MetadataItemAsFloat(key.c_str()), set.MetadataItemAsFloat(i));
    }
    EXPECT_EQ(set.MetadataItemAsString(RMD_FRAME_EDGE_TIMECODE), "01:00:00:01");
    EXPECT_EQ(set.MetadataItemType("slate"), MetadataTypeString);
    EXPECT_FALSE(set.MetadataExists(RMD_START_EDGE_TIMECODE)); // a clip item only
    EXPECT_FALSE(set.MetadataExists(nullptr));
    EXPECT_EQ(set.MetadataItemType(static_cast<const char*>(nullptr)), MetadataTypeInvalid);
    EXPECT_EQ(set.MetadataItemAsInt("no_such_item"), 0u);
}

// Above 30 fps RED's cameras count two frames a label, Nikon's every frame;
// the SDK reads Nikon's N-RAW files from 9.0 on.
TEST(ClipMetadata, NikonTimecodeRunsAtThePlaybackRate)
{
    const struct
    {
        const char* file;
        std::vector<std::string> labels;
    } cases[] = {
        {"sixty.r3d", {"01:00:00:00", "01.00.00.00", "01:00:00:01"}},
        {"sixty.nev", {"01:00:00:00", "01:00:00:01", "01:00:00:02"}},
    };
    startSdk();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        r3dclip::ClipSpec spec = fixtureSpec(Fixture::Tiny);
        spec.frames = int(c.labels.size());
        spec.fps = 60;
        spec.colorVersion = 3; // Nikon's files are IPP2
        const std::string path = scratchFile(c.file);
        r3dclip::writeClip(path, spec);
        const Clip clip(path.c_str());
        if (ROZ_STANDIN_SDK_API_84 && std::string(c.file).find(".nev") != std::string::npos) {
            EXPECT_EQ(clip.Status(), LSNotAnR3DFile);
            continue;
        }
        ASSERT_EQ(clip.Status(), LSClipLoaded);
        for (std::size_t frame = 0; frame < c.labels.size(); ++frame) {
            Metadata set;
            ASSERT_EQ(clip.GetFrameMetadata(set, frame), DSDecodeOK);
            EXPECT_EQ(set.MetadataItemAsString(RMD_FRAME_EDGE_TIMECODE), c.labels[frame]) << frame;
        }
    }
}

TEST(ClipMetadata, FrameItemsBelongToTheirFrame)
{
    const Clip& clip = fixtureClip(Fixture::FrameItems);
    const std::size_t last = clip.VideoFrameCount() - 1;
    auto itemsOf = [&](std::size_t frame) {
        Metadata set;
        EXPECT_EQ(clip.GetFrameMetadata(set, frame), DSDecodeOK);
        std::map<std::string, std::string> items;
        for (std::size_t i = 0; i < set.MetadataCount(); ++i)
            items[set.MetadataItemKey(i)] = set.MetadataItemAsString(i);
        return items;
    };
    const auto first = itemsOf(0), second = itemsOf(1), end = itemsOf(last);
    EXPECT_EQ(first.at("slate"), "take 7");
    EXPECT_EQ(end.at("slate"), "take 7");
    EXPECT_EQ(first.at(RMD_FRAME_EDGE_TIMECODE), "01:00:00:00");
    EXPECT_EQ(second.at(RMD_FRAME_ABSOLUTE_TIMECODE), "01:00:00:01");
    EXPECT_EQ(end.count(RMD_START_EDGE_TIMECODE), 0u); // a clip item only

    // Past the last frame: a status, and the set is left empty.
    Metadata set;
    ASSERT_EQ(clip.GetFrameMetadata(set, 0), DSDecodeOK);
    ASSERT_GT(set.MetadataCount(), 0u);
    EXPECT_EQ(clip.GetFrameMetadata(set, last + 1), DSRequestOutOfRange);
    EXPECT_EQ(set.MetadataCount(), 0u);
    EXPECT_EQ(set.MetadataItemKey(0), "");
}

// Every item with its type and each of its three readings.
std::vector<std::string> describe(const Metadata& set)
{
    std::vector<std::string> items;
    for (std::size_t i = 0; i < set.MetadataCount(); ++i)
        items.push_back(set.MetadataItemKey(i) + " " + std::to_string(set.MetadataItemType(i)) +
                        " " + set.MetadataItemAsString(i) + " " +
                        std::to_string(set.MetadataItemAsInt(i)) + " " +
                        std::to_string(set.MetadataItemAsFloat(i)));
    return items;
}

// The decode hands out the frame's items from its own read of the frame,
// the items GetFrameMetadata gives, which reads the whole frame again as
// RED's SDK does.
TEST(ClipMetadata, ADecodeDeliversTheFramesItemsFromItsOneRead)
{
    for (Fixture fixture : {Fixture::FrameItems, Fixture::Chart, Fixture::Hdrx}) {
        const Clip& clip = fixtureClip(fixture);
        std::unique_ptr<r3dformat::ClipFile> file;
        ASSERT_EQ(r3dformat::ClipFile::open(fixturePath(fixture), file), r3dformat::OpenStatus::Ok);
        for (std::size_t frame = 0; frame < clip.VideoFrameCount(); ++frame) {
            for (int track : {-1, 0}) {
                SCOPED_TRACE(fixturePath(fixture) + " frame " + std::to_string(frame) + " track " +
                             std::to_string(track));
                const std::uint64_t stored = file->storedFrameBytes(frame);
                Metadata fromDecode, fromRead;
                DecodeRequest request;
                // Full resolution reads every level of every band.
                request.mode = DECODE_FULL_RES_PREMIUM;
                request.frame = frame;
                request.track = track;
                request.frameMetadata = &fromDecode;

                const std::int64_t before = roztest::bytesReadSoFar();
                ASSERT_EQ(decode(clip, request).status, DSDecodeOK);
                const std::int64_t decodeRead = roztest::bytesReadSoFar() - before;
                ASSERT_EQ(clip.GetFrameMetadata(fromRead, frame), DSDecodeOK);
                const std::int64_t metadataRead = roztest::bytesReadSoFar() - before - decodeRead;

                EXPECT_GT(fromDecode.MetadataCount(), 2u);
                EXPECT_EQ(describe(fromDecode), describe(fromRead));
                // Beyond the frame itself: its index entries, and reading
                // /proc/self/io.
                const auto slack = std::int64_t(4096);
                // Without HDR settings an HDRx clip decodes one track, and
                // reads that one alone.
                if (fixture != Fixture::Hdrx) {
                    EXPECT_GE(decodeRead, std::int64_t(stored));
                }
                EXPECT_LE(decodeRead, std::int64_t(stored) + slack);
                EXPECT_GE(metadataRead, std::int64_t(stored));
                EXPECT_LE(metadataRead, std::int64_t(stored) + slack);
            }
        }
    }
}

TEST(ClipMetadata, AFailedDecodeDeliversNoItems)
{
    const Clip& clip = fixtureClip(Fixture::Damaged);
    Metadata set;
    DecodeRequest request;
    request.frameMetadata = &set;
    ASSERT_EQ(decode(clip, request).status, DSDecodeOK);
    ASSERT_GT(set.MetadataCount(), 0u);
    for (std::size_t frame : {std::size_t(1), clip.VideoFrameCount()}) {
        request.frame = frame;
        EXPECT_NE(decode(clip, request).status, DSDecodeOK);
        EXPECT_EQ(set.MetadataCount(), 0u) << frame;
        EXPECT_EQ(set.MetadataItemKey(0), "");
    }
}

TEST(ClipFrames, FramesOutOfRangeDamagedAndUnreadableFramesAreRefused)
{
    const Clip& clip = fixtureClip(Fixture::Damaged);
    ASSERT_EQ(clip.VideoFrameCount(), 3u);
    for (VideoDecodeMode mode : kModes) {
        SCOPED_TRACE(fourCc(mode));
        DecodeRequest request;
        request.mode = mode;
        request.frame = 0;
        EXPECT_EQ(decode(clip, request).status, DSDecodeOK);
        request.frame = 1;
        EXPECT_EQ(decode(clip, request).status, DSDecodeFailed);
        request.track = 0;
        EXPECT_EQ(decode(clip, request).status, DSDecodeFailed);
        request.track = -1;
        request.frame = 2;
        EXPECT_EQ(decode(clip, request).status, DSDecodeOK);
        request.frame = 3;
        EXPECT_EQ(decode(clip, request).status, DSRequestOutOfRange);
        request.frame = std::size_t(-1);
        EXPECT_EQ(decode(clip, request).status, DSRequestOutOfRange);
    }
    // The damaged frame's items are still there.
    Metadata set;
    EXPECT_EQ(clip.GetFrameMetadata(set, 1), DSDecodeOK);

    // A file cut short after it was loaded can no longer be read.
    const std::string shrinking = scratchFile("shrinking.r3d");
    std::filesystem::copy_file(fixturePath(Fixture::Damaged), shrinking,
                               std::filesystem::copy_options::overwrite_existing);
    Clip cut(shrinking.c_str());
    ASSERT_EQ(cut.Status(), LSClipLoaded);
    std::filesystem::resize_file(shrinking, 1024);
    DecodeRequest request;
    EXPECT_EQ(decode(cut, request).status, DSCannotReadFromFile);
    EXPECT_EQ(int(DSCannotReadFromFile), 10);
    EXPECT_EQ(cut.GetFrameMetadata(set, 0), DSCannotReadFromFile);
}

// The last stored byte of one band: inside its finest level, which only a
// full-resolution decode reads.
void flipLastByteOfBand(const std::string& path, std::size_t track, std::size_t frame)
{
    std::unique_ptr<r3dformat::ClipFile> file;
    ASSERT_EQ(r3dformat::ClipFile::open(path, file), r3dformat::OpenStatus::Ok);
    r3dformat::ClipFile::BandInfo band{};
    ASSERT_EQ(file->bandInfo(track, frame, 0, band), r3dformat::FrameStatus::Ok);
    file.reset();
    std::fstream bytes(path, std::ios::binary | std::ios::in | std::ios::out);
    bytes.seekg(std::streamoff(band.offset + band.size - 1));
    const char byte = char(bytes.get() ^ 0x10);
    bytes.seekp(std::streamoff(band.offset + band.size - 1));
    bytes.put(byte);
}

// CheckFrame reads and checks every stored byte of a frame, on every track,
// and decodes nothing: it finds damage that only some decodes would.
TEST(ClipFrames, CheckFrameFindsDamageWhereverADecodeWould)
{
    const Clip& damaged = fixtureClip(Fixture::Damaged);
    const DecodeStatus expected[] = {DSDecodeOK, DSDecodeFailed, DSDecodeOK, DSRequestOutOfRange};
    for (std::size_t frame = 0; frame < 4; ++frame) {
        EXPECT_EQ(damaged.CheckFrame(frame), expected[frame]) << frame;
    }
    EXPECT_EQ(damaged.CheckFrame(std::size_t(-1)), DSRequestOutOfRange);
    EXPECT_EQ(Clip().CheckFrame(0), DSNoClipOpen);

    // Damage in the finest level of either track: a decode that does not
    // read it (the smallest of the first track; any of the first track for
    // damage in the second) does not see it.
    r3dclip::ClipSpec spec = fixtureSpec(Fixture::Hdrx);
    spec.droppedFrames = {1};
    const std::string path = scratchFile("check-frame.r3d");
    const struct
    {
        std::size_t damagedTrack;
        VideoDecodeMode blindDecode; // of track 0
    } cases[] = {{0, DECODE_SIXTEENTH_RES_GOOD}, {1, DECODE_FULL_RES_PREMIUM}};
    for (const auto& c : cases) {
        r3dclip::writeClip(path, spec);
        flipLastByteOfBand(path, c.damagedTrack, 0);
        const Clip clip(path.c_str());
        ASSERT_EQ(clip.Status(), LSClipLoaded);
        EXPECT_EQ(clip.CheckFrame(0), DSDecodeFailed) << c.damagedTrack;
        EXPECT_EQ(clip.CheckFrame(1), DSIsDroppedFrame);
        DecodeRequest blind;
        blind.mode = c.blindDecode;
        blind.track = 0;
        EXPECT_EQ(decode(clip, blind).status, DSDecodeOK) << c.damagedTrack;
    }
    // A file cut short after it was loaded cannot be read there.
    r3dclip::writeClip(path, spec);
    const Clip cut(path.c_str());
    std::filesystem::resize_file(path, 1024);
    EXPECT_EQ(cut.CheckFrame(0), DSCannotReadFromFile);
}

} // namespace

namespace {

// The numbers every status has in RED's SDK, which users read in messages
// such as "error code: 6": a status renamed or renumbered here would make
// them mean something else.
TEST(Statuses, HaveRedsNumbers)
{
    const std::pair<int, int> statuses[] = {
        {ISInitializeOK, 0},
        {ISR3DSDKLibraryNotFound, 2},
        {ISLibraryVersionMismatch, 6},
        {ISInvalidR3DSDKLibrary, 7},
        {ISInvalidPath, 15},
        {ISMetalNotAvailable, 20},
        {LSClipLoaded, 0},
        {LSPathNotFound, 1},
        {LSFailedToOpenFile, 2},
        {LSNotAnR3DFile, 3},
        {LSClipIsEmpty, 4},
        {LSOutOfMemory, 5},
        {LSUnknownError, 6},
        {LSNoClipOpen, 7},
        {LSNotInitialized, 8},
        {DSDecodeOK, 0},
        {DSOutputBufferInvalid, 1},
        {DSRequestOutOfRange, 3},
        {DSInvalidParameter, 4},
        {DSDecodeFailed, 6},
        {DSOutOfMemory, 7},
        {DSUnknownError, 8},
        {DSNoClipOpen, 9},
        {DSCannotReadFromFile, 10},
        {DSInvalidPixelType, 11},
        {DSNotAnHDRxClip, 12},
        {DSDecoderNotOpened, 16},
        {MetadataTypeInvalid, 0},
        {MetadataTypeInt, 1},
        {MetadataTypeString, 2},
        {MetadataTypeFloat, 3},
    };
    for (std::size_t i = 0; i < std::size(statuses); ++i)
        EXPECT_EQ(statuses[i].first, statuses[i].second) << "entry " << i;
#if ROZ_STANDIN_SDK_API_84
    EXPECT_EQ(DSBytesPerRowInvalid, 2);
#endif
}

} // namespace
