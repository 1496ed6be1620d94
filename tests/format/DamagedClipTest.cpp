/*
 * Checks that a damaged clip file ends in a status, not a crash or a wrong picture. The fixture
 * builds one good clip in memory; most tests copy its bytes, change some, write them out through
 * openBytes() and look at what the open and later reads return. Damage to the header or tables
 * mostly fails the open, while damage inside a band or a frame's items shows only when that frame
 * is read. The tests go from chosen damage to single fields and bands, through paths that are no
 * clip, to random damage with a fixed seed.
 */
#include "Fixtures.h"

#include "r3dformat/BandCodec.h"

#include <functional>
#include <random>
#include <sys/stat.h>

using namespace fixtures;
using r3dformat::ClipFile;
using r3dformat::FrameStatus;
using r3dformat::OpenStatus;

namespace {

// Offsets of the header fields, as docs/clip-format.md documents them.
enum : std::size_t
{
    kVersion = 8,
    kHeaderBytes = 12,
    kWidth = 16,
    kHeight = 20,
    kFrameCount = 24,
    kFps = 28,
    kTrackCount = 32,
    // Black and white are u16 fields two bytes apart. A u32 written to one would run over its
    // neighbour, so the cases set them as std::uint16_t.
    kBlack = 40,
    kWhite = 42,
    kPlaneWidth = 72,
    kBandRows = 80,
    kBandCount = 84,
    kLevels = 88,
    kClipItemCount = 92,
    // The section offsets and sizes are u64, and each offset counts from the start of the file.
    kClipItemsOffset = 96,
    kClipItemsSize = 104,
    kFrameItemsOffset = 112,
    kFrameItemsSize = 120,
    kBandIndexOffset = 128,
    kBandIndexSize = 136,
    kColorVersion = 144,
    kMinColorVersion = 148,
    kFileKind = 152,
    // The length of the whole header, not the place of a field. The truncation cases cut at 159
    // and at 160 bytes, on both sides of its end.
    kHeaderSize = 160,
};

// Each call overwrites the same file, so the file behind a clip from an earlier call changes as
// well. Take what is needed from that clip before calling this again.
OpenStatus openBytes(const std::vector<unsigned char>& bytes, std::unique_ptr<ClipFile>& clip)
{
    const std::string path = pathFor("damaged.r3d");
    writeFile(path, bytes);
    return ClipFile::open(path, clip);
}

// Every band of every frame decodes, or reports damage: nothing else.
void decodeEverything(const ClipFile& clip)
{
    // The loops stay within the header's own counts, so OutOfRange would be a failure here as much
    // as a crash.
    const auto& h = clip.header();
    for (std::size_t t = 0; t < h.trackCount; ++t) {
        for (std::size_t f = 0; f < h.frameCount; ++f) {
            std::vector<r3dformat::Item> items;
            const FrameStatus s = clip.frameItems(f, items);
            EXPECT_TRUE(s == FrameStatus::Ok || s == FrameStatus::Damaged);
            for (std::uint32_t b = 0; b < h.bandCount; ++b) {
                // The buffer is sized from the header of the damaged clip, so a decode has to keep
                // to the sizes that the header gives.
                Band band = bandFor(h, b, 0);
                const FrameStatus d = clip.decodeBand(t, f, b, 0, band.planes);
                EXPECT_TRUE(d == FrameStatus::Ok || d == FrameStatus::Damaged);
            }
        }
    }
}

// Holds the bytes of a good clip with 2 frames, 2 tracks and a frame item. Tests work on copies,
// since the bytes are shared by the whole suite.
class DamagedClip : public ::testing::Test
{
  protected:
    // Runs once before the suite's first test, so the clip is written and read back a single time.
    static void SetUpTestSuite()
    {
        r3dclip::ClipSpec spec = smallSpec(64, 70, 2);
        spec.hdrx = true;
        spec.frameMeta = {{"take", "3"}};
        good_ = readFile(makeClip("good.r3d", spec));
    }
    static std::vector<unsigned char> good_;
};
std::vector<unsigned char> DamagedClip::good_;

TEST_F(DamagedClip, CorruptFramesAreDamagedAndTheRestDecodes)
{
    r3dclip::ClipSpec spec = smallSpec(64, 70, 4);
    spec.hdrx = true;
    spec.corruptFrames = {1, 3};
    auto clip = openClip(makeClip("corrupt.r3d", spec));
    ASSERT_TRUE(clip);
    const auto& h = clip->header();
    for (std::size_t f = 0; f < 4; ++f) {
        // Frames 1 and 3 are the corrupt ones, so an odd number means damage.
        const FrameStatus want = f % 2 ? FrameStatus::Damaged : FrameStatus::Ok;
        for (std::size_t t = 0; t < 2; ++t) {
            for (std::uint32_t b = 0; b < h.bandCount; ++b) {
                // Decodes at reduce 1, so the damage must also show in a decode that skips the
                // finest level. readBand() below covers the band as stored.
                Band band = bandFor(h, b, 1);
                EXPECT_EQ(clip->decodeBand(t, f, b, 1, band.planes), want)
                    << "frame " << f << " track " << t << " band " << b;
                std::vector<std::uint8_t> bytes;
                EXPECT_EQ(clip->readBand(t, f, b, bytes), want);
            }
        }
        std::vector<r3dformat::Item> items;
        EXPECT_EQ(clip->frameItems(f, items), FrameStatus::Ok); // damage is in the pictures only
    }
}

// Where in band (track 0, frame 0, band 0) of `bytes` its finest level
// starts and ends.
std::pair<std::size_t, std::size_t> finestLevelOf(const std::vector<unsigned char>& bytes,
                                                  const ClipFile& clip)
{
    ClipFile::BandInfo info{};
    EXPECT_EQ(clip.bandInfo(0, 0, 0, info), FrameStatus::Ok);
    r3dformat::BandLevels levels;
    EXPECT_TRUE(r3dformat::readBandLevels(bytes.data() + info.offset, info.size,
                                          clip.header().levels, levels));
    // The ends count from the start of the band, with the finest level last. It therefore starts
    // where the level before it ends, which needs at least two levels.
    return {info.offset + levels.end[levels.count - 2], info.offset + levels.end[levels.count - 1]};
}

// A change the decoder would happily accept (the coarsest level's
// quantisation step, in the band's head, made a little finer) is still
// reported: the index's CRC of the head decides before the decoder runs.
TEST_F(DamagedClip, CrcMismatchIsDamagedEvenWhenTheCodecWouldAccept)
{
    std::vector<unsigned char> bytes = good_;
    std::unique_ptr<ClipFile> clip;
    // This first open only serves to find the band; the changed bytes are opened again below.
    ASSERT_EQ(openBytes(bytes, clip), OpenStatus::Ok);
    ClipFile::BandInfo info{};
    ASSERT_EQ(clip->bandInfo(0, 0, 0, info), FrameStatus::Ok);
    // The step of the coarsest level's LL: 4 + 12 bytes into the head.
    const std::size_t step = info.offset + 16;
    // One percent off keeps the step a finite number of the same sign, which the decoder has no
    // reason to refuse.
    setField(bytes, step, field<float>(bytes, step) * 0.99f);
    // The open still succeeds: a band's CRC is compared when the band is read, not when the clip
    // is opened.
    ASSERT_EQ(openBytes(bytes, clip), OpenStatus::Ok);
    const auto& h = clip->header();

    Band band = bandFor(h, 0, 0);
    // Shows that the decoder itself takes the changed bytes. Without this, the Damaged below could
    // come from the decoder and say nothing about the CRC.
    EXPECT_TRUE(r3dformat::decodeCodedBand(bytes.data() + info.offset, info.size, h.planeWidth,
                                           h.rowsOfBand(0), h.levels, 0, band.planes));
    // Full and reduced decodes both read the head, so both must fail.
    for (int reduce : {0, 2}) {
        Band reduced = bandFor(h, 0, reduce);
        EXPECT_EQ(clip->decodeBand(0, 0, 0, reduce, reduced.planes), FrameStatus::Damaged);
        // Track 1 has a band of its own, which was not touched.
        EXPECT_EQ(clip->decodeBand(1, 0, 0, reduce, reduced.planes), FrameStatus::Ok);
    }
}

// A reduced decode reads a band's head and its coarser levels only: damage
// in the finest level fails the full decode and the band's read, and
// leaves every reduced decode whole.
TEST_F(DamagedClip, DamageInTheFinestLevelFailsOnlyTheDecodesThatReadIt)
{
    std::vector<unsigned char> bytes = good_;
    std::unique_ptr<ClipFile> clip;
    ASSERT_EQ(openBytes(bytes, clip), OpenStatus::Ok);
    // Found while the bytes are still good, as the level table is read from them.
    const auto [from, to] = finestLevelOf(bytes, *clip);
    // Flips one bit halfway through the level, well clear of the head and of the coarser levels.
    bytes[(from + to) / 2] ^= 0x10;
    ASSERT_EQ(openBytes(bytes, clip), OpenStatus::Ok);
    const auto& h = clip->header();
    // Runs up to and including the number of levels, the strongest reduction. Only reduce 0 needs
    // the finest level.
    for (int reduce = 0; reduce <= int(h.levels); ++reduce) {
        Band band = bandFor(h, 0, reduce);
        EXPECT_EQ(clip->decodeBand(0, 0, 0, reduce, band.planes),
                  reduce == 0 ? FrameStatus::Damaged : FrameStatus::Ok)
            << "reduce " << reduce;
    }
    std::vector<std::uint8_t> read;
    // readBand() returns the whole stored band, finest level included, so it cannot pass over the
    // damage.
    EXPECT_EQ(clip->readBand(0, 0, 0, read), FrameStatus::Damaged);
}

// Each case makes one change to a copy of the good clip, so the status can be put down to that
// change. Corrupt stands for contents that contradict each other, Unsupported for a version, kind
// or size that is not handled.
TEST_F(DamagedClip, BrokenFilesGiveTheirStatus)
{
    // Returns a function that writes v later. The type of v sets the width: four bytes here, eight
    // in u64 below.
    const auto u32 = [](std::size_t at, std::uint32_t v) {
        return [=](std::vector<unsigned char>& b) { setField(b, at, v); };
    };
    const auto u64 = [](std::size_t at, std::uint64_t v) {
        return [=](std::vector<unsigned char>& b) { setField(b, at, v); };
    };
    const auto truncateAt = [](std::size_t at) {
        // The minimum keeps resize() from lengthening the file with zeros when the place lies past
        // its end.
        return [=](std::vector<unsigned char>& b) { b.resize(std::min(at, b.size())); };
    };
    // Reads a u64 of the good clip and moves it by delta, which may be negative: -16 on the size
    // of the band index leaves it one entry short.
    const auto fromField = [&](std::size_t at, std::int64_t delta) {
        return std::size_t(std::int64_t(field<std::uint64_t>(good_, at)) + delta);
    };
    const std::uint64_t size = good_.size();
    const std::size_t items = fromField(kClipItemsOffset, 0);
    const std::size_t index = fromField(kBandIndexOffset, 0);
    // Some values aim at the arithmetic. An offset of ~0ull - 4 plus a section size wraps round to
    // a small number, so a check that simply added the two would let it pass. A frame count of 3
    // in this 2-frame clip needs more index entries than are stored.
    const struct
    {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
        OpenStatus want;
    } cases[] = {
        {"empty file", truncateAt(0), OpenStatus::NotAClip},
        {"wrong magic", [](auto& b) { b[1] = 'X'; }, OpenStatus::NotAClip},
        {"only the magic", truncateAt(8), OpenStatus::Corrupt},
        {"truncated header", truncateAt(kHeaderSize - 1), OpenStatus::Corrupt},
        {"truncated after the header", truncateAt(kHeaderSize), OpenStatus::Corrupt},
        {"truncated at the clip items", truncateAt(items), OpenStatus::Corrupt},
        {"truncated at the frame items", truncateAt(fromField(kFrameItemsOffset, 0)),
         OpenStatus::Corrupt},
        {"truncated at the band index", truncateAt(index), OpenStatus::Corrupt},
        {"last byte missing", truncateAt(size - 1), OpenStatus::Corrupt},
        {"newer version", u32(kVersion, 4), OpenStatus::Unsupported},
        {"version 2 with a header of version 3", u32(kVersion, 2), OpenStatus::Corrupt},
        {"version 1, bands coded as before", u32(kVersion, 1), OpenStatus::NotAClip},
        {"colour version 0", u32(kColorVersion, 0), OpenStatus::Corrupt},
        {"colour version 5", u32(kColorVersion, 5), OpenStatus::Corrupt},
        {"minimum colour version 0", u32(kMinColorVersion, 0), OpenStatus::Corrupt},
        {"minimum above the default", u32(kMinColorVersion, 4), OpenStatus::Corrupt},
        {"N-RAW that accepts Legacy", u32(kFileKind, 3), OpenStatus::Corrupt},
        {"unknown file kind", u32(kFileKind, 2), OpenStatus::Unsupported},
        {"header size wrong", u32(kHeaderBytes, 64), OpenStatus::Corrupt},
        {"width 0", u32(kWidth, 0), OpenStatus::Corrupt},
        {"width 100000", u32(kWidth, 100000), OpenStatus::Unsupported},
        {"height 100000", u32(kHeight, 100000), OpenStatus::Unsupported},
        {"width disagrees with the planes", u32(kWidth, 80), OpenStatus::Corrupt},
        {"plane width 0", u32(kPlaneWidth, 0), OpenStatus::Corrupt},
        {"band rows not a multiple of 32", u32(kBandRows, 33), OpenStatus::Corrupt},
        {"band rows 0", u32(kBandRows, 0), OpenStatus::Corrupt},
        {"band count wrong", u32(kBandCount, 7), OpenStatus::Corrupt},
        {"six levels", u32(kLevels, 6), OpenStatus::Corrupt},
        {"no tracks", u32(kTrackCount, 0), OpenStatus::Corrupt},
        {"three tracks", u32(kTrackCount, 3), OpenStatus::Unsupported},
        {"frame count past the index", u32(kFrameCount, 3), OpenStatus::Corrupt},
        {"frame count 4 billion", u32(kFrameCount, 0xFFFFFFFF), OpenStatus::Corrupt},
        {"fps NaN", u32(kFps, 0x7FC00000), OpenStatus::Corrupt},
        {"black at white", [](auto& b) { setField<std::uint16_t>(b, kBlack, 65000); },
         OpenStatus::Corrupt},
        {"white 0", [](auto& b) { setField<std::uint16_t>(b, kWhite, 0); }, OpenStatus::Corrupt},
        {"100000 clip items", u32(kClipItemCount, 100000), OpenStatus::Corrupt},
        {"one clip item more", u32(kClipItemCount, field<std::uint32_t>(good_, kClipItemCount) + 1),
         OpenStatus::Corrupt},
        {"clip items past the end", u64(kClipItemsOffset, size), OpenStatus::Corrupt},
        {"clip items offset huge", u64(kClipItemsOffset, ~0ull - 4), OpenStatus::Corrupt},
        {"clip items size huge", u64(kClipItemsSize, ~0ull), OpenStatus::Corrupt},
        {"frame items past the end", u64(kFrameItemsOffset, size - 8), OpenStatus::Corrupt},
        {"frame items size 0", u64(kFrameItemsSize, 0), OpenStatus::Corrupt},
        {"band index past the end", u64(kBandIndexOffset, size - 16), OpenStatus::Corrupt},
        {"band index short", u64(kBandIndexSize, fromField(kBandIndexSize, -16)),
         OpenStatus::Corrupt},
        {"huge key length", [&](auto& b) { setField<std::uint16_t>(b, items, 0xFFFF); },
         OpenStatus::Corrupt},
        {"key length 0", [&](auto& b) { setField<std::uint16_t>(b, items, 0); },
         OpenStatus::Corrupt},
        {"unknown item type", [&](auto& b) { b[items + 2] = 9; }, OpenStatus::Corrupt},
        {"band offset past the end", u64(index, size), OpenStatus::Corrupt},
        {"band size past the end", u32(index + 8, 0xFFFFFFF0u), OpenStatus::Corrupt},
        {"band size 0", u32(index + 8, 0), OpenStatus::Corrupt},
        {"band inside the header", u64(index, 4), OpenStatus::Corrupt},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> bytes = good_;
        c.damage(bytes);
        std::unique_ptr<ClipFile> clip;
        EXPECT_EQ(openBytes(bytes, clip), c.want) << c.what;
        // A clip is handed out exactly when the status is Ok, so callers never get a half-opened
        // one.
        EXPECT_EQ(clip == nullptr, c.want != OpenStatus::Ok) << c.what;
    }
}

TEST_F(DamagedClip, StringLengthPastTheEndIsCorrupt)
{
    // The first string item is camera_model: u16 key length, type, zero, key, u32 length.
    std::vector<unsigned char> bytes = good_;
    // The offset of the clip items section is also that of its first item.
    const std::size_t item = std::size_t(field<std::uint64_t>(bytes, kClipItemsOffset));
    // Guards the layout this test relies on: with another item type, the bytes after the key would
    // not be a length.
    ASSERT_EQ(bytes[item + 2], 2); // String
    const std::size_t key = field<std::uint16_t>(bytes, item);
    for (std::uint32_t length : {0x10000u + 1, 0xFFFFFFFFu, 5000u}) {
        // The length follows the 4 fixed bytes and the key. Each round overwrites the same field,
        // so the lengths do not add up.
        setField(bytes, item + 4 + key, length);
        std::unique_ptr<ClipFile> clip;
        EXPECT_EQ(openBytes(bytes, clip), OpenStatus::Corrupt) << length;
    }
}

TEST_F(DamagedClip, DamagedFrameItemsAreDamagedFrames)
{
    std::vector<unsigned char> bytes = good_;
    // The table has 16 bytes a frame: a u64 offset first and the item count at byte 12. The count
    // of frame 1 is thus at table + 16 + 12 = table + 28.
    const std::size_t table = std::size_t(field<std::uint64_t>(bytes, kFrameItemsOffset));
    // Frame 1's entry claims one item more than its bytes hold.
    setField(bytes, table + 16 + 12, field<std::uint32_t>(bytes, table + 16 + 12) + 1);
    std::unique_ptr<ClipFile> clip;
    // The open does not read the items of each frame, so a wrong count goes unnoticed until frame
    // 1 is asked for.
    ASSERT_EQ(openBytes(bytes, clip), OpenStatus::Ok);
    std::vector<r3dformat::Item> items;
    EXPECT_EQ(clip->frameItems(0, items), FrameStatus::Ok);
    EXPECT_EQ(clip->frameItems(1, items), FrameStatus::Damaged);
    // The vector still held the items of frame 0. A failed read must clear it, or a caller could
    // take them for those of frame 1.
    EXPECT_TRUE(items.empty());
    // An entry pointing outside its section fails the open.
    setField<std::uint64_t>(bytes, table, bytes.size());
    // The offset is now the file's size, one past its last byte. Unlike a wrong count, this is
    // caught at the open.
    EXPECT_EQ(openBytes(bytes, clip), OpenStatus::Corrupt);
}

TEST_F(DamagedClip, FilesThatAreNotThereOrNotFiles)
{
    std::unique_ptr<ClipFile> clip;
    EXPECT_EQ(ClipFile::open(pathFor("missing.r3d"), clip), OpenStatus::FileNotFound);
    // A missing folder gives the same status as a missing file.
    EXPECT_EQ(ClipFile::open(pathFor("missing/x.r3d"), clip), OpenStatus::FileNotFound);
    // A folder exists but is no regular file, hence CannotOpen and not FileNotFound.
    EXPECT_EQ(ClipFile::open(scratchDir().string(), clip), OpenStatus::CannotOpen);
    // A FIFO with no writer would block a plain open for ever.
    const std::string fifo = pathFor("fifo.r3d");
    // mkfifo() fails if the name is already taken, so the scratch folder must not hold a FIFO from
    // before.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ClipFile::open(fifo, clip), OpenStatus::CannotOpen);
    writeFile(pathFor("text.r3d"), {'h', 'e', 'l', 'l', 'o', '\n'});
    EXPECT_EQ(ClipFile::open(pathFor("text.r3d"), clip), OpenStatus::NotAClip);
    // No open in this test succeeded, so clip must still be null.
    EXPECT_EQ(clip, nullptr);
}

// Random damage anywhere outside the coded bands: every outcome is a
// status, never a crash, and whatever opens decodes or reports damage.
TEST_F(DamagedClip, RandomDamageToTablesIsHandled)
{
    // A fixed seed gives the same damage in each run, so a failure can be repeated.
    std::mt19937 random(1234);
    // The clip items start where the coded bands end, so all bytes from here on belong to tables
    // and items.
    const std::size_t tables = std::size_t(field<std::uint64_t>(good_, kClipItemsOffset));
    std::vector<std::size_t> places;
    // Starts behind the 8 bytes of the magic, as damage there would only repeat the NotAClip case.
    for (std::size_t i = 8; i < kHeaderSize; ++i) {
        places.push_back(i);
    }
    for (std::size_t i = tables; i < good_.size(); ++i) {
        places.push_back(i);
    }
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<unsigned char> bytes = good_;
        // From 1 to 4 changes a round: round 0 makes one, round 3 four, and round 4 one again.
        for (int k = 0; k < 1 + round % 4; ++k) {
            // The XOR value lies between 1 and 255, never 0, so each change really alters its
            // byte. Only two changes to the same place could cancel out.
            bytes[places[random() % places.size()]] ^= std::uint8_t(1 + random() % 255);
        }
        std::unique_ptr<ClipFile> clip;
        const OpenStatus s = openBytes(bytes, clip);
        if (s == OpenStatus::Ok) {
            ++opened;
            // An open clip may still carry damaged items or index entries, so all of it is read as
            // well.
            decodeEverything(*clip);
        } else {
            EXPECT_TRUE(s == OpenStatus::Corrupt || s == OpenStatus::Unsupported) << int(s);
        }
    }
    // Also makes sure that decodeEverything() ran at least once; if every round were refused, the
    // loop would have tested the open alone.
    EXPECT_GT(opened, 0); // damage to item values leaves a readable clip
}

} // namespace
