#include "Fixtures.h"

#include <R3DSDK.h>

#include <algorithm>
#include <thread>

using namespace fixtures;
using r3dformat::FrameStatus;
using r3dformat::Item;
using r3dformat::ItemType;

namespace {

const Item* find(const std::vector<Item>& items, const std::string& key)
{
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.key == key; });
    return it == items.end() ? nullptr : &*it;
}

TEST(ClipContainer, HeaderAndItemsRoundTrip)
{
    r3dclip::ClipSpec spec = smallSpec(64, 40, 27);
    spec.fps = 25;
    spec.hdrx = true;
    spec.hdrStops = 2.5f;
    spec.sensor = "HELIUM 8K S35";
    spec.meta = {{"iso", "1600"},
                 {"exposure_compensation", "0.5"},
                 {"look_name", "Show LUT v2"},
                 {"take", "7"}};
    spec.frameMeta = {{"scene", "12A"}, {"slate_gain", "1.5"}};
    auto clip = openClip(makeClip("roundtrip.r3d", spec));
    ASSERT_TRUE(clip);

    const r3dformat::Header& h = clip->header();
    EXPECT_EQ(h.width, 64u);
    EXPECT_EQ(h.height, 40u);
    EXPECT_EQ(h.frameCount, 27u);
    EXPECT_EQ(h.fps, 25.0f);
    EXPECT_EQ(h.trackCount, 2u);
    EXPECT_EQ(h.hdrStops, 2.5f);
    EXPECT_EQ(h.blackLevel, 256);
    EXPECT_EQ(h.whiteLevel, 65000);
    EXPECT_EQ(h.whiteLinear, 16.0f);
    EXPECT_EQ(h.look.iso, 1600u); // the header follows the overridden items
    EXPECT_EQ(h.look.kelvin, 5600.0f);
    EXPECT_EQ(h.look.exposure, 0.5f);
    EXPECT_EQ(h.look.colorSpace, R3DSDK::ImageColorREDWideGamutRGB);
    EXPECT_EQ(h.look.gammaCurve, R3DSDK::ImageGammaLog3G10);
    EXPECT_EQ(h.planeWidth, 32u);
    EXPECT_EQ(h.planeHeight, 20u);
    EXPECT_EQ(h.bandCount, 1u);

    const auto& items = clip->clipItems();
    EXPECT_GE(items.size(), 30u);
    for (const char* key :
         {R3DSDK::RMD_CAMERA_MODEL, R3DSDK::RMD_CAMERA_SERIAL, R3DSDK::RMD_SENSOR_NAME,
          R3DSDK::RMD_ISO, R3DSDK::RMD_KELVIN, R3DSDK::RMD_TINT, R3DSDK::RMD_EXPOSURE_COMPENSATION,
          R3DSDK::RMD_HDR_MODE, R3DSDK::RMD_HDR_STOPS}) {
        EXPECT_NE(find(items, key), nullptr) << key;
    }
    EXPECT_EQ(clip->findClipItem("sensor_name")->stringValue, "HELIUM 8K S35");
    EXPECT_EQ(clip->findClipItem("hdr_mode")->intValue, 2);
    EXPECT_EQ(clip->findClipItem("hdr_stops")->asString(), "2.5");
    EXPECT_EQ(clip->findClipItem("record_framerate")->asFloat(), 25.0f);
    EXPECT_EQ(clip->findClipItem("clip_name")->stringValue, "roundtrip");
    // Overrides keep their place and take the type their text has.
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](auto& i) { return i.key == "iso"; }), 1);
    EXPECT_EQ(find(items, "iso")->type, ItemType::Int);
    EXPECT_EQ(find(items, "iso")->intValue, 1600);
    EXPECT_EQ(find(items, "exposure_compensation")->type, ItemType::Float);
    EXPECT_EQ(find(items, "look_name")->stringValue, "Show LUT v2");
    EXPECT_EQ(find(items, "take")->type, ItemType::Int);

    std::vector<Item> frame;
    ASSERT_EQ(clip->frameItems(26, frame), FrameStatus::Ok);
    EXPECT_EQ(find(frame, "timecode")->stringValue, "00:00:01:01");
    EXPECT_EQ(find(frame, "frame_number")->intValue, 26);
    EXPECT_EQ(find(frame, "exposure_time_us")->intValue, 20000); // 180 degrees at 25 fps
    EXPECT_EQ(find(frame, "scene")->stringValue, "12A");
    EXPECT_EQ(find(frame, "slate_gain")->floatValue, 1.5);
    ASSERT_EQ(clip->frameItems(3, frame), FrameStatus::Ok);
    EXPECT_EQ(find(frame, "timecode")->stringValue, "00:00:00:03");
    EXPECT_EQ(clip->frameItems(27, frame), FrameStatus::OutOfRange);
    EXPECT_TRUE(frame.empty());
}

TEST(ClipContainer, HdrModeOverrideLeavesTheTracksAlone)
{
    r3dclip::ClipSpec spec = smallSpec(32, 32, 1);
    spec.meta = {{"hdr_mode", "2"}};
    auto clip = openClip(makeClip("hdrmode.r3d", spec));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->findClipItem("hdr_mode")->intValue, 2);
    EXPECT_EQ(clip->header().trackCount, 1u);
    fixtures::Band band = bandFor(clip->header(), 0, 0);
    EXPECT_EQ(clip->decodeBand(1, 0, 0, 0, band.planes), FrameStatus::OutOfRange);
    EXPECT_EQ(clip->decodeBand(0, 0, 0, 0, band.planes), FrameStatus::Ok);
}

TEST(ClipContainer, ClipWithoutFramesOpens)
{
    auto clip = openClip(makeClip("empty.r3d", smallSpec(48, 32, 0)));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->header().frameCount, 0u);
    EXPECT_GE(clip->clipItems().size(), 30u);
    std::vector<Item> items;
    EXPECT_EQ(clip->frameItems(0, items), FrameStatus::OutOfRange);
    fixtures::Band band = bandFor(clip->header(), 0, 0);
    EXPECT_EQ(clip->decodeBand(0, 0, 0, 0, band.planes), FrameStatus::OutOfRange);
}

TEST(ClipContainer, FailedWriteLeavesNothingBehind)
{
    const std::string path = pathFor("refused.r3d");
    r3dclip::ClipSpec spec = smallSpec(32, 32, 2);
    spec.corruptFrames = {5};
    try {
        r3dclip::writeClip(path, spec);
        FAIL() << "a frame outside the clip was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_THROW(r3dclip::writeClip(pathFor("no/such/dir/x.r3d"), smallSpec(32, 32, 1)),
                 std::runtime_error);
    for (const auto& entry : std::filesystem::directory_iterator(scratchDir())) {
        EXPECT_EQ(entry.path().string().find("refused.r3d"), std::string::npos) << entry.path();
    }
}

TEST(ClipContainer, RewritingAClipReplacesItWhole)
{
    const std::string path = makeClip("rewrite.r3d", smallSpec(32, 32, 3));
    r3dclip::writeClip(path, smallSpec(40, 36, 1));
    auto clip = openClip(path);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->header().width, 40u);
    EXPECT_EQ(clip->header().frameCount, 1u);
}

// Const reads from several threads at once give what one thread gets.
TEST(ClipContainer, ConcurrentDecodesAgree)
{
    r3dclip::ClipSpec spec = smallSpec(128, 136, 3);
    spec.hdrx = true;
    auto clip = openClip(makeClip("threads.r3d", spec));
    ASSERT_TRUE(clip);
    const r3dformat::Header& h = clip->header();
    auto decodeAll = [&](std::vector<std::uint16_t>& all) {
        for (std::size_t t = 0; t < h.trackCount; ++t) {
            for (std::size_t f = 0; f < h.frameCount; ++f) {
                for (std::uint32_t b = 0; b < h.bandCount; ++b) {
                    fixtures::Band band = bandFor(h, b, int(f % 3));
                    if (clip->decodeBand(t, f, b, int(f % 3), band.planes) != FrameStatus::Ok) {
                        return false;
                    }
                    all.insert(all.end(), band.samples.begin(), band.samples.end());
                    std::vector<Item> items;
                    if (clip->frameItems(f, items) != FrameStatus::Ok) {
                        return false;
                    }
                }
            }
        }
        return true;
    };
    std::vector<std::uint16_t> reference;
    ASSERT_TRUE(decodeAll(reference));
    std::vector<std::vector<std::uint16_t>> results(4);
    std::vector<char> ok(results.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] { ok[i] = decodeAll(results[i]); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_TRUE(ok[i]);
        EXPECT_EQ(results[i], reference) << "thread " << i;
    }
}

} // namespace
