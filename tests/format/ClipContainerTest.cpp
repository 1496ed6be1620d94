/*
 * Builds small clips from a ClipSpec, writes them to disk, opens them again and compares what the
 * reader returns with literal values. The path is the same in most tests: smallSpec gives a base
 * spec, the test changes some fields, makeClip writes the file and returns its path, and openClip
 * yields the object whose header, items and bands are queried. Reads report a FrameStatus, while a
 * refused write throws std::runtime_error. The tests share a scratch directory, and some loops
 * write the same file name repeatedly, so those rounds count on a new write replacing the former
 * clip.
 */
#include "Fixtures.h"

#include <R3DSDK.h>

#include <algorithm>
#include <thread>

using namespace fixtures;
using r3dformat::FrameStatus;
using r3dformat::Item;
using r3dformat::ItemType;

namespace {

// Linear search that returns the first item with the key, or nullptr. The pointer refers into the
// caller's vector, so it is good only while that vector lives and is not changed.
const Item* find(const std::vector<Item>& items, const std::string& key)
{
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.key == key; });
    return it == items.end() ? nullptr : &*it;
}

TEST(ClipContainer, HeaderAndItemsRoundTrip)
{
    // 27 frames put the last one, index 26, just past a second boundary at 25 fps: 26 is one
    // second and one frame, hence the 01:00:01:01 expected below from a start of 01:00:00:00.
    r3dclip::ClipSpec spec = smallSpec(64, 40, 27);
    spec.fps = 25;
    // This gives the clip its second track and makes its hdr_mode item read 2, both checked below.
    spec.hdrx = true;
    spec.hdrStops = 2.5f;
    spec.sensor = "HELIUM 8K S35";
    // One list feeds both places. A key that is already known keeps its own place and type, so
    // frame_timestamp lands on the frames, lens_focal_length in both, and reel_id stays the string
    // 007. A key that is not known, such as take, gets its type from its text.
    spec.meta = {{"iso", "1600"},
                 {"exposure_compensation", "0.5"},
                 {"reel_id", "007"},
                 {"pixel_aspect_ratio", "2"},
                 {"lens_focal_length", "50"},
                 {"frame_timestamp", "7"},
                 {"look_name", "Show LUT v2"},
                 {"take", "7"}};
    // Leaving a key out must work in either place, so one of these is looked for among the clip's
    // items and the other among a frame's.
    spec.omitMeta = {"lens_name", "lens_aperture"};
    // These go to the frames alone: scene is found on the last frame and must be missing from the
    // clip's items.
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
    // Each plane has half the image's width and height: 64 by 40 gives 32 by 20.
    EXPECT_EQ(h.planeWidth, 32u);
    EXPECT_EQ(h.planeHeight, 20u);
    EXPECT_EQ(h.bandCount, 1u);

    // RED's keys, types and places: the items RED always has, each where
    // RED keeps it; items of both places agree on the first frame.
    const auto& items = clip->clipItems();
    std::vector<Item> first, last;
    ASSERT_EQ(clip->frameItems(0, first), FrameStatus::Ok);
    ASSERT_EQ(clip->frameItems(26, last), FrameStatus::Ok);
    enum Place
    {
        ClipOnly,
        FrameOnly,
        Both
    };
    const struct
    {
        const char* key;
        ItemType type;
        Place place;
        // For a key in both places this is compared with the clip's value, and the first frame's
        // value is then compared with the clip's.
        const char* text; // in the clip's store, or of frame 26
    } expected[] = {
        {R3DSDK::RMD_FRAMERATE, ItemType::Float, ClipOnly, "25"},
        {R3DSDK::RMD_FRAMERATE_NUMERATOR, ItemType::Int, ClipOnly, "25"},
        {R3DSDK::RMD_FRAMERATE_DENOMINATOR, ItemType::Int, ClipOnly, "1"},
        {R3DSDK::RMD_START_EDGE_TIMECODE, ItemType::String, ClipOnly, "01:00:00:00"},
        {R3DSDK::RMD_START_ABSOLUTE_TIMECODE, ItemType::String, ClipOnly, "01:00:00:00"},
        {R3DSDK::RMD_IMAGE_WIDTH, ItemType::Int, ClipOnly, "64"},
        {R3DSDK::RMD_IMAGE_HEIGHT, ItemType::Int, ClipOnly, "40"},
        {R3DSDK::RMD_ISO, ItemType::Int, ClipOnly, "1600"}, // overridden
        {R3DSDK::RMD_EXPOSURE_COMPENSATION, ItemType::Float, ClipOnly, "0.5"},
        {R3DSDK::RMD_USER_TIMECODE_PREFERENCE, ItemType::Int, ClipOnly, "1"},
        {R3DSDK::RMD_SENSOR_NAME, ItemType::String, ClipOnly, "HELIUM 8K S35"},
        {R3DSDK::RMD_HDR_MODE, ItemType::Int, ClipOnly, "2"},
        {R3DSDK::RMD_CAMERA_PIN, ItemType::String, ClipOnly, "RZ1-004217"},
        {R3DSDK::RMD_REEL_ID, ItemType::String, ClipOnly, "007"}, // a string, as typed
        {R3DSDK::RMD_PIXEL_ASPECT_RATIO, ItemType::Float, ClipOnly, "2"},
        {R3DSDK::RMD_ANAMORPHIC_MODE, ItemType::Int, ClipOnly, "0"},
        {R3DSDK::RMD_ORIGINAL_FILENAME, ItemType::String, ClipOnly, "roundtrip.r3d"},
        {R3DSDK::RMD_HDR_STOPS_OVER, ItemType::Float, Both, "2.5"},
        {R3DSDK::RMD_EXPOSURE_TIME, ItemType::Int, Both, "20000"}, // µs at 180 degrees
        {"shutter_degrees", ItemType::Float, Both, "180"},
        {R3DSDK::RMD_RECORD_FRAMERATE, ItemType::Float, Both, "25"},
        {R3DSDK::RMD_LENS_FOCAL_LENGTH, ItemType::Int, Both, "50"}, // overridden in both
        {R3DSDK::RMD_FRAME_EDGE_TIMECODE, ItemType::String, FrameOnly, "01:00:01:01"},
        {R3DSDK::RMD_FRAME_ABSOLUTE_TIMECODE, ItemType::String, FrameOnly, "01:00:01:01"},
        {R3DSDK::RMD_FRAME_TIMESTAMP, ItemType::String, FrameOnly, "7"}, // set on the frames
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.key);
        const Item* inClip = find(items, e.key);
        const Item* inFrame = find(last, e.key);
        // This and the next check tie presence to the place in both directions, so an item turning
        // up where it does not belong fails as well. As every place has at least one of the two,
        // the dereference that follows has a valid pointer.
        ASSERT_EQ(inClip != nullptr, e.place != FrameOnly);
        ASSERT_EQ(inFrame != nullptr, e.place != ClipOnly);
        const Item& item = inClip ? *inClip : *inFrame;
        EXPECT_EQ(item.type, e.type);
        EXPECT_EQ(item.asString(), e.text);
        if (e.place == Both) {
            EXPECT_EQ(find(first, e.key)->asString(), inClip->asString());
        }
    }
    // An override keeps its place; a new key is appended, typed as its
    // text reads; a key left out is nowhere.
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](auto& i) { return i.key == "iso"; }), 1);
    EXPECT_EQ(find(items, "look_name")->stringValue, "Show LUT v2");
    EXPECT_EQ(find(items, "take")->type, ItemType::Int);
    EXPECT_EQ(find(items, "lens_name"), nullptr);
    EXPECT_EQ(find(first, "lens_aperture"), nullptr);
    EXPECT_EQ(find(last, "scene")->stringValue, "12A");
    EXPECT_EQ(find(last, "slate_gain")->floatValue, 1.5);
    EXPECT_EQ(find(items, "scene"), nullptr);
    // None of the stand-in's former invented keys is left.
    for (const char* gone : {"camera_serial", "project_name", "kelvin", "tint", "timecode",
                             "reel_name", "lens_model", "aperture", "frame_number"}) {
        EXPECT_EQ(find(items, gone), nullptr) << gone;
        EXPECT_EQ(find(last, gone), nullptr) << gone;
    }
    std::vector<Item> frame;
    // Frames count from 0, so 27 is the first index past the end. The refused read must also leave
    // the list without items.
    EXPECT_EQ(clip->frameItems(27, frame), FrameStatus::OutOfRange);
    EXPECT_TRUE(frame.empty());
}

// RED's anamorphic_mode codes for the desqueeze factors it has one for; a
// factor without one is told by pixel_aspect_ratio alone.
TEST(ClipContainer, AnamorphicModeIsRedsCodeForThePixelAspect)
{
    // The -1 is this table's own mark for a factor that has no code. 1.33 sits close to 1.3 and
    // must still not be given code 2.
    const std::pair<float, int> modes[] = {{1.0f, 0}, {2.0f, 1}, {1.3f, 2}, {1.25f, 3},
                                           {1.6f, 4}, {1.8f, 5}, {1.5f, 6}, {1.33f, -1}};
    for (const auto& [aspect, mode] : modes) {
        r3dclip::ClipSpec spec = smallSpec(16, 16, 1);
        // Set through this field, the factor decides both items. Overriding pixel_aspect_ratio in
        // meta changes that item alone: the first test sets it to 2 there and still expects
        // anamorphic_mode 0, where a factor of 2 here gives 1.
        spec.pixelAspect = aspect;
        auto clip = openClip(makeClip("anamorphic.r3d", spec));
        ASSERT_TRUE(clip);
        const Item* code = clip->findClipItem("anamorphic_mode");
        // A missing item is turned into -1, so one comparison covers both a wrong code and a code
        // that should not be there.
        EXPECT_EQ(code ? code->intValue : -1, mode) << aspect;
        EXPECT_FLOAT_EQ(float(clip->findClipItem("pixel_aspect_ratio")->floatValue), aspect);
    }
}

// RED's timecode forms, through the frames of written clips: drop-frame at
// 29.97 (labels 00 and 01 skipped each minute but the tenth), and above 30
// fps two frames a label, the second with '.' separators. Nikon's files
// count at the playback rate, with three frame digits from 100 fps.
TEST(ClipContainer, FramesCarryRedsTimecodeForms)
{
    const struct
    {
        float fps;
        const char* start;
        // The labels expected from frame 0 on, whose number is also the clip's frame count. The
        // first can differ in form from the start given: 00:09:59:29 at 29.97 comes back with the
        // drop-frame semicolon, and 01:00:00:00 at 100 fps in a .nev file with three frame digits.
        std::vector<const char*> frames;
        const char* file = "timecode.r3d";
    } cases[] = {
        {24, "00:59:59:22", {"00:59:59:22", "00:59:59:23", "01:00:00:00"}},
        {23.976f, "10:00:00:23", {"10:00:00:23", "10:00:01:00"}},
        {25, "23:59:59:24", {"23:59:59:24", "00:00:00:00"}}, // a day wraps
        {29.97f, "00:00:59;28", {"00:00:59;28", "00:00:59;29", "00:01:00;02", "00:01:00;03"}},
        {29.97f, "00:09:59:29", {"00:09:59;29", "00:10:00;00", "00:10:00;01"}},
        {60, "01:00:00:29", {"01:00:00:29", "01.00.00.29", "01:00:01:00", "01.00.01.00"}},
        {59.94f, "00:00:59;29", {"00:00:59;29", "00.00.59.29", "00:01:00;02"}},
        {48, "01:00:00:23", {"01:00:00:23", "01.00.00.23", "01:00:01:00"}},
        {60, "01:00:00:58", {"01:00:00:58", "01:00:00:59", "01:00:01:00"}, "timecode.nev"},
        {59.94f, "00:00:59;59", {"00:00:59;59", "00:01:00;04", "00:01:00;05"}, "timecode.nev"},
        {59.94f, "00:09:59;59", {"00:09:59;59", "00:10:00;00"}, "timecode.nev"},
        {120, "01:00:00:118", {"01:00:00:118", "01:00:00:119", "01:00:01:000"}, "timecode.nev"},
        {100, "01:00:00:00", {"01:00:00:000", "01:00:00:001"}, "timecode.nev"},
        {24, "01:00:00:23", {"01:00:00:23", "01:00:01:00"}, "timecode.nev"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.fps) + " fps from " + c.start);
        r3dclip::ClipSpec spec = smallSpec(16, 16, int(c.frames.size()));
        spec.fps = c.fps;
        spec.edgeTimecode = c.start;
        // Writing checks this start too, as the refusals below show, so it gets one that fits
        // every rate in the table and leaves the edge timecode as the only start that varies.
        spec.absoluteTimecode = "00:00:00:00";
        auto clip = openClip(makeClip(c.file, spec));
        ASSERT_TRUE(clip);
        // The clip's start item is expected in the same normalized form as the label of frame 0,
        // not as it was typed.
        EXPECT_EQ(clip->findClipItem("start_edge_timecode")->stringValue, c.frames[0]);
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            std::vector<Item> items;
            ASSERT_EQ(clip->frameItems(f, items), FrameStatus::Ok);
            EXPECT_EQ(find(items, "frame_edge_timecode")->stringValue, c.frames[f]) << f;
        }
    }
    // A start the count cannot hold is refused, naming it.
    for (const auto& [fps, start] :
         std::vector<std::pair<float, const char*>>{{24, "01:00:00:24"},
                                                    {29.97f, "00:01:00;01"},
                                                    {60, "01:00:00:30"},
                                                    {25, "1:00:00:00"},
                                                    {25, "01.00.00.00"}}) {
        // Reasons for refusal, in table order: 24 fps ends at label 23; label 01 is dropped at
        // minute 1; 60 fps in a .r3d file counts labels 0 to 29, two frames each; the hour needs
        // two digits; and a start with dots is not taken at 25 fps.
        r3dclip::ClipSpec spec = smallSpec(16, 16, 1);
        spec.fps = fps;
        spec.absoluteTimecode = start;
        try {
            r3dclip::writeClip(pathFor("badstart.r3d"), spec);
            // A non-fatal failure, so the remaining starts are still tried.
            ADD_FAILURE() << start << " at " << fps << " was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(start), std::string::npos) << e.what();
        }
    }
}

// Checks that the number of tracks follows the spec's hdrx flag and not the metadata. The override
// makes hdr_mode read 2, as in a clip with two tracks, yet one track is stored: asking for track 1
// is out of range, and the same request for track 0 succeeds, which shows that the track index
// alone was refused.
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

// A clip of zero frames is valid: it opens, has its header and clip items, and the header still
// serves to size a band. Only reads of a frame fail, and already at index 0.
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
    // With two frames only indices 0 and 1 exist, so the writer has to refuse 5.
    spec.corruptFrames = {5};
    try {
        r3dclip::writeClip(path, spec);
        FAIL() << "a frame outside the clip was accepted";
    } catch (const std::runtime_error& e) {
        // The error has to name the file, so that whoever catches it can tell which write failed.
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_THROW(r3dclip::writeClip(pathFor("no/such/dir/x.r3d"), smallSpec(32, 32, 1)),
                 std::runtime_error);
    // Looking for the name as a part of each path, instead of testing one path for existence, also
    // finds a leftover that has something added before or after the name.
    for (const auto& entry : std::filesystem::directory_iterator(scratchDir())) {
        EXPECT_EQ(entry.path().string().find("refused.r3d"), std::string::npos) << entry.path();
    }
}

TEST(ClipContainer, RewritingAClipReplacesItWhole)
{
    const std::string path = makeClip("rewrite.r3d", smallSpec(32, 32, 3));
    // The second clip differs in size and has fewer frames, so a header or frame count left from
    // the first would show.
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
    // Appends the samples of every track, frame and band in a fixed order, so that two runs can be
    // compared as whole vectors. It returns false instead of asserting, because the fatal gtest
    // macros need a function returning void; the test checks the result after the threads are
    // joined.
    auto decodeAll = [&](std::vector<std::uint16_t>& all) {
        for (std::size_t t = 0; t < h.trackCount; ++t) {
            for (std::size_t f = 0; f < h.frameCount; ++f) {
                for (std::uint32_t b = 0; b < h.bandCount; ++b) {
                    // With three frames, f % 3 takes the values 0, 1 and 2. The same value goes to
                    // bandFor and decodeBand, since the buffer has to match the decode request.
                    fixtures::Band band = bandFor(h, b, int(f % 3));
                    if (clip->decodeBand(t, f, b, int(f % 3), band.planes) != FrameStatus::Ok) {
                        return false;
                    }
                    all.insert(all.end(), band.samples.begin(), band.samples.end());
                    // Item reads are mixed in between the decodes so that both kinds of read
                    // overlap across threads; only their status is checked.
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
    // The single-threaded run comes first and sets what each thread must reproduce.
    ASSERT_TRUE(decodeAll(reference));
    std::vector<std::vector<std::uint16_t>> results(4);
    // Elements are char because std::vector<bool> packs flags into shared words, and threads
    // writing neighbouring flags would then race. Both vectors get their full size before any
    // thread starts, so no element moves while it is in use.
    std::vector<char> ok(results.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value, as the loop goes on changing i while the thread runs.
        // Each thread writes only its own slot and shares just the clip.
        threads.emplace_back([&, i] { ok[i] = decodeAll(results[i]); });
    }
    // All threads must be joined before the results are read, and before the vectors they write to
    // go out of scope.
    for (auto& t : threads) {
        t.join();
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_TRUE(ok[i]);
        EXPECT_EQ(results[i], reference) << "thread " << i;
    }
}

} // namespace
