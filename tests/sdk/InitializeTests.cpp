// Starting and stopping the SDK: where the decoder module is looked for,
// what a missing or foreign module gives, reference counting, and clips
// that outlive the last FinalizeSdk.
#include "SdkTestSupport.h"

#include <R3DSDK.h>
#include <R3DSDKTest.h>
#include <r3dclip/ClipSpec.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace R3DSDK;
using sdktest::decoderDirectory;

namespace {

class InitializeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        unsetenv("R3DSDKPATH");
        R3DSDKTest::reset();
    }
    void TearDown() override
    {
        while (R3DSDKTest::counters().depth > 0)
            FinalizeSdk();
        unsetenv("R3DSDKPATH");
    }

    // A small clip for the tests that need one, written once.
    static const std::string& clipPath()
    {
        static sdktest::ScratchDirectory dir;
        static const std::string path = [] {
            std::string p = dir.file("small.r3d");
            r3dclip::ClipSpec spec;
            spec.width = 64;
            spec.height = 32;
            spec.frames = 2;
            r3dclip::writeClip(p, spec);
            return p;
        }();
        return path;
    }
};

TEST_F(InitializeTest, EveryClipOperationFailsCleanlyBeforeInitialisation)
{
    Clip clip(clipPath().c_str());
    EXPECT_EQ(clip.Status(), LSSDKNotInitialized);
    EXPECT_EQ(clip.LoadFrom(clipPath().c_str()), LSSDKNotInitialized);
    EXPECT_EQ(clip.Width(), 0u);
    EXPECT_EQ(clip.Height(), 0u);
    EXPECT_EQ(clip.VideoFrameCount(), 0u);
    EXPECT_EQ(clip.MetadataCount(), 0u);
    EXPECT_FALSE(clip.MetadataExists(RMD_HDR_MODE));

    sdktest::Buffer buffer(1 << 16);
    VideoDecodeJob job;
    job.OutputBuffer = buffer.data();
    job.OutputBufferSize = buffer.size();
    job.BytesPerRow = 1024;
    EXPECT_EQ(clip.DecodeVideoFrame(0, job), DSSDKNotInitialized);
    EXPECT_EQ(clip.VideoTrackDecodeFrame(0, 0, job), DSSDKNotInitialized);
    Metadata frameItems;
    EXPECT_EQ(clip.GetFrameMetadata(frameItems, 0), DSSDKNotInitialized);
    ImageProcessingSettings settings;
    EXPECT_FALSE(clip.GetDefaultImageProcessingSettings(settings));
}

TEST_F(InitializeTest, LoadsTheDecoderFromTheGivenDirectoryAndUnloadsItAtTheEnd)
{
    ASSERT_EQ(InitializeSdk(decoderDirectory().c_str(), 0), ISInitializeOK);
    R3DSDKTest::Counters c = R3DSDKTest::counters();
    EXPECT_EQ(c.initializations, 1);
    EXPECT_EQ(c.lastLibraryPath, decoderDirectory());
    EXPECT_TRUE(c.decoderLoaded);

    Clip clip(clipPath().c_str());
    EXPECT_EQ(clip.Status(), LSClipLoaded);
    EXPECT_EQ(clip.Width(), 64u);
    clip.Close();
    EXPECT_EQ(clip.Status(), LSNoClipLoaded);

    FinalizeSdk();
    c = R3DSDKTest::counters();
    EXPECT_EQ(c.finalizations, 1);
    EXPECT_EQ(c.depth, 0);
    EXPECT_FALSE(c.decoderLoaded);
    EXPECT_EQ(clip.LoadFrom(clipPath().c_str()), LSSDKNotInitialized);
}

TEST_F(InitializeTest, ReportsMissingAndForeignDecoders)
{
    sdktest::ScratchDirectory notAModule;
    sdktest::writeText(notAModule.file("REDR3D-x64.so"), "not a shared object\n");
    sdktest::ScratchDirectory directoryInTheWay;
    std::filesystem::create_directory(directoryInTheWay.file("REDR3D-x64.so"));

    const struct
    {
        std::string directory;
        InitializeStatus expected;
    } cases[] = {
        {"", ISLibraryNotFound},
        {"/nonexistent/r3dsdk", ISLibraryNotFound},
        {directoryInTheWay.path(), ISLibraryNotFound},
        {notAModule.path(), ISLibraryInvalid},
        {R3D_NO_ENTRY_DIR, ISLibraryInvalid},
        {R3D_OTHER_VERSION_DIR, ISLibraryVersionMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("directory '" + c.directory + "'");
        EXPECT_EQ(InitializeSdk(c.directory.c_str(), 0), c.expected);
        const R3DSDKTest::Counters counters = R3DSDKTest::counters();
        EXPECT_EQ(counters.initializations, 0);
        EXPECT_EQ(counters.depth, 0);
        EXPECT_FALSE(counters.decoderLoaded);
        Clip clip;
        EXPECT_EQ(clip.LoadFrom(clipPath().c_str()), LSSDKNotInitialized);
        // A failed start is not matched by a FinalizeSdk; one anyway is harmless.
        FinalizeSdk();
        EXPECT_EQ(R3DSDKTest::counters().finalizations, 0);
    }
    EXPECT_EQ(InitializeSdk(nullptr, 0), ISLibraryNotFound);
}

TEST_F(InitializeTest, FindsTheDecoderThroughR3DSDKPATH)
{
    setenv("R3DSDKPATH", decoderDirectory().c_str(), 1);
    EXPECT_EQ(InitializeSdk("", 0), ISInitializeOK);
    FinalizeSdk();
    // The given directory lacks it; the variable's directory has it.
    EXPECT_EQ(InitializeSdk("/nonexistent/r3dsdk", 0), ISInitializeOK);
    FinalizeSdk();
    // A foreign module in the given directory does not hide a good one.
    EXPECT_EQ(InitializeSdk(R3D_OTHER_VERSION_DIR, 0), ISInitializeOK);
    FinalizeSdk();

    setenv("R3DSDKPATH", "", 1);
    EXPECT_EQ(InitializeSdk("", 0), ISLibraryNotFound);
    setenv("R3DSDKPATH", R3D_OTHER_VERSION_DIR, 1);
    EXPECT_EQ(InitializeSdk("/nonexistent/r3dsdk", 0), ISLibraryVersionMismatch);
    EXPECT_EQ(R3DSDKTest::counters().initializations, 3);
}

TEST_F(InitializeTest, ResolvesARelativeDirectoryFromTheCurrentDirectory)
{
    const std::filesystem::path decoder(decoderDirectory());
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(decoder.parent_path());
    const InitializeStatus relative = InitializeSdk(decoder.filename().c_str(), 0);
    const InitializeStatus dotted =
        InitializeSdk(("./" + decoder.filename().string() + "/").c_str(), 0);
    std::filesystem::current_path(previous);
    EXPECT_EQ(relative, ISInitializeOK);
    EXPECT_EQ(dotted, ISInitializeOK);
}

TEST_F(InitializeTest, CountsRepeatedInitialisations)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(InitializeSdk(decoderDirectory().c_str(), 0), ISInitializeOK);
    // Once started, a further call does not look for the decoder again.
    EXPECT_EQ(InitializeSdk("/nonexistent/r3dsdk", 0), ISInitializeOK);
    EXPECT_EQ(R3DSDKTest::counters().lastLibraryPath, "/nonexistent/r3dsdk");
    EXPECT_EQ(R3DSDKTest::counters().depth, 4);

    for (int i = 0; i < 3; ++i) {
        FinalizeSdk();
        EXPECT_TRUE(R3DSDKTest::counters().decoderLoaded);
        Clip clip(clipPath().c_str());
        EXPECT_EQ(clip.Status(), LSClipLoaded);
    }
    FinalizeSdk();
    FinalizeSdk(); // unmatched: ignored
    const R3DSDKTest::Counters c = R3DSDKTest::counters();
    EXPECT_EQ(c.initializations, 4);
    EXPECT_EQ(c.finalizations, 4);
    EXPECT_FALSE(c.decoderLoaded);

    // And it starts again after a full stop.
    ASSERT_EQ(InitializeSdk(decoderDirectory().c_str(), 0), ISInitializeOK);
    EXPECT_EQ(Clip(clipPath().c_str()).Status(), LSClipLoaded);
}

TEST_F(InitializeTest, AnOpenClipKeepsTheDecoderLoadedPastFinalize)
{
    ASSERT_EQ(InitializeSdk(decoderDirectory().c_str(), 0), ISInitializeOK);
    auto clip = std::make_unique<Clip>(clipPath().c_str());
    ASSERT_EQ(clip->Status(), LSClipLoaded);
    FinalizeSdk();
    EXPECT_TRUE(R3DSDKTest::counters().decoderLoaded);

    // The clip still works: its code is still mapped.
    const std::size_t width = clip->Width() / 4, height = clip->Height() / 4;
    const std::size_t bytesPerRow = (width * 6 + 15) / 16 * 16;
    sdktest::Buffer buffer(bytesPerRow * height);
    VideoDecodeJob job;
    job.Mode = DECODE_QUARTER_RES_GOOD;
    job.PixelType = PixelType_16Bit_RGB_Interleaved;
    job.OutputBuffer = buffer.data();
    job.OutputBufferSize = buffer.size();
    job.BytesPerRow = bytesPerRow;
    EXPECT_EQ(clip->DecodeVideoFrame(1, job), DSDecodeOK);
    Metadata items;
    EXPECT_EQ(clip->GetFrameMetadata(items, 0), DSDecodeOK);

    // New clips are refused; closing the last one unloads the decoder.
    EXPECT_EQ(Clip(clipPath().c_str()).Status(), LSSDKNotInitialized);
    clip.reset();
    EXPECT_FALSE(R3DSDKTest::counters().decoderLoaded);
}

} // namespace
