// Several readers of one descriptor at work on several threads while other
// threads open and close clips, probe them, and start and stop descriptors
// of their own. Each reader is used by one thread only, as the host's
// contract says; everything they share -- the descriptor, the SDK, the
// decoder module -- must hold up. Run under ThreadSanitizer by test-tsan.
#include "Support.h"

#include "DozudI3Z.h"

#include <ZanFB/IOException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace reliability;
using ZanMovie::DozudI3Z;
using ZanMovie::DozudI3ZIO;
using ZanMovie::MovieInfo;
using ReadRequest = ZanMovie::Movie::ReadRequest;

namespace {

const int kFrames = 4;
// 16-bit RGB interleaved: six bytes a pixel.
const std::size_t kBytesPerPixel = 6;

struct Clips
{
    std::string plain, hdrx;
};

const Clips& clips()
{
    static const Clips made = [] {
        Clips c;
        c.plain = makeClip("threads-plain.r3d", smallSpec(kFrames));
        r3dclip::ClipSpec hdrx = smallSpec(kFrames);
        hdrx.hdrx = true;
        c.hdrx = makeClip("threads-hdrx.r3d", hdrx);
        return c;
    }();
    return made;
}

struct Descriptor
{
    Descriptor()
    {
        io.setStringAttribute("VideoPixelType", "PixelType_16Bit_RGB_Interleaved");
        io.setStringAttribute("VideoDecodeMode", "DECODE_HALF_RES_GOOD");
        io.setPluginPath(ROZ_PLUGIN_MODULE);
        io.init();
    }
    std::unique_ptr<DozudI3Z> opened(const std::string& path) const
    {
        std::unique_ptr<DozudI3Z> reader(static_cast<DozudI3Z*>(io.movieReader()));
        if (!reader) {
            throw std::runtime_error("the SDK did not start");
        }
        reader->open(path, MovieInfo(), ReadRequest());
        return reader;
    }
    DozudI3ZIO io;
};

std::vector<unsigned char> decodeFrame(DozudI3Z& reader, int frame)
{
    FrameBuffers fbs;
    ReadRequest request;
    request.frame = frame;
    reader.imagesAtFrame(request, fbs.list);
    return packedPixels(*fbs.list.front(), kBytesPerPixel);
}

// Every frame of both clips, decoded on one thread before the others start.
struct Expected
{
    std::vector<std::vector<unsigned char>> plain, hdrx;
};

Expected decodeAlone(const Descriptor& d)
{
    Expected e;
    auto plain = d.opened(clips().plain);
    auto hdrx = d.opened(clips().hdrx);
    for (int f = 1; f <= kFrames; ++f) {
        e.plain.push_back(decodeFrame(*plain, f));
        e.hdrx.push_back(decodeFrame(*hdrx, f));
    }
    return e;
}

// Threads that record their failures as counts, so that a failure on a
// worker is reported by the test's own thread.
class Workers
{
  public:
    template <typename F> void start(F work)
    {
        m_threads.emplace_back([this, work] {
            try {
                work(m_failures);
            } catch (const std::exception&) {
                ++m_failures;
                m_exception = true;
            }
        });
    }
    int join()
    {
        for (std::thread& t : m_threads) {
            t.join();
        }
        m_threads.clear();
        return m_failures.load() + (m_exception ? 1000 : 0);
    }

  private:
    std::vector<std::thread> m_threads;
    std::atomic<int> m_failures{0};
    std::atomic<bool> m_exception{false};
};

void decodeRounds(const Descriptor& d, const Expected& expected, bool hdrx, int rounds,
                  std::atomic<int>& failures)
{
    auto reader = d.opened(hdrx ? clips().hdrx : clips().plain);
    const auto& frames = hdrx ? expected.hdrx : expected.plain;
    for (int round = 0; round < rounds; ++round) {
        for (int f = 1; f <= kFrames; ++f) {
            failures += decodeFrame(*reader, f) != frames[std::size_t(f) - 1];
        }
    }
}

TEST(Concurrency, ReadersDecodeWhileOthersOpenCloseCloneAndProbe)
{
    const Descriptor d;
    const Expected expected = decodeAlone(d);
    std::atomic<bool> decoding{true};

    Workers decoders;
    for (int t = 0; t < 3; ++t) {
        decoders.start([&, t](std::atomic<int>& failures) {
            decodeRounds(d, expected, t % 2 == 1, 3, failures);
        });
    }
    Workers others;
    // Clips opened, decoded once, cloned and closed, over and over.
    others.start([&](std::atomic<int>& failures) {
        for (int i = 0; decoding || i < 3; ++i) {
            auto reader = d.opened(i % 2 ? clips().hdrx : clips().plain);
            std::unique_ptr<ZanMovie::Movie> copy(reader->clone());
            reader.reset();
            FrameBuffers fbs;
            ReadRequest request;
            request.frame = 1 + i % kFrames;
            copy->imagesAtFrame(request, fbs.list);
            failures += packedPixels(*fbs.list.front(), kBytesPerPixel) !=
                        (i % 2 ? expected.hdrx : expected.plain)[std::size_t(i % kFrames)];
        }
    });
    // Descriptions probed, and a missing clip refused, alongside.
    others.start([&](std::atomic<int>& failures) {
        for (int i = 0; decoding || i < 3; ++i) {
            MovieInfo info;
            d.io.getMovieInfo(i % 2 ? clips().hdrx : clips().plain, info);
            failures += info.end != kFrames || info.width != 32 || info.height != 68;
            std::unique_ptr<DozudI3Z> reader(static_cast<DozudI3Z*>(d.io.movieReader()));
            try {
                reader->open(clips().plain + ".missing", MovieInfo(), ReadRequest());
                ++failures;
            } catch (const ZanFB::IOException&) {
            }
        }
    });
    EXPECT_EQ(decoders.join(), 0);
    decoding = false;
    EXPECT_EQ(others.join(), 0);
}

// The SDK's start count is process-wide: descriptors started and destroyed
// on one thread must neither stop nor disturb the readers of another
// descriptor decoding on other threads.
TEST(Concurrency, DescriptorsStartAndStopWhileReadersDecode)
{
    const Descriptor d;
    const Expected expected = decodeAlone(d);
    std::atomic<bool> decoding{true};

    Workers decoders;
    for (int t = 0; t < 2; ++t) {
        decoders.start(
            [&, t](std::atomic<int>& failures) { decodeRounds(d, expected, t == 1, 4, failures); });
    }
    Workers others;
    others.start([&](std::atomic<int>& failures) {
        for (int i = 0; decoding || i < 3; ++i) {
            Descriptor passing;
            auto reader = passing.opened(clips().plain);
            failures += decodeFrame(*reader, 2) != expected.plain[1];
        }
    });
    EXPECT_EQ(decoders.join(), 0);
    decoding = false;
    EXPECT_EQ(others.join(), 0);
}

// A host reads one decoded frame's labels from several threads at once (a
// viewer, a cache, a metadata panel). Lookups are const and stay safe to
// share, though the frame buffer remembers where the last lookup ended:
// every thread, each walking the names in its own order, finds every value.
TEST(Concurrency, ThreadsReadTheLabelsOfOneFrameBufferAtOnce)
{
    const Descriptor d;
    auto reader = d.opened(clips().hdrx);
    FrameBuffers fbs;
    ReadRequest request;
    request.frame = 2;
    reader->imagesAtFrame(request, fbs.list);
    const ZanFB::FrameBuffer& fb = *fbs.list.front();

    std::vector<std::pair<std::string, std::string>> labels;
    for (const auto& attribute : fb.attributes()) {
        labels.emplace_back(attribute->name(), attribute->valueAsString());
    }
    ASSERT_GT(labels.size(), 40u);

    Workers lookers;
    const int kThreads = 4;
    for (int t = 0; t < kThreads; ++t) {
        lookers.start([&, t](std::atomic<int>& failures) {
            const std::size_t n = labels.size();
            const std::size_t start = n * std::size_t(t) / kThreads;
            for (int round = 0; round < 200; ++round) {
                for (std::size_t k = 0; k < n; ++k) {
                    // Odd threads walk backwards, so that the threads keep
                    // moving the remembered place under one another.
                    const std::size_t i = t % 2 ? (start + n - k) % n : (start + k) % n;
                    const ZanFB::FBAttribute* found = fb.findAttribute(labels[i].first);
                    failures += !found || found->valueAsString() != labels[i].second;
                }
                failures += fb.findAttribute("RED/no such item") != nullptr;
            }
        });
    }
    EXPECT_EQ(lookers.join(), 0);
}

} // namespace
