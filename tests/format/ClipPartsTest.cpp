// A clip written in parts, as a camera splits it, read as one clip: the same
// frames, items and pictures as the clip written in one file, from whichever
// part it is opened at; and part sets that are broken, refused or cut as
// documented.
#include "Fixtures.h"

#include <filesystem>
#include <functional>

using namespace fixtures;
using r3dformat::ClipFile;
using r3dformat::FileRole;
using r3dformat::FrameStatus;
using r3dformat::OpenStatus;
namespace fs = std::filesystem;

namespace {

// The second of 3 files' fields, where docs/clip-format.md puts them.
constexpr std::size_t kPartNumberAt = 156;
// A u32 like the part number. Part 3 of partedSpec() holds 8 here, the frames of parts 1 and 2
// together.
constexpr std::size_t kPartFirstFrameAt = 160;
// The first of 16 bytes that a part shares with the other parts of its clip. Copying them from
// another clip makes the part a foreign one.
constexpr std::size_t kIdentityAt = 232;

// 10 frames of an HDRx clip with sound, in parts of 4 (4, 4 and 2 frames).
r3dclip::ClipSpec partedSpec()
{
    r3dclip::ClipSpec spec = smallSpec(64, 70, 10);
    // HDRx gives the clip a second track, so the tests can index tracks 0 and 1.
    spec.hdrx = true;
    spec.audioChannels = 2;
    // Puts frames 0-3, 4-7 and 8-9 in three files. With 0 the writer puts every frame in one file,
    // which the tests use for comparison.
    spec.partFrames = 4;
    spec.edgeTimecode = "10:00:00:20";
    return spec;
}

// A folder of its own for each clip: parts are found by their names.
std::string folderFor(const std::string& name)
{
    const fs::path folder = scratchDir() / name;
    // Tests reuse folder names, "broken" once for each case, so files of an earlier clip have to
    // go first: a part left behind would be taken for one of the new clip.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

// Writes the clip into an emptied folder and returns the path of its first part. The other parts
// are reached from it through part().
std::string partedClip(const std::string& name, const r3dclip::ClipSpec& spec = partedSpec())
{
    // The writer takes the number in this name as the part's. For a clip in parts it throws on a
    // name without one, or on one that ends in _002.R3D.
    const std::string first = folderFor(name) + "/A001_C001_0514AB_001.R3D";
    r3dclip::writeClip(first, spec);
    return first;
}

std::string part(const std::string& first, std::uint32_t number)
{
    // Swaps the number in the name: part(first, 3) ends in _003.R3D. The file need not exist, as
    // after a damage step that removed it.
    return r3dformat::partPathOf(first, number);
}

// Decodes band 0 at full size. It returns a value, so it can only use EXPECT: after a failed
// decode the samples are still returned, and the caller's comparison runs on them.
std::vector<std::uint16_t> decodedBand(const ClipFile& clip, std::size_t track, std::size_t frame)
{
    Band band = bandFor(clip.header(), 0, 0);
    EXPECT_EQ(clip.decodeBand(track, frame, 0, 0, band.planes), FrameStatus::Ok);
    return band.samples;
}

// Opens the same set at part 1, 2 and 3 in turn and compares each result with a one-file clip of
// the same spec, frame by frame and track by track.
TEST(ClipParts, APartedClipReadsAsTheSameClipInOneFileFromAnyPart)
{
    r3dclip::ClipSpec whole = partedSpec();
    // The one change to the spec, so that any difference found below comes from the split.
    whole.partFrames = 0;
    const auto single = openClip(makeClip("whole.r3d", whole));
    const std::string first = partedClip("parted");
    ASSERT_TRUE(single);
    for (std::uint32_t named = 1; named <= 3; ++named) {
        SCOPED_TRACE("opened at part " + std::to_string(named));
        const auto parted = openClip(part(first, named));
        ASSERT_TRUE(parted);
        const r3dformat::Header& h = parted->header();
        EXPECT_EQ(h.frameCount, 10u);
        EXPECT_EQ(h.audio.sampleCount, single->header().audio.sampleCount);
        // The joined header is the first part's, even when part 2 or 3 was the one opened.
        EXPECT_EQ(h.part.number, 1u);
        ASSERT_EQ(parted->partCount(), 3u);
        // The parts in order, the named one under the path it was given.
        ASSERT_EQ(parted->members().size(), 3u);
        // Part numbers start at 1 and members at 0, hence p - 1.
        for (std::uint32_t p = 1; p <= 3; ++p) {
            EXPECT_EQ(parted->members()[p - 1].path, part(first, p));
            EXPECT_EQ(parted->members()[p - 1].role, FileRole::Part);
        }
        // Frames are numbered through the whole clip: frame 9 here is the second frame of part 3,
        // as 4 + 4 + 1 = 9.
        for (std::size_t f = 0; f < 10; ++f) {
            std::vector<r3dformat::Item> a, b;
            ASSERT_EQ(parted->frameItems(f, a), FrameStatus::Ok);
            ASSERT_EQ(single->frameItems(f, b), FrameStatus::Ok);
            // Stops the test on a mismatch, as the loop below indexes b by the size of a.
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].asString(), b[i].asString()) << a[i].key << " of frame " << f;
            }
            for (std::size_t t = 0; t < 2; ++t) {
                EXPECT_EQ(decodedBand(*parted, t, f), decodedBand(*single, t, f))
                    << "track " << t << " frame " << f;
            }
        }
        std::vector<r3dformat::Item> past;
        // The last frame is 9, so 10 is the first that must be refused rather than looked for in a
        // part.
        EXPECT_EQ(parted->frameItems(10, past), FrameStatus::OutOfRange);
        // The first part's items are the clip's.
        EXPECT_EQ(parted->findClipItem("original_filename")->stringValue,
                  "A001_C001_0514AB_001.R3D");
    }
    // Each part alone is what it stores.
    std::unique_ptr<ClipFile> alone;
    // openFile() reads one file without joining its neighbours, where open() gathers the set. Part
    // 3 alone has 2 frames and starts at frame 8 of the clip.
    ASSERT_EQ(ClipFile::openFile(part(first, 3), alone), OpenStatus::Ok);
    EXPECT_EQ(alone->header().frameCount, 2u);
    EXPECT_EQ(alone->header().part.number, 3u);
    EXPECT_EQ(alone->header().part.firstFrame, 8u);
}

// Takes bytes off the end of a file. The count must not exceed the file's size, as the unsigned
// subtraction would wrap to a huge size.
void cutShort(const std::string& path, std::uintmax_t bytes)
{
    fs::resize_file(path, fs::file_size(path) - bytes);
}

// Copies size bytes to the same offset of another file and writes that file back whole. Neither
// length is checked, so both files must reach at + size.
void copyHeaderField(const std::string& from, const std::string& to, std::size_t at,
                     std::size_t size)
{
    const std::vector<unsigned char> source = readFile(from);
    std::vector<unsigned char> target = readFile(to);
    std::copy_n(source.begin() + long(at), size, target.begin() + long(at));
    writeFile(to, target);
}

// Sets a u32 of part's header.
std::function<void(const std::string&)> setPartField(std::uint32_t number, std::size_t at,
                                                     std::uint32_t value)
{
    // Captures by value, because the returned function runs from the case table long after the
    // arguments here are gone.
    return [=](const std::string& first) {
        std::vector<unsigned char> bytes = readFile(part(first, number));
        setField<std::uint32_t>(bytes, at, value);
        writeFile(part(first, number), bytes);
    };
}

// Where in its file part 3's last frame (its local frame 1) is stored.
std::uint64_t lastFrameOffset(const std::string& first)
{
    // Opened alone so that frames count from the part's own start; in the joined clip the same
    // frame is number 9.
    std::unique_ptr<ClipFile> alone;
    EXPECT_EQ(ClipFile::openFile(part(first, 3), alone), OpenStatus::Ok);
    ClipFile::BandInfo info{};
    // Track 1, frame 1, band 0. The case that uses this offset cuts the file 10 bytes past it,
    // inside that band, so frame 9 is lost and 9 frames remain.
    EXPECT_EQ(alone->bandInfo(1, 1, 0, info), FrameStatus::Ok);
    return info.offset;
}

// Each case writes a fresh clip, damages it, opens it at the given part and checks the status.
// Only the last part may be cut or missing; a fault in an earlier part, or a part that does not
// belong, refuses the clip.
TEST(ClipParts, BrokenPartSetsAreRefusedOrCutAsDocumented)
{
    // The clip's third file: 2 frames of 2 tracks of one band, 2 sound blocks.
    constexpr std::uintmax_t kPartThreeTables = 256 + 2 * 2 * 16 + 2 * 16 + 2 * 16;
    // The tables of part 3 come to 256 + 64 + 32 + 32 = 384 bytes. Cut to that size it has no
    // whole frame left, and the clip opens with the 8 frames of parts 1 and 2.
    const struct
    {
        const char* what;
        // Gets the path of part 1, whichever part is damaged, and finds the others through part().
        std::function<void(const std::string& first)> damage;
        std::uint32_t openedAt;
        OpenStatus want;
        // Stays 0 in the cases that are refused, where the loop never reads it.
        std::uint32_t frames = 0; // when it opens; 2000 samples a frame
    } cases[] = {
        {"a middle part missing", [](const std::string& f) { fs::remove(part(f, 2)); }, 1,
         OpenStatus::MissingPart},
        {"the first part missing, opened at the second",
         [](const std::string& f) { fs::remove(part(f, 1)); }, 2, OpenStatus::MissingPart},
        {"a part of another clip of the same name",
         [](const std::string& f) {
             const std::string other = partedClip("other-clip");
             fs::copy_file(part(other, 2), part(f, 2), fs::copy_options::overwrite_existing);
         },
         1, OpenStatus::ForeignPart},
        {"a part that says it is another part", setPartField(2, kPartNumberAt, 3), 1,
         OpenStatus::ForeignPart},
        {"a part whose frames start elsewhere", setPartField(3, kPartFirstFrameAt, 9), 1,
         OpenStatus::ForeignPart},
        {"a part of another clip's identity",
         [](const std::string& f) {
             copyHeaderField(partedClip("other-identity"), part(f, 3), kIdentityAt, 16);
         },
         2, OpenStatus::ForeignPart},
        {"a middle part cut short", [](const std::string& f) { cutShort(part(f, 2), 3000); }, 1,
         OpenStatus::Corrupt},
        {"the last part cut in its items keeps every frame",
         [](const std::string& f) { cutShort(part(f, 3), 1); }, 1, OpenStatus::Ok, 10},
        {"the last part cut in its last frame keeps the whole ones",
         [](const std::string& f) { fs::resize_file(part(f, 3), lastFrameOffset(f) + 10); }, 1,
         OpenStatus::Ok, 9},
        {"the last part cut to its tables",
         [&](const std::string& f) { fs::resize_file(part(f, 3), kPartThreeTables); }, 3,
         OpenStatus::Ok, 8},
        {"the last part missing is a shorter clip",
         [](const std::string& f) { fs::remove(part(f, 3)); }, 2, OpenStatus::Ok, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is emptied and written again, so no case sees the damage of the one before.
        const std::string first = partedClip("broken");
        c.damage(first);
        std::unique_ptr<ClipFile> clip;
        // ASSERT, since the checks below use clip, which would be null after a failed open.
        ASSERT_EQ(ClipFile::open(part(first, c.openedAt), clip), c.want);
        if (c.want != OpenStatus::Ok) {
            continue;
        }
        EXPECT_EQ(clip->header().frameCount, c.frames);
        // A frame's sound is stored after its picture: a cut keeps no sound
        // of a frame it cut.
        EXPECT_EQ(clip->header().audio.sampleCount, c.frames * 2000u);
        std::vector<r3dformat::Item> items;
        // The last frame kept must be readable: with 9 frames this is frame 8, the first of the
        // cut part 3.
        EXPECT_EQ(clip->frameItems(c.frames - 1, items), FrameStatus::Ok);
        // Only the sizes are compared, as the two pictures differ. That both decode is checked
        // inside decodedBand().
        EXPECT_EQ(decodedBand(*clip, 1, c.frames - 1).size(), decodedBand(*clip, 0, 0).size());
        EXPECT_EQ(clip->frameItems(c.frames, items), FrameStatus::OutOfRange);
    }
}

// Two R3D NE files with names like parts 1 and 2 lie side by side. Opening the second must give
// its own 2 frames, where a join would give 4.
TEST(ClipParts, AnR3dNeFileIsNeverJoinedWithANeighbour)
{
    r3dclip::ClipSpec spec = smallSpec(64, 34, 2);
    spec.r3dNe = true;
    const std::string first = folderFor("r3d-ne") + "/DSC_001.R3D";
    r3dclip::writeClip(first, spec);
    r3dclip::writeClip(part(first, 2), spec);
    const auto clip = openClip(part(first, 2));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->header().kind, r3dformat::FileKind::NikonR3dNe);
    EXPECT_EQ(clip->header().frameCount, 2u);
    EXPECT_EQ(clip->partCount(), 1u);
    EXPECT_EQ(clip->findClipItem("redcode")->stringValue, "R3D NE");
    EXPECT_EQ(clip->findClipItem("sensor_name")->stringValue, "NIKON");
}

// A single byte off the end refuses a clip of one file, while the last part of a set may lose the
// same byte and keep all 10 frames.
TEST(ClipParts, AClipOfOneFileCutShortIsStillRefused)
{
    r3dclip::ClipSpec spec = partedSpec();
    spec.partFrames = 0;
    // One plain name and one shaped like a first part: the name alone must not earn the tolerance
    // that a last part gets.
    for (const char* name : {"single.r3d", "A001_C002_0514AB_001.R3D"}) {
        const std::string path = folderFor("single") + "/" + name;
        r3dclip::writeClip(path, spec);
        cutShort(path, 1);
        std::unique_ptr<ClipFile> clip;
        EXPECT_EQ(ClipFile::open(path, clip), OpenStatus::Corrupt) << name;
    }
}

TEST(ClipParts, SidecarsBesideThePartsAreListedAndOthersIgnored)
{
    r3dclip::ClipSpec spec = partedSpec();
    // This clip item names the LUT, which is why ShowLook.cube is listed and Other.cube is not.
    spec.meta = {{"3d_lut", "ShowLook.cube"}};
    const std::string first = partedClip("sidecars", spec);
    const fs::path folder = fs::path(first).parent_path();
    for (const char* name : {"A001_C001_0514AB.RMD", "A001_C001_0514AB.wav", "ShowLook.cube",
                             "A001_C001_0514AB.txt", "A001_C002_0514AB.RMD", "Other.cube"}) {
        // One byte is no valid sidecar of any kind, so the roles expected below can only come from
        // the names.
        writeFile((folder / name).string(), {'x'});
    }
    const auto clip = openClip(part(first, 2));
    ASSERT_TRUE(clip);
    std::vector<std::pair<std::string, FileRole>> listed;
    for (const r3dformat::ClipMember& m : clip->members()) {
        listed.emplace_back(fs::path(m.path).filename().string(), m.role);
    }
    // The order counts, as whole vectors are compared: parts by number, then metadata, sound and
    // LUT. The .txt file, the RMD of clip C002 and Other.cube must be absent.
    const std::vector<std::pair<std::string, FileRole>> expected = {
        {"A001_C001_0514AB_001.R3D", FileRole::Part}, {"A001_C001_0514AB_002.R3D", FileRole::Part},
        {"A001_C001_0514AB_003.R3D", FileRole::Part}, {"A001_C001_0514AB.RMD", FileRole::Metadata},
        {"A001_C001_0514AB.wav", FileRole::Audio},    {"ShowLook.cube", FileRole::Lut},
    };
    EXPECT_EQ(listed, expected);
}

TEST(ClipParts, AFolderThatCannotBeListedStillOpensItsClips)
{
    // Root passes the permission check, so the folder would still be listed and the test would
    // prove nothing.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root lists every folder";
    }
    const std::string first = partedClip("unlisted");
    const fs::path folder = fs::path(first).parent_path();
    r3dclip::ClipSpec one = smallSpec(64, 34, 2);
    r3dclip::writeClip((folder / "single.r3d").string(), one);
    // Without read permission the folder cannot be listed, but execute permission still lets files
    // be opened by name. Parts must therefore be found by working out their names.
    fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec);
    std::unique_ptr<ClipFile> parted, single;
    // Both results are kept and checked only after the permissions are back: an ASSERT that
    // returned early would leave a folder that the next run could not empty.
    const OpenStatus partedStatus = ClipFile::open(part(first, 2), parted);
    const OpenStatus singleStatus = ClipFile::open((folder / "single.r3d").string(), single);
    fs::permissions(folder, fs::perms::owner_all);
    ASSERT_EQ(partedStatus, OpenStatus::Ok);
    EXPECT_EQ(parted->header().frameCount, 10u);
    EXPECT_EQ(singleStatus, OpenStatus::Ok);
}

TEST(ClipParts, RewritingWithFewerPartsRemovesTheOldOnes)
{
    const std::string first = partedClip("rewritten");
    r3dclip::ClipSpec shorter = partedSpec();
    // 5 frames in parts of 4 make two files, of 4 and 1. The old part 3 starts at frame 8 and
    // would not fit behind them.
    shorter.frames = 5;
    r3dclip::writeClip(first, shorter);
    EXPECT_TRUE(fs::exists(part(first, 2)));
    EXPECT_FALSE(fs::exists(part(first, 3)));
    const auto clip = openClip(first);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->header().frameCount, 5u);
}

TEST(ClipParts, WriterRefusesNamesThatAreNotAFirstPart)
{
    r3dclip::ClipSpec spec = partedSpec();
    const std::string folder = folderFor("names");
    // A name without a part number, one with number 2, and one whose number has a single digit.
    for (const char* name : {"shot.r3d", "A001_C001_0514AB_002.R3D", "A001_C001_0514AB_1.R3D"}) {
        EXPECT_THROW(r3dclip::writeClip(folder + "/" + name, spec), std::runtime_error) << name;
    }
    // The refusal has to come before anything is written, so no half-made clip stays behind.
    EXPECT_TRUE(fs::is_empty(folder));
}

} // namespace
