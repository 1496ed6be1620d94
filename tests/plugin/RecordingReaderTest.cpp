// The reader on clips as a camera records them: a clip in parts is one
// movie whichever part the host opens; markers and sound. Real clips from
// the clip writer, decoded by the stand-in SDK in this process.
#include "DozudI3Z.h"
#include "FrameBuffers.h"
#include "ReaderSupport.h"

#include <ZanFB/IOException.h>
#include <r3dclip/ClipSpec.h>
#include <r3dformat/Clip.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using ZanMovie::DozudI3Z;
using ZanMovie::MovieInfo;
using ReadRequest = ZanMovie::Movie::ReadRequest;

namespace {

fs::path scratch()
{
    static const fs::path dir = [] {
        const fs::path d =
            fs::temp_directory_path() / ("roz_recording_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

class CleanUp : public ::testing::Environment
{
  public:
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(scratch(), ignored);
    }
};
const auto* const cleanUp = ::testing::AddGlobalTestEnvironment(new CleanUp);

// 8 frames, 64 x 34, in 4 parts of 2: host frames 2|3, 4|5 and 6|7 are
// across part boundaries.
r3dclip::ClipSpec partedSpec()
{
    r3dclip::ClipSpec spec;
    spec.width = 64;
    spec.height = 34;
    spec.frames = 8;
    spec.partFrames = 2;
    spec.lossless = true;
    return spec;
}

// The clip in a folder of its own, named as a camera names its first part.
std::string clipIn(const std::string& folder, const r3dclip::ClipSpec& spec)
{
    const fs::path dir = scratch() / folder;
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path =
        (dir / (spec.partFrames > 0 ? "A003_C007_0620XY_001.R3D" : "whole.r3d")).string();
    r3dclip::writeClip(path, spec);
    return path;
}

std::string partOf(const std::string& first, std::uint32_t number)
{
    return r3dformat::partPathOf(first, number);
}

std::string identifierOf(DozudI3Z& reader, int frame)
{
    std::vector<std::string> ids;
    ReadRequest request;
    request.frame = frame;
    reader.identifiersAtFrame(request, ids);
    return ids.at(0);
}

TEST(Parts, AClipInFourPartsIsOneMovieWhicheverPartItIsOpenedAt)
{
    r3dclip::ClipSpec whole = partedSpec();
    whole.partFrames = 0;
    const std::string first = clipIn("parted", partedSpec());
    const Descriptor d({{"VideoDecodeMode", "DECODE_FULL_RES_PREMIUM"},
                        {"VideoPixelType", "PixelType_16Bit_RGB_Interleaved"}});
    const auto single = d.opened(clipIn("whole", whole));
    EXPECT_EQ(attribute(single->movieInfo().proxy, "RED/clip_part_count"), "<absent>");

    for (std::uint32_t part = 1; part <= 4; ++part) {
        const std::string path = partOf(first, part);
        SCOPED_TRACE(path);
        const auto movie = d.opened(path);
        const MovieInfo& info = movie->movieInfo();
        EXPECT_EQ(info.start, 1);
        EXPECT_EQ(info.end, 8);
        EXPECT_EQ(attribute(info.proxy, "File"), path);
        EXPECT_EQ(attribute(info.proxy, "RED/clip_part_count"), "4");
        EXPECT_EQ(attribute(info.proxy, "RED/original_filename"), "A003_C007_0620XY_001.R3D");
        for (int frame : {2, 3, 6, 7, 8}) {
            FrameBuffers fbs, expected;
            decode(*movie, frame, fbs);
            decode(*single, frame, expected);
            const ZanFB::FrameBuffer& fb = fbs.front();
            ASSERT_EQ(fb.pixelBytes(), expected.front().pixelBytes());
            EXPECT_EQ(std::memcmp(fb.pixels(), expected.front().pixels(), fb.pixelBytes()), 0)
                << "frame " << frame;
            EXPECT_EQ(attribute(fb, "RED/frame/frame_edge_timecode"),
                      attribute(expected.front(), "RED/frame/frame_edge_timecode"));
            EXPECT_EQ(attribute(fb, "RED/clip_part_count"), "4");
            EXPECT_EQ(attribute(fb, "File"), path);
            EXPECT_EQ(fb.identifier(), std::to_string(frame) + ":" + path);
            EXPECT_EQ(identifierOf(*movie, frame), fb.identifier());
        }
    }
}

TEST(Parts, AMissingOrForeignPartIsALoadError)
{
    const Descriptor d;
    const std::string first = clipIn("missing", partedSpec());
    fs::remove(partOf(first, 3));
    const std::string mixed = clipIn("mixed", partedSpec());
    fs::copy_file(partOf(clipIn("other", partedSpec()), 2), partOf(mixed, 2),
                  fs::copy_options::overwrite_existing);
    for (const std::string& path : {first, partOf(first, 4), mixed}) {
        auto reader = d.reader();
        try {
            reader->open(path, MovieInfo(), ReadRequest());
            ADD_FAILURE() << path << " opened";
        } catch (const ZanFB::IOException& error) {
            EXPECT_EQ(error.message(), "RED: error loading " + path);
        }
    }
}

TEST(Markers, LabelTheClipAndEachFrameInsideOne)
{
    r3dclip::ClipSpec spec = partedSpec();
    // SDK frames: a still frame inside a range, and one of its own.
    spec.markers = {{true, 2, 2}, {false, 4, 6}, {true, 5, 5}};
    const Descriptor d;
    const auto movie = d.opened(clipIn("markers", spec));
    const std::string clipLabel = "still 3; range 5-7; still 6";
    EXPECT_EQ(attribute(movie->movieInfo().proxy, "RED/markers"), clipLabel);
    // Host frames, decoded into one frame buffer in turn: a frame outside
    // the markers loses the label of the one before.
    const char* expected[] = {"<absent>", "<absent>", "still", "<absent>",
                              "range",    "still",    "range", "<absent>"};
    FrameBuffers fbs;
    for (int frame = 1; frame <= 8; ++frame) {
        decode(*movie, frame, fbs);
        EXPECT_EQ(attribute(fbs.front(), "RED/frame/marker"), expected[frame - 1])
            << "frame " << frame;
        EXPECT_EQ(attribute(fbs.front(), "RED/markers"), clipLabel);
    }
    spec.markers.clear();
    const auto plain = d.opened(clipIn("no-markers", spec));
    EXPECT_EQ(attribute(plain->movieInfo().proxy, "RED/markers"), "<absent>");
}

} // namespace
