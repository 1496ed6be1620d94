// Damaged clip files, each made from a real clip, opened and decoded by the
// reader as a host would: every one ends in the reader's own exception with
// its documented message, and a sound clip opens normally right after.
#include "Support.h"

#include "DozudI3Z.h"

#include <ZanFB/IOException.h>
#include <r3dformat/Clip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace reliability;
using ZanMovie::DozudI3Z;
using ZanMovie::DozudI3ZIO;
using ZanMovie::MovieInfo;
using ReadRequest = ZanMovie::Movie::ReadRequest;
using Bytes = std::vector<unsigned char>;

namespace {

// The three endings a damaged clip may have, which decide what the test compares: the load message
// alone, the decode message with the count of frames read before it, or an empty message with both
// frames read.
enum class Outcome
{
    LoadFails,   // open throws "RED: error loading <path>"
    DecodeFails, // one frame throws "RED: decode failed at frame F, error code: S"
    Decodes,     // opens and every frame decodes
};

// One way to damage the sound clip and the ending expected of it. `damage` edits a private copy of
// the bytes in place and may change its length. The last two fields are compared only for
// DecodeFails; elsewhere their zeros mean nothing.
struct HostileCase
{
    std::string name;
    std::function<void(Bytes&)> damage;
    Outcome outcome;
    int failingFrame = 0; // host frame number, for DecodeFails
    int status = 0;       // SDK status, for DecodeFails
};

// The sound clip is made once for the suite and shared as a path and as bytes, while each test
// gets its own descriptor in m_io. The shared bytes are only ever copied, so no case sees the
// damage of another.
class HostileClips : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // Two frames with HDRx on give two tracks. The cases below depend on both numbers: they
        // address tracks 0 and 1 and frames 0 and 1, and expect two decoded frames.
        r3dclip::ClipSpec spec = smallSpec(2);
        spec.hdrx = true;
        good_ = new std::string(makeClip("good.r3d", spec));
        bytes_ = new Bytes(readBytes(*good_));
    }
    static void TearDownTestSuite()
    {
        delete good_;
        delete bytes_;
    }

    HostileClips()
    {
        // The module path and the cleared environment variable must both be in place before init()
        // runs, so that a value left in the shell cannot be there when the descriptor starts.
        m_io.setPluginPath(ROZ_PLUGIN_MODULE);
        ::unsetenv("DOZUDI3Z_ARGS");
        m_io.init();
    }

    std::unique_ptr<DozudI3Z> reader() const
    {
        // The caller owns the reader. A null one becomes a std::runtime_error, not an IOException,
        // so a module that failed to start is never taken for a clip that was refused.
        std::unique_ptr<DozudI3Z> made(static_cast<DozudI3Z*>(m_io.movieReader()));
        if (!made) {
            throw std::runtime_error("the SDK did not start");
        }
        return made;
    }

    // Opens path and decodes every frame; the message of the first
    // exception, or the empty text.
    std::string openAndDecode(const std::string& path, int& framesDecoded) const
    {
        framesDecoded = 0;
        // Made outside the try block, so a failure to get a reader leaves this method as an
        // exception and fails the test instead of coming back as a message.
        auto movie = reader();
        try {
            movie->open(path, MovieInfo(), ReadRequest());
            // The range comes from the opened clip, so a clip in parts is walked from its first
            // frame to its last whichever part was opened.
            for (int frame = movie->movieInfo().start; frame <= movie->movieInfo().end; ++frame) {
                // Fresh buffers for each frame, so one frame's pictures are released before the
                // next is decoded.
                FrameBuffers fbs;
                ReadRequest request;
                request.frame = frame;
                movie->imagesAtFrame(request, fbs.list);
                // Counted only after imagesAtFrame returns. When frame 2 fails, the count is 1,
                // which is the "failing frame - 1" the test expects.
                ++framesDecoded;
            }
        } catch (const ZanFB::IOException& error) {
            // Only IOException becomes text. An exception of another type passes through and fails
            // the test, which is how "the reader's own exception" is enforced.
            return error.message();
        }
        return {};
    }

    // Opens the undamaged clip with a new reader from the same descriptor, so anything a damaged
    // clip upset in the state they share shows in the very case that caused it.
    void expectSoundClipStillReads() const
    {
        int frames = 0;
        EXPECT_EQ(openAndDecode(*good_, frames), "");
        EXPECT_EQ(frames, 2);
    }

    static const Bytes& good() { return *bytes_; }

    static std::string* good_;
    static Bytes* bytes_;
    DozudI3ZIO m_io;
};
std::string* HostileClips::good_ = nullptr;
Bytes* HostileClips::bytes_ = nullptr;

std::function<void(Bytes&)> truncateTo(std::size_t size)
{
    // The smaller of the two sizes is taken because resize() would otherwise pad a short file with
    // zeros. A cut beyond the end leaves the bytes as they are.
    return [size](Bytes& b) { b.resize(std::min(size, b.size())); };
}
// Overwrites one field at a fixed offset. Callers spell out T because it sets the type that is
// stored: a bare 0 would deduce int where a 64-bit offset or size is meant.
template <typename T> std::function<void(Bytes&)> setField(std::size_t at, T value)
{
    return [at, value](Bytes& b) { storeField<T>(b, at, value); };
}

// Replaces the clip items with one item, appended at the end of the file,
// whose key claims `keyBytes` bytes and is followed by `payload` bytes.
std::function<void(Bytes&)> oversizedItem(std::uint16_t keyBytes, std::uint8_t type,
                                          std::size_t payload)
{
    return [=](Bytes& b) {
        // Taken before anything is appended, since it is both the new item's offset and the base
        // for its size.
        const std::uint64_t at = b.size();
        // The key length is stored low byte first, so 4 becomes 04 00. The type and a zero byte
        // complete a four-byte item head.
        b.push_back(std::uint8_t(keyBytes & 0xff));
        b.push_back(std::uint8_t(keyBytes >> 8));
        b.push_back(type);
        b.push_back(0);
        b.insert(b.end(), payload, 'k');
        // Count, offset and size are rewritten together so that the section itself adds up and
        // only the item is wrong. With a payload of 12 the section is 16 bytes long, the head
        // included.
        storeField<std::uint32_t>(b, kClipItemCountAt, 1);
        storeField<std::uint64_t>(b, kClipItemsOffsetAt, at);
        storeField<std::uint64_t>(b, kClipItemsSizeAt, b.size() - at);
    };
}

// Builds the table of cases. Cuts and out-of-range offsets are worked out from the sound clip
// here; the damage itself runs later, on the copy each case is given, and looks up positions in
// that copy.
std::vector<HostileCase> hostileCases(const Bytes& good)
{
    const Sections s = sectionsOf(good);
    // An offset one byte beyond the file's end, so a section placed there is out of range even if
    // it is empty.
    const std::uint64_t past = good.size() + 1;
    std::vector<HostileCase> cases;
    // The defaults describe a load error, so only the cases that get past open() name an outcome,
    // a host frame and a status.
    const auto add = [&](std::string name, std::function<void(Bytes&)> damage,
                         Outcome outcome = Outcome::LoadFails, int frame = 0, int status = 0) {
        cases.push_back({std::move(name), std::move(damage), outcome, frame, status});
    };

    // Truncated at and just past every section boundary, then at random
    // points (fixed seed, so a failure names a reproducible cut).
    const std::size_t header = kHeaderSize;
    // 7 cuts inside the eight-byte magic and 8 right after it. The last two cuts stop one index
    // entry and one byte short of the end, where nearly everything is still present.
    const std::vector<std::size_t> cuts = {0,
                                           7,
                                           8,
                                           12,
                                           header - 1,
                                           header,
                                           header + 1,
                                           s.clipItems,
                                           s.clipItems + 1,
                                           s.frameItems,
                                           s.frameItems + 1,
                                           s.bandIndex,
                                           s.bandIndex + 1,
                                           s.end - kEntryBytes,
                                           s.end - 1};
    for (std::size_t cut : cuts) {
        add("truncated at " + std::to_string(cut), truncateTo(cut));
    }
    std::mt19937 random(20240611);
    for (int i = 0; i < 12; ++i) {
        // Both bounds are inclusive, so a cut leaves at least one byte and never the whole file.
        // The engine's sequence is fixed by the C++ standard but the distribution's is not, so
        // another standard library may choose other cuts; the case name records the one used.
        const std::size_t cut = std::uniform_int_distribution<std::size_t>(1, s.end - 1)(random);
        add("truncated at random " + std::to_string(cut), truncateTo(cut));
    }

    add("wrong magic", [](Bytes& b) { b[0] = 'X'; });
    add("magic of another format", [](Bytes& b) { std::memcpy(b.data(), "\x89PNG\r\n\x1a\n", 8); });
    add("version 1", setField<std::uint32_t>(kVersionAt, 1));
    add("version 4", setField<std::uint32_t>(kVersionAt, 4));
    add("colour version 9", setField<std::uint32_t>(kColorVersionAt, 9));
    add("header size 0", setField<std::uint32_t>(kHeaderBytesAt, 0));
    add("width 0", setField<std::uint32_t>(kWidthAt, 0));
    add("width 100000", setField<std::uint32_t>(kWidthAt, 100000));
    add("height 100000", setField<std::uint32_t>(kHeightAt, 100000));
    add("three tracks", setField<std::uint32_t>(kTrackCountAt, 3));
    // Read and raised by one rather than set to a constant, so the count stays wrong by exactly
    // one if the sound clip's band count changes.
    add("one band too many", [](Bytes& b) {
        storeField<std::uint32_t>(b, kBandCountAt, loadField<std::uint32_t>(b, kBandCountAt) + 1);
    });
    // The clip has 2 frames, so 3 is the smallest count its index cannot cover. The larger counts
    // below also try sizes worked out from the count: 2^32-1 times an entry size no longer fits in
    // 32 bits.
    add("frame count past the index", setField<std::uint32_t>(kFrameCountAt, 3));
    add("frame count 100000", setField<std::uint32_t>(kFrameCountAt, 100000));
    add("frame count 2^32-1", setField<std::uint32_t>(kFrameCountAt, 0xffffffffu));
    add("clip item count 100000", setField<std::uint32_t>(kClipItemCountAt, 100000));
    add("clip item count one too many", [](Bytes& b) {
        storeField<std::uint32_t>(b, kClipItemCountAt,
                                  loadField<std::uint32_t>(b, kClipItemCountAt) + 1);
    });
    add("clip items past the end", setField<std::uint64_t>(kClipItemsOffsetAt, past));
    add("clip items size 0", setField<std::uint64_t>(kClipItemsSizeAt, 0));
    add("clip items size 2^64-1", setField<std::uint64_t>(kClipItemsSizeAt, ~0ull));
    add("frame items past the end", setField<std::uint64_t>(kFrameItemsOffsetAt, past));
    add("frame items size 0", setField<std::uint64_t>(kFrameItemsSizeAt, 0));
    add("band index past the end", setField<std::uint64_t>(kBandIndexOffsetAt, past));
    // 2^64-9 is chosen so that adding a section size overflows: with a size of 100 the sum is 91,
    // which would pass a plain "offset + size within the file" test.
    add("band index offset wraps", setField<std::uint64_t>(kBandIndexOffsetAt, ~0ull - 8));
    add("band index size 0", setField<std::uint64_t>(kBandIndexSizeAt, 0));
    // The arguments after the bytes are track, frame and band, all from zero, so this is the
    // second band of host frame 2 on the second track. An offset equal to the file size leaves no
    // byte to read.
    add("band stored past the end",
        [](Bytes& b) { storeField<std::uint64_t>(b, bandEntryAt(b, 1, 1, 1), b.size()); });
    // An index entry holds the band's 64-bit offset, its 32-bit size at +8 and its checksum at
    // +12. Here only the size changes.
    add("band size 0",
        [](Bytes& b) { storeField<std::uint32_t>(b, bandEntryAt(b, 0, 1, 0) + 8, 0); });
    add("band size 100000",
        [](Bytes& b) { storeField<std::uint32_t>(b, bandEntryAt(b, 0, 1, 0) + 8, 100000); });
    add("band inside the header",
        [](Bytes& b) { storeField<std::uint64_t>(b, bandEntryAt(b, 0, 0, 0), 0); });
    // A dropped frame has no band on any track; one band without data
    // among stored ones is damage.
    add("one band of a frame stored as dropped", [](Bytes& b) {
        // Only this band's offset and size are cleared, while its neighbours keep their data.
        // Clearing the entries of the whole frame on both tracks is a different case further down,
        // and that clip opens.
        storeField<std::uint64_t>(b, bandEntryAt(b, 1, 1, 0), 0);
        storeField<std::uint32_t>(b, bandEntryAt(b, 1, 1, 0) + 8, 0);
    });
    add("frame item entry past the end", [](Bytes& b) {
        // One entry into the table is the second frame's entry; its offset is moved to the very
        // end of the file.
        storeField<std::uint64_t>(b, sectionsOf(b).frameItems + kEntryBytes, b.size());
    });
    add("metadata key of a megabyte", oversizedItem(0xffff, 2, 1u << 20));
    add("metadata string of a megabyte", oversizedItem(4, 2, (1u << 20) + 8));
    add("metadata item of an unknown type", oversizedItem(4, 9, 12));

    // Damage the index does not show: the frame decodes up to the band
    // whose checksum fails.
    add(
        "band checksum wrong", [](Bytes& b) { b[bandEntryAt(b, 0, 1, 1) + 12] ^= 0x5a; },
        Outcome::DecodeFails, 2, 6);
    // Frame index 0 is host frame 1, so this case fails with no frame decoded, while the checksum
    // case above still decodes frame 1 first.
    add(
        "coded byte flipped",
        [](Bytes& b) {
            // The entry's first field is the band's position in the file. Byte 40 must lie inside
            // that band, or the flipped bit would damage something else and the expected frame
            // would be wrong.
            const std::size_t at = loadField<std::uint64_t>(b, bandEntryAt(b, 1, 0, 0));
            b[at + 40] ^= 0x01;
        },
        Outcome::DecodeFails, 1, 6);
    // A frame whose band points back into the band index: a loop in the
    // frame index is read as damaged data, never followed.
    add(
        "band pointing into the index",
        [](Bytes& b) {
            // The new range lies inside the file, so open() accepts it. The entry's checksum is
            // left as it was for the old band, and the bytes now read do not match it, hence
            // status 6, as for damaged data.
            const std::size_t entry = bandEntryAt(b, 0, 1, 0);
            storeField<std::uint64_t>(b, entry, sectionsOf(b).bandIndex);
            storeField<std::uint32_t>(b, entry + 8, std::uint32_t(kEntryBytes));
        },
        Outcome::DecodeFails, 2, 6);
    // Frame 2's bands are frame 1's, checksums and all: the index loops
    // back, and both frames decode to the same picture.
    add(
        "frame 2 reusing frame 1",
        [](Bytes& b) {
            // Two tracks because the clip is HDRx. The whole entry is copied, so offset, size and
            // checksum still agree with each other.
            for (std::size_t track = 0; track < 2; ++track) {
                for (std::size_t band = 0; band < loadField<std::uint32_t>(b, kBandCountAt);
                     ++band) {
                    std::memcpy(b.data() + bandEntryAt(b, track, 1, band),
                                b.data() + bandEntryAt(b, track, 0, band), kEntryBytes);
                }
            }
        },
        Outcome::Decodes);
    // With every entry of frame 2 zero on both tracks, the index is consistent and the clip opens.
    // Frame 1 decodes, then frame 2 fails with status 5, which tells a dropped frame from a
    // damaged one (6).
    add(
        "frame 2 dropped by the camera",
        [](Bytes& b) {
            for (std::size_t track = 0; track < 2; ++track) {
                for (std::size_t band = 0; band < loadField<std::uint32_t>(b, kBandCountAt);
                     ++band) {
                    std::memset(b.data() + bandEntryAt(b, track, 1, band), 0, kEntryBytes);
                }
            }
        },
        Outcome::DecodeFails, 2, 5);
    add(
        "frame items looping onto their own table",
        [](Bytes& b) {
            const std::size_t table = sectionsOf(b).frameItems;
            // The second frame's item entry is pointed at the table that holds it, with a length
            // of one entry and a last field of 1. The range is valid and the pictures do not
            // depend on these items, so both frames are expected to decode.
            storeField<std::uint64_t>(b, table + kEntryBytes, table);
            storeField<std::uint32_t>(b, table + kEntryBytes + 8, std::uint32_t(kEntryBytes));
            storeField<std::uint32_t>(b, table + kEntryBytes + 12, 1);
        },
        Outcome::Decodes);
    add(
        "no clip metadata at all",
        [](Bytes& b) {
            // Count and size go to zero together, which is a valid empty section. The earlier case
            // that clears only the size leaves a count with no bytes behind it and is refused.
            storeField<std::uint32_t>(b, kClipItemCountAt, 0);
            storeField<std::uint64_t>(b, kClipItemsSizeAt, 0);
        },
        Outcome::Decodes);
    return cases;
}

TEST_F(HostileClips, EachEndsInTheReadersOwnErrorAndTheNextClipOpens)
{
    for (const HostileCase& c : hostileCases(good())) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so damage never adds up. The file on disk is overwritten
        // under one name, and openAndDecode() takes a new reader each time.
        Bytes bytes = good();
        c.damage(bytes);
        const std::string path = scratchPath("hostile.r3d");
        writeBytes(path, bytes);

        int decoded = 0;
        const std::string message = openAndDecode(path, decoded);
        switch (c.outcome) {
        case Outcome::LoadFails:
            EXPECT_EQ(message, "RED: error loading " + path);
            break;
        case Outcome::DecodeFails:
            EXPECT_EQ(message, "RED: decode failed at frame " + std::to_string(c.failingFrame) +
                                   ", error code: " + std::to_string(c.status));
            // Frames are read in order from 1, so a failure at frame 2 must come after exactly one
            // good frame. This catches a reader that reports the right message too early or too
            // late.
            EXPECT_EQ(decoded, c.failingFrame - 1);
            break;
        case Outcome::Decodes:
            EXPECT_EQ(message, "");
            EXPECT_EQ(decoded, 2);
            break;
        }
        expectSoundClipStillReads();
    }
}

// A clip in parts whose set of files is broken: a part missing, cut short,
// of another clip or claiming another place, or sound that does not add up.
// Each is refused as a load error, except a last part cut short, whose whole
// frames play.
std::string partOf(const std::string& first, std::uint32_t part)
{
    // Parts are numbered from 1, and each path is derived from that of the first part, which need
    // not exist for this.
    return r3dformat::partPathOf(first, part);
}

std::function<void(const std::string&)> damagePart(std::uint32_t part,
                                                   std::function<void(Bytes&)> damage)
{
    // Captures by value because the returned function outlives the arguments. Nothing is read
    // until it is called, by which time the case's set of parts has been written.
    return [=](const std::string& first) {
        Bytes bytes = readBytes(partOf(first, part));
        damage(bytes);
        writeBytes(partOf(first, part), bytes);
    };
}

// Where part's frame `frame` (its own numbering) begins: its first band.
std::size_t frameStart(const std::string& path, std::size_t frame)
{
    // The part must still be whole, since it is opened through the format library to find the
    // band. The file is closed again on return, before the caller shortens it.
    std::unique_ptr<r3dformat::ClipFile> file;
    if (r3dformat::ClipFile::openFile(path, file) != r3dformat::OpenStatus::Ok) {
        throw std::runtime_error("cannot read " + path);
    }
    r3dformat::ClipFile::BandInfo band{};
    file->bandInfo(0, frame, 0, band);
    return std::size_t(band.offset);
}

TEST_F(HostileClips, BrokenPartsOfAClipEndInTheReadersOwnError)
{
    // 6 frames with sound in 3 parts of 2.
    r3dclip::ClipSpec spec = smallSpec(6);
    spec.partFrames = 2;
    spec.audioChannels = 2;
    // Deletes and rebuilds the whole folder, so parts removed or damaged by an earlier case are
    // back. Returns the path of part 1.
    const auto parted = [&](const std::string& folder) {
        const std::filesystem::path dir = scratchDir() / folder;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return makeClip(folder + "/A001_C001_0514AB_001.R3D", spec);
    };
    // Reads a section's offset from the header field at `at` and steps `index` entries into it;
    // index 1 is the section's second entry.
    const auto entry = [](Bytes& b, std::size_t at, std::size_t index) {
        return std::size_t(loadField<std::uint64_t>(b, at)) + index * kEntryBytes;
    };
    const struct
    {
        const char* what;
        std::function<void(const std::string&)> damage;
        // The part handed to the reader, which need not be the damaged one. Opening part 3 while
        // part 1 or 2 is at fault checks that the whole set is examined from any entry point.
        std::uint32_t openedAt;
        int frames = 0; // 0: a load error
    } cases[] = {
        {"a part index that lies", damagePart(2, setField<std::uint32_t>(kPartNumberAt, 3)), 1},
        {"a part whose first frame lies",
         damagePart(3, setField<std::uint32_t>(kPartFirstFrameAt, 5)), 1},
        {"part 1 again as part 2",
         [](const std::string& f) {
             // The overwrite option is needed because part 2 already exists, and copy_file() would
             // throw otherwise.
             std::filesystem::copy_file(f, partOf(f, 2),
                                        std::filesystem::copy_options::overwrite_existing);
         },
         1},
        {"parts of two clips mixed",
         [&](const std::string& f) {
             // The other clip is built from the same spec under the same file name in its own
             // folder, so its part 2 fits here by name and by number of frames.
             std::filesystem::copy_file(partOf(parted("other"), 2), partOf(f, 2),
                                        std::filesystem::copy_options::overwrite_existing);
         },
         3},
        {"a part missing", [](const std::string& f) { std::filesystem::remove(partOf(f, 2)); }, 1},
        {"the first part missing", [](const std::string& f) { std::filesystem::remove(f); }, 3},
        {"a middle part truncated", damagePart(2, truncateTo(3000)), 1},
        {"an audio block of a wrong size",
         damagePart(2, [&](Bytes& b) { b[entry(b, kAudioIndexOffsetAt, 1) + 8] -= 1; }), 1},
        {"an audio block past the end",
         damagePart(2,
                    [&](Bytes& b) {
                        storeField<std::uint64_t>(b, entry(b, kAudioIndexOffsetAt, 0), b.size());
                    }),
         1},
        {"a sample count beyond the data",
         damagePart(1,
                    [](Bytes& b) {
                        storeField<std::uint64_t>(b, kAudioSampleCountAt,
                                                  loadField<std::uint64_t>(b, kAudioSampleCountAt) +
                                                      1);
                    }),
         1},
        {"the last part truncated in its last frame",
         [](const std::string& f) {
             // Part 3 holds frames 5 and 6. The cut keeps its first frame and 40 bytes of the
             // second, so 2 + 2 + 1 = 5 frames play. The argument is evaluated first, while the
             // part is still whole.
             std::filesystem::resize_file(partOf(f, 3), frameStart(partOf(f, 3), 1) + 40);
         },
         1, 5},
        {"the last part truncated, opened at it",
         [](const std::string& f) {
             // The same cut, entered through part 3. Still five frames, because opening any part
             // gives the whole clip and not just that part's frames.
             std::filesystem::resize_file(partOf(f, 3), frameStart(partOf(f, 3), 1) + 40);
         },
         3, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string first = parted("parts");
        c.damage(first);
        const std::string path = partOf(first, c.openedAt);
        int decoded = 0;
        const std::string message = openAndDecode(path, decoded);
        if (c.frames == 0) {
            // The message names the path that was opened, even when another part is the broken
            // one.
            EXPECT_EQ(message, "RED: error loading " + path);
        } else {
            EXPECT_EQ(message, "");
            EXPECT_EQ(decoded, c.frames);
        }
        expectSoundClipStillReads();
    }
}

// Files that are not clips at all, whatever their size.
TEST_F(HostileClips, FilesThatAreNoClipsAreLoadErrors)
{
    // One engine serves both random files in list order, so they differ from each other but are
    // the same on every run. Adding a random file before them would change their bytes.
    std::mt19937 random(7);
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"empty", {}},
        {"one byte", {'R'}},
        {"magic alone", {'R', 'O', 'Z', 'C', 'L', 'I', 'P', '\n'}},
        {"100000 zeros", Bytes(100000, 0)},
        {"100000 random bytes",
         [&] {
             Bytes b(100000);
             for (unsigned char& c : b) {
                 c = std::uint8_t(random());
             }
             return b;
         }()},
        {"a clip header on 100000 random bytes",
         [&] {
             Bytes b(100000);
             for (unsigned char& c : b) {
                 c = std::uint8_t(random());
             }
             // The header is a sound one, so the refusal has to come from what follows it.
             std::copy(good().begin(), good().begin() + kHeaderSize, b.begin());
             return b;
         }()},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = scratchPath("not-a-clip.r3d");
        writeBytes(path, bytes);
        int decoded = 0;
        EXPECT_EQ(openAndDecode(path, decoded), "RED: error loading " + path);
        expectSoundClipStillReads();
    }
    // A folder, and a path that does not exist.
    for (const std::string& path : {scratchDir().string(), scratchPath("missing.r3d")}) {
        int decoded = 0;
        EXPECT_EQ(openAndDecode(path, decoded), "RED: error loading " + path);
    }
}

// What cannot be seen when a clip is opened: the file cut short afterwards
// (a copy still arriving, a share that went away), and a clip that says it
// is HDRx with one track. Each frame then fails with the SDK's status for it.
TEST_F(HostileClips, FramesThatCannotBeDecodedAfterAGoodOpen)
{
    const std::string path = scratchPath("shrinking.r3d");
    writeBytes(path, good());
    auto movie = reader();
    movie->open(path, MovieInfo(), ReadRequest());
    // The file shrinks to its header only after open() has succeeded. Done earlier, this would be
    // a load error, like the cut at the header's end in the table of cases.
    writeBytes(path, Bytes(good().begin(), good().begin() + kHeaderSize));
    FrameBuffers fbs;
    ReadRequest request;
    request.frame = 2;
    try {
        movie->imagesAtFrame(request, fbs.list);
        ADD_FAILURE() << "a frame of a clip cut short decoded";
    } catch (const ZanFB::IOException& error) {
        EXPECT_EQ(error.message(), "RED: decode failed at frame 2, error code: 10"); // unreadable
    }

    // hdrx stays off, so the file has one track while its metadata says otherwise. Opening accepts
    // that, and the contradiction appears only when a frame is decoded.
    r3dclip::ClipSpec claimsHdrx = smallSpec(1);
    claimsHdrx.meta = {{"hdr_mode", "2"}};
    const std::string oneTrack = makeClip("one-track-hdr-mode-2.r3d", claimsHdrx);
    // The reader that has just failed a frame is opened on another clip without being replaced, so
    // this also checks that the failure does not stick.
    movie->open(oneTrack, MovieInfo(), ReadRequest());
    request.frame = 1;
    try {
        movie->imagesAtFrame(request, fbs.list);
        ADD_FAILURE() << "HDR settings decoded a clip of one track";
    } catch (const ZanFB::IOException& error) {
        EXPECT_EQ(error.message(), "RED: decode failed at frame 1, error code: 12"); // not HDRx
    }
    expectSoundClipStillReads();
}

// A failed open leaves the reader usable: opened again on a sound clip it
// decodes, and a clone of it retries the failed path.
TEST_F(HostileClips, AReaderThatFailedToOpenRecovers)
{
    const std::string path = scratchPath("broken.r3d");
    writeBytes(path, Bytes(good().begin(), good().begin() + kHeaderSize));
    auto movie = reader();
    EXPECT_THROW(movie->open(path, MovieInfo(), ReadRequest()), ZanFB::IOException);
    // The clone has no loaded clip to copy and tries the path again, which fails the same way. The
    // unique_ptr would free a clone that was returned against expectation.
    EXPECT_THROW(std::unique_ptr<ZanMovie::Movie>(movie->clone()), ZanFB::IOException);

    // Nothing is loaded: a frame request is a decode error, not a crash.
    {
        FrameBuffers fbs;
        try {
            movie->imagesAtFrame(ReadRequest(), fbs.list);
            ADD_FAILURE() << "a reader without a clip decoded a frame";
        } catch (const ZanFB::IOException& error) {
            // rfind() with position 0 can match only at the start, so this is a "starts with"
            // test. The frame number and the code are left open because the request is a default
            // one.
            EXPECT_EQ(error.message().rfind("RED: decode failed at frame ", 0), 0u)
                << error.message();
        }
    }

    movie->open(*good_, MovieInfo(), ReadRequest());
    FrameBuffers fbs;
    ReadRequest request;
    request.frame = 2;
    movie->imagesAtFrame(request, fbs.list);
    // One picture, although the clip has two tracks. Its 16 by 34 pixels are half the clip's 32 by
    // 68 each way, with no decode mode set on m_io.
    ASSERT_EQ(fbs.list.size(), 1u);
    EXPECT_EQ(fbs.list.front()->width(), 16);
    EXPECT_EQ(fbs.list.front()->height(), 34);
}

} // namespace
