// Band codestreams damaged or crafted on purpose, each with its CRC-32 made
// right again in the band index, so that the damage reaches the codec: the
// frame they are in ends in the reader's decode-failed error, and the next
// frame of the same clip still decodes.
#include "Support.h"

#include "DozudI3Z.h"

#include <ZanFB/IOException.h>
#include <r3dformat/ClipWriter.h>

#include <gtest/gtest.h>

#include <functional>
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

// A codestream edit: the band's bytes as a vector to change, shorten or
// replace.
using Edit = std::function<void(Bytes& codestream, const Bytes& clip)>;

// Applies `edit` to band `band` of track 0 of the damaged frame, writes the
// result at the end of the file when it grew, and fixes size and CRC-32.
void damageBand(Bytes& clip, std::size_t band, const Edit& edit)
{
    const BandRef ref = bandOf(clip, 0, kDamagedFrame, band);
    Bytes codestream(clip.begin() + std::ptrdiff_t(ref.offset),
                     clip.begin() + std::ptrdiff_t(ref.offset + ref.size));
    edit(codestream, clip);
    std::size_t at = ref.offset;
    if (codestream.size() > ref.size) {
        at = clip.size();
        clip.insert(clip.end(), codestream.begin(), codestream.end());
    } else {
        std::copy(codestream.begin(), codestream.end(), clip.begin() + std::ptrdiff_t(at));
    }
    storeField<std::uint64_t>(clip, ref.entry, at);
    storeField<std::uint32_t>(clip, ref.entry + 8, std::uint32_t(codestream.size()));
    storeField<std::uint32_t>(clip, ref.entry + 12,
                              r3dformat::ClipWriter::crc(clip.data() + at, codestream.size()));
}

// Offset of the first marker `code` in the codestream's headers.
std::size_t markerAt(const Bytes& cs, std::uint16_t code)
{
    for (std::size_t p = 0; p + 1 < cs.size(); ++p) {
        if (cs[p] == 0xff && cs[p + 1] == (code & 0xff)) {
            return p;
        }
    }
    throw std::runtime_error("no such marker");
}

Edit setByte(std::uint16_t marker, std::size_t past, unsigned char value)
{
    return [=](Bytes& cs, const Bytes&) { cs[markerAt(cs, marker) + past] = value; };
}
Edit setWord(std::uint16_t marker, std::size_t past, std::uint32_t value)
{
    return [=](Bytes& cs, const Bytes&) {
        const std::size_t at = markerAt(cs, marker) + past;
        for (int i = 0; i < 4; ++i) {
            cs[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
        }
    };
}

constexpr std::uint16_t kSiz = 0xff51, kCod = 0xff52, kQcd = 0xff5c, kSot = 0xff90, kSod = 0xff93;

struct Case
{
    std::string name;
    std::size_t band;
    Edit edit;
};

std::vector<Case> cases()
{
    return {
        // Header damage.
        {"SIZ claims another width", 0, setWord(kSiz, 6, 33)},
        {"SIZ claims another height", 0, setWord(kSiz, 10, 63)},
        {"SIZ claims three components", 0, setByte(kSiz, 39, 3)},
        {"SIZ claims 8-bit samples", 0, setByte(kSiz, 40, 7)},
        {"SIZ claims signed samples", 0, setByte(kSiz, 40, 0x8f)},
        {"COD claims four levels", 0, setByte(kCod, 9, 4)},
        {"COD claims another progression", 0, setByte(kCod, 5, 0)},
        {"COD claims another code-block size", 0, setByte(kCod, 10, 2)},
        {"QCD of another style", 0, setByte(kQcd, 4, 0x20)},
        {"QCD exponent past 32-bit samples", 0, setByte(kQcd, 5, 0xf8)},
        {"SOT claims another tile-part length", 0, setWord(kSot, 6, 1000)},
        {"a marker the writer never makes", 0, setByte(kCod, 1, 0x53)},
        // The codestream of another band, another geometry.
        {"the short last band's codestream in a full band", 0,
         [](Bytes& cs, const Bytes& clip) {
             const BandRef other = bandOf(clip, 0, kDamagedFrame, 1);
             cs.assign(clip.begin() + std::ptrdiff_t(other.offset),
                       clip.begin() + std::ptrdiff_t(other.offset + other.size));
         }},
        // Truncated codestreams.
        {"truncated to its main header", 0,
         [](Bytes& cs, const Bytes&) { cs.resize(markerAt(cs, kSot)); }},
        {"truncated in its packets", 0, [](Bytes& cs, const Bytes&) { cs.resize(cs.size() / 2); }},
        {"its end marker lost", 1, [](Bytes& cs, const Bytes&) { cs.pop_back(); }},
        // Coded-data damage.
        {"packet header bytes of 0xff", 0,
         [](Bytes& cs, const Bytes&) {
             const std::size_t at = markerAt(cs, kSod) + 2;
             std::fill(cs.begin() + std::ptrdiff_t(at), cs.begin() + std::ptrdiff_t(at + 8), 0xff);
         }},
        {"packets claiming more bytes than the tile-part has", 1,
         [](Bytes& cs, const Bytes&) {
             const std::size_t at = markerAt(cs, kSod) + 2;
             std::fill(cs.begin() + std::ptrdiff_t(at), cs.end() - 2, 0xfe);
         }},
        {"coded data appended past the packets", 0,
         [](Bytes& cs, const Bytes&) { cs.insert(cs.end() - 2, 64, 0x00); }},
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
