// A clip as the camera records it, through the SDK's API: the parts of a
// clip loaded as one from any of them, its files, and what kind of file a
// path is. In both API shapes.
#include "SdkTestSupport.h"

#include <gtest/gtest.h>

#include <r3dformat/Clip.h>

#include <filesystem>

using namespace R3DSDK;
using namespace sdktest;
namespace fs = std::filesystem;

namespace {

// 10 frames in parts of 4: the boundaries fall after frames 3 and 7.
r3dclip::ClipSpec partedSpec()
{
    r3dclip::ClipSpec spec;
    spec.width = 64;
    spec.height = 34;
    spec.frames = 10;
    spec.partFrames = 4;
    spec.lossless = true;
    return spec;
}

// A folder of its own per clip, in the test process's scratch folder.
std::string clipFolder(const std::string& name)
{
    const std::string folder = scratchFile(name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string writeParted(const std::string& name)
{
    const std::string first = clipFolder(name) + "/A002_C004_0101AA_001.R3D";
    r3dclip::writeClip(first, partedSpec());
    return first;
}

std::string part(const std::string& first, std::uint32_t number)
{
    return r3dformat::partPathOf(first, number);
}

TEST(ClipInParts, LoadsAsOneClipFromAnyPartAndDecodesAsTheClipInOneFile)
{
    startSdk();
    r3dclip::ClipSpec whole = partedSpec();
    whole.partFrames = 0;
    const std::string single = clipFolder("whole") + "/whole.r3d";
    r3dclip::writeClip(single, whole);
    const std::string first = writeParted("parted");
    Clip reference(single.c_str());
    ASSERT_EQ(reference.Status(), LSClipLoaded);
    EXPECT_EQ(reference.FileListCount(), 1u);

    for (std::uint32_t named = 1; named <= 3; ++named) {
        SCOPED_TRACE("loaded from part " + std::to_string(named));
        Clip clip(part(first, named).c_str());
        ASSERT_EQ(clip.Status(), LSClipLoaded);
        EXPECT_EQ(clip.VideoFrameCount(), 10u);
        ASSERT_EQ(clip.FileListCount(), 3u);
        for (std::uint32_t p = 1; p <= 3; ++p) {
            std::string path;
            EXPECT_EQ(clip.FileList(p - 1, path), FileType_Clip);
            EXPECT_EQ(path, part(first, p));
        }
        std::string none = "kept?";
        EXPECT_EQ(int(clip.FileList(3, none)), 0);
        EXPECT_EQ(none, "");
        // Each side of both boundaries, pictures and the items of the frame.
        for (std::size_t frame : {0, 3, 4, 7, 8, 9}) {
            Metadata items, expectedItems;
            DecodeRequest request;
            request.frame = frame;
            request.frameMetadata = &items;
            const Decoded decoded = decode(clip, request);
            request.frameMetadata = &expectedItems;
            const Decoded expected = decode(reference, request);
            ASSERT_EQ(decoded.status, DSDecodeOK) << "frame " << frame;
            EXPECT_EQ(decoded.packed(), expected.packed()) << "frame " << frame;
            ASSERT_EQ(items.MetadataCount(), expectedItems.MetadataCount());
            for (std::size_t i = 0; i < items.MetadataCount(); ++i) {
                EXPECT_EQ(items.MetadataItemAsString(i), expectedItems.MetadataItemAsString(i))
                    << items.MetadataItemKey(i) << " of frame " << frame;
            }
        }
        DecodeRequest past;
        past.frame = 10;
        EXPECT_EQ(decode(clip, past).status, DSRequestOutOfRange);
    }
}

TEST(ClipInParts, AMissingOrForeignPartIsRefusedWithRedsStatus)
{
    startSdk();
    const std::string first = writeParted("missing");
    fs::remove(part(first, 2));
    EXPECT_EQ(Clip(first.c_str()).Status(), LSFailedToOpenFile);
    EXPECT_EQ(Clip(part(first, 3).c_str()).Status(), LSFailedToOpenFile);

    const std::string mixed = writeParted("mixed");
    fs::copy_file(part(writeParted("other"), 3), part(mixed, 3),
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(Clip(mixed.c_str()).Status(), LSNotAnR3DFile);
}

TEST(Markers, ReadBackInTheOrderOfTheirFirstFramesFromEveryPart)
{
    startSdk();
    r3dclip::ClipSpec spec = partedSpec();
    spec.markers = {{true, 8, 8}, {false, 2, 5}, {true, 0, 0}, {false, 7, 9}};
    const std::string first = clipFolder("markers") + "/A002_C005_0101AA_001.R3D";
    r3dclip::writeClip(first, spec);
    Clip clip(part(first, 3).c_str());
    ASSERT_EQ(clip.Status(), LSClipLoaded);
    const struct
    {
        MarkerType type;
        std::size_t start, end;
    } expected[] = {{MarkerStillFrame, 0, 0},
                    {MarkerSubClip, 2, 5},
                    {MarkerSubClip, 7, 9},
                    {MarkerStillFrame, 8, 8}};
    ASSERT_EQ(clip.MarkerCount(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        Marker marker{};
        ASSERT_TRUE(clip.GetMarker(i, marker));
        EXPECT_EQ(marker.Type, expected[i].type) << i;
        EXPECT_EQ(marker.StartFrameNumber, expected[i].start) << i;
        EXPECT_EQ(marker.EndFrameNumber, expected[i].end) << i;
    }
    Marker none{MarkerSubClip, 99, 99};
    EXPECT_FALSE(clip.GetMarker(4, none));
    EXPECT_EQ(none.StartFrameNumber, 99u);
    EXPECT_EQ(Clip(writeParted("no-markers").c_str()).MarkerCount(), 0u);
}

#if !ROZ_STANDIN_SDK_API_84

// What IdentifyFile answers for each kind of file; R3D NE files load as
// clips of their own in this shape.
TEST(IdentifyFile, AnswersTheKindOfCameraFile)
{
    startSdk();
    const std::string folder = clipFolder("identify");
    r3dclip::ClipSpec spec = partedSpec();
    spec.partFrames = 0;
    r3dclip::writeClip(folder + "/red.r3d", spec);
    r3dclip::writeClip(folder + "/nikon.nev", spec);
    spec.r3dNe = true;
    r3dclip::writeClip(folder + "/DSC_0001.R3D", spec);
    writeText(folder + "/text.r3d", "not a clip");
    const std::string parted = writeParted("identify-parts");
    const struct
    {
        std::string path;
        FileId id;
    } cases[] = {
        {folder + "/red.r3d", FileId_R3D},
        {part(parted, 2), FileId_R3D},
        {folder + "/nikon.nev", FileId_NEV_NRAW},
        {folder + "/DSC_0001.R3D", FileId_R3D_NE},
        {folder + "/text.r3d", FileId_Unknown},
        {folder + "/missing.r3d", FileId_Unknown},
        {folder, FileId_Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IdentifyFile(c.path.c_str()), c.id) << c.path;
    }
    EXPECT_EQ(IdentifyFile(nullptr), FileId_Unknown);
    Clip nikon((folder + "/DSC_0001.R3D").c_str());
    ASSERT_EQ(nikon.Status(), LSClipLoaded);
    EXPECT_EQ(nikon.MetadataItemAsString("redcode"), "R3D NE");
}

// RED's IdentifyFile crashes unless the SDK is started; this one answers 0.
TEST(IdentifyFile, AnswersUnknownWhileTheSdkIsNotStarted)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = scratchFile("unstarted.r3d");
    r3dclip::ClipSpec spec = partedSpec();
    spec.partFrames = 0;
    r3dclip::writeClip(path, spec);
    EXPECT_EXIT(std::exit(IdentifyFile(path.c_str()) == FileId_Unknown ? 0 : 1),
                testing::ExitedWithCode(0), "");
}

#else

TEST(IdentifyFile, NikonsR3dNeIsNotReadBefore91)
{
    startSdk();
    r3dclip::ClipSpec spec = partedSpec();
    spec.partFrames = 0;
    spec.r3dNe = true;
    const std::string path = clipFolder("r3d-ne") + "/DSC_0001.R3D";
    r3dclip::writeClip(path, spec);
    EXPECT_EQ(Clip(path.c_str()).Status(), LSNotAnR3DFile);
}

#endif

} // namespace
