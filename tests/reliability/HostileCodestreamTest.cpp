// Coded bands damaged or crafted on purpose, each made whole again in its
// own checks (the CRC of every level in its head, the CRC of its head in
// the band index), so that the damage reaches the decoder: the frame they
// are in ends in the reader's decode-failed error at full, quarter and
// sixteenth resolution, and the next frame of the same clip still decodes.
#include "Support.h"

#include "DozudI3Z.h"

#include <ZanFB/IOException.h>
#include <r3dformat/BandCodec.h>

#include "BandLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace reliability;
using ZanMovie::DozudI3Z;
using ZanMovie::DozudI3ZIO;
using ZanMovie::MovieInfo;
using ReadRequest = ZanMovie::Movie::ReadRequest;
using Bytes = std::vector<unsigned char>;

namespace {

// The frame whose bands are damaged (host frame 2) and its neighbours.
constexpr std::size_t kDamagedFrame = 1;

struct BandRef
{
    std::size_t entry, offset, size;
};

BandRef bandOf(const Bytes& b, std::size_t track, std::size_t frame, std::size_t band)
{
    const std::size_t entry = bandEntryAt(b, track, frame, band);
    return {entry, std::size_t(loadField<std::uint64_t>(b, entry)),
            loadField<std::uint32_t>(b, entry + 8)};
}

// A band edit: the band's bytes as a vector to change, shorten or replace.
using Edit = std::function<void(Bytes& band, const Bytes& clip)>;

std::uint32_t levelsOf(const Bytes& clip)
{
    return loadField<std::uint32_t>(clip, r3dformat::layout::kLevelsAt);
}

// Applies `edit` to band `band` of track 0 of the damaged frame, writes the
// result at the end of the file when it grew, makes its levels' CRCs right
// for their bytes, and fixes size and CRC in the index.
void damageBand(Bytes& clip, std::size_t band, const Edit& edit)
{
    const BandRef ref = bandOf(clip, 0, kDamagedFrame, band);
    Bytes coded(clip.begin() + std::ptrdiff_t(ref.offset),
                clip.begin() + std::ptrdiff_t(ref.offset + ref.size));
    edit(coded, clip);
    const std::uint32_t levels = levelsOf(clip);
    r3dformat::resealBand(coded.data(), coded.size(), levels);
    std::size_t at = ref.offset;
    if (coded.size() > ref.size) {
        at = clip.size();
        clip.insert(clip.end(), coded.begin(), coded.end());
    } else {
        std::copy(coded.begin(), coded.end(), clip.begin() + std::ptrdiff_t(at));
    }
    storeField<std::uint64_t>(clip, ref.entry, at);
    storeField<std::uint32_t>(clip, ref.entry + 8, std::uint32_t(coded.size()));
    storeField<std::uint32_t>(clip, ref.entry + 12,
                              r3dformat::bandChecksum(clip.data() + at, coded.size(), levels));
}

namespace band = r3dformat::band;

// Offsets in the head: a field of level k's entry, and where its frame
// starts.
std::size_t entryAt(std::size_t k, std::size_t field)
{
    return band::kFixedHeadBytes + k * band::kLevelEntryBytes + field;
}
std::size_t frameAt(const Bytes& coded, std::size_t k, std::uint32_t levels)
{
    std::size_t at = r3dformat::bandHeadBytes(levels);
    for (std::size_t i = 0; i < k; ++i) {
        at += loadField<std::uint32_t>(coded, entryAt(i, 0));
    }
    return at;
}

Edit setByte(std::size_t at, unsigned char value)
{
    return [=](Bytes& b, const Bytes&) { b[at] = value; };
}
template <typename T> Edit setValue(std::size_t at, T value)
{
    return [=](Bytes& b, const Bytes&) { storeField<T>(b, at, value); };
}

// Replaces the coarsest level's frame by what `change` makes of it, and
// its size in the head to match.
Edit changeCoarsestFrame(std::function<void(Bytes& frame)> change)
{
    return [=](Bytes& b, const Bytes& clip) {
        const std::size_t from = frameAt(b, 0, levelsOf(clip)), to = frameAt(b, 1, levelsOf(clip));
        Bytes frame(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(to));
        change(frame);
        b.erase(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(to));
        b.insert(b.begin() + std::ptrdiff_t(from), frame.begin(), frame.end());
        storeField<std::uint32_t>(b, entryAt(0, 0), std::uint32_t(frame.size()));
    };
}

constexpr std::size_t kSize = 0, kBytes = 8, kSteps = 12;

struct Case
{
    std::string name;
    std::size_t band;
    Edit edit;
};

std::vector<Case> cases()
{
    return {
        // Head damage.
        {"an unknown transform", 0, setByte(0, 2)},
        {"a lossy band claiming the 5/3", 0, setByte(0, band::kReversible53)},
        {"other levels than the clip's", 0, setByte(1, 4)},
        {"a reserved head byte set", 0, setByte(3, 1)},
        {"a level of 0 bytes", 0, setValue<std::uint32_t>(entryAt(0, kSize), 0)},
        {"a level size of 2^32 - 1", 0, setValue<std::uint32_t>(entryAt(0, kSize), 0xffffffffu)},
        {"level sizes one past the band", 0,
         [](Bytes& b, const Bytes&) {
             storeField<std::uint32_t>(b, entryAt(1, kSize),
                                       loadField<std::uint32_t>(b, entryAt(1, kSize)) + 1);
         }},
        {"0 bytes a coefficient", 0, setByte(entryAt(0, kBytes), 0)},
        {"4 bytes a coefficient", 0, setByte(entryAt(0, kBytes), 4)},
        {"a byte a coefficient fewer than coded", 0,
         [](Bytes& b, const Bytes&) { b[entryAt(0, kBytes)] -= 1; }},
        {"a reserved byte of a level entry set", 0, setByte(entryAt(1, kBytes + 1), 1)},
        {"a step of 0", 0, setValue<float>(entryAt(0, kSteps), 0.0f)},
        {"a step that is not a number", 0,
         setValue<float>(entryAt(1, kSteps + 4), std::numeric_limits<float>::quiet_NaN())},
        {"a step past the coarsest", 0, setValue<float>(entryAt(2, kSteps), 1e9f)},
        {"a step where the low band has none", 0, setValue<float>(entryAt(0, kSteps + 4), 1.0f)},
        // The bytes of another band, another geometry; a band cut short.
        {"the short last band's bytes in a full band", 0,
         [](Bytes& b, const Bytes& clip) {
             const BandRef other = bandOf(clip, 0, kDamagedFrame, 1);
             b.assign(clip.begin() + std::ptrdiff_t(other.offset),
                      clip.begin() + std::ptrdiff_t(other.offset + other.size));
         }},
        {"truncated to its head", 0,
         [](Bytes& b, const Bytes& clip) { b.resize(r3dformat::bandHeadBytes(levelsOf(clip))); }},
        // Coded-data damage, in the level every decode reads.
        {"a coarsest level that is not a zstd frame", 1,
         changeCoarsestFrame([](Bytes& f) { std::fill(f.begin(), f.end(), 0x5a); })},
        {"a coarsest level's frame cut short", 0,
         changeCoarsestFrame([](Bytes& f) { f.pop_back(); })},
        {"a coarsest level decompressing to more than its subbands", 0,
         changeCoarsestFrame([](Bytes& f) { f.insert(f.end(), f.begin(), f.end()); })},
    };
}

class HostileCodestreams : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        r3dclip::ClipSpec spec = smallSpec(3);
        spec.pattern = r3dclip::Pattern::Noise;
        good_ = new Bytes(readBytes(makeClip("codestreams.r3d", spec)));
    }
    static void TearDownTestSuite() { delete good_; }

    HostileCodestreams()
    {
        m_io.setPluginPath(ROZ_PLUGIN_MODULE);
        ::unsetenv("DOZUDI3Z_ARGS");
        m_io.init();
    }

    // The message of each host frame's decode, empty when it decoded.
    std::vector<std::string> decodeEachFrame(const std::string& path, const std::string& mode) const
    {
        std::unique_ptr<DozudI3Z> movie(static_cast<DozudI3Z*>(m_io.movieReader()));
        movie->setStringAttribute("VideoDecodeMode", mode);
        movie->open(path, MovieInfo(), ReadRequest());
        std::vector<std::string> messages;
        for (int frame = movie->movieInfo().start; frame <= movie->movieInfo().end; ++frame) {
            FrameBuffers fbs;
            ReadRequest request;
            request.frame = frame;
            try {
                movie->imagesAtFrame(request, fbs.list);
                messages.emplace_back();
            } catch (const ZanFB::IOException& error) {
                messages.push_back(error.message());
            }
        }
        return messages;
    }

    static Bytes* good_;
    DozudI3ZIO m_io;
};
Bytes* HostileCodestreams::good_ = nullptr;

TEST_F(HostileCodestreams, EachFailsItsFrameAndTheNextFrameDecodes)
{
    const std::string failed =
        "RED: decode failed at frame 2, error code: " + std::to_string(R3DSDK::DSDecodeFailed);
    for (const Case& c : cases()) {
        Bytes bytes = *good_;
        damageBand(bytes, c.band, c.edit);
        const std::string path = scratchPath("codestream.r3d");
        writeBytes(path, bytes);
        for (const char* mode :
             {"DECODE_FULL_RES_PREMIUM", "DECODE_QUARTER_RES_GOOD", "DECODE_SIXTEENTH_RES_GOOD"}) {
            SCOPED_TRACE(c.name + std::string(", ") + mode);
            const std::vector<std::string> messages = decodeEachFrame(path, mode);
            ASSERT_EQ(messages.size(), 3u);
            EXPECT_EQ(messages[0], "");
            EXPECT_EQ(messages[1], failed);
            EXPECT_EQ(messages[2], "");
        }
    }
}

} // namespace
