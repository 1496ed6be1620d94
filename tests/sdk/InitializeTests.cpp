// Starting and stopping the SDK: where the decoder module is looked for,
// what a missing or foreign module gives, reference counting, and RED's
// lifetime rule: SDK objects only while the SDK is started.
#include "SdkTestSupport.h"

#include <R3DSDK.h>
#include <R3DSDKTest.h>
#include <r3dclip/ClipSpec.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace R3DSDK;
using sdktest::decoderDirectory;

namespace {

bool mapped(const std::string& file)
{
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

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

TEST_F(InitializeTest, LoadsTheDecoderFromTheGivenDirectoryAndReleasesItAtTheEnd)
{
    ASSERT_EQ(InitializeSdk(decoderDirectory().c_str(), 0), ISInitializeOK);
    R3DSDKTest::Counters c = R3DSDKTest::counters();
    EXPECT_EQ(c.initializations, 1);
    EXPECT_EQ(c.lastLibraryPath, decoderDirectory());
    EXPECT_TRUE(c.decoderHeld);
    {
        Clip clip(clipPath().c_str());
        EXPECT_EQ(clip.Status(), LSClipLoaded);
        EXPECT_EQ(clip.Width(), 64u);
        clip.Close();
        EXPECT_EQ(clip.Status(), LSNoClipOpen);
    }
    FinalizeSdk();
    c = R3DSDKTest::counters();
    EXPECT_EQ(c.finalizations, 1);
    EXPECT_EQ(c.depth, 0);
    EXPECT_FALSE(c.decoderHeld);
}

TEST_F(InitializeTest, ReportsMissingAndForeignDecoders)
{
    sdktest::ScratchDirectory notAModule;
    sdktest::writeText(notAModule.file("REDR3D-x64.so"), "not a shared object\n");
    // Cut after its first 4 KiB: the headers are there, the code they map
    // is not. The loader would map it, and the process die of SIGBUS the
    // first time it touched the missing pages.
    sdktest::ScratchDirectory truncated;
    {
        std::ifstream in(decoderDirectory() + "/REDR3D-x64.so", std::ios::binary);
        std::string bytes(4096, '\0');
        ASSERT_TRUE(in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
        sdktest::writeText(truncated.file("REDR3D-x64.so"), bytes);
    }
    sdktest::ScratchDirectory directoryInTheWay;
    std::filesystem::create_directory(directoryInTheWay.file("REDR3D-x64.so"));
    setenv("R3DSDKPATH", decoderDirectory().c_str(), 1); // never looked at without a path

    const struct
    {
        const char* directory; // null: a null path
        InitializeStatus expected;
        int number; // RED's
    } cases[] = {
        {nullptr, ISInvalidPath, 15},
        {"", ISInvalidPath, 15},
        {"/nonexistent/r3dsdk", ISR3DSDKLibraryNotFound, 2},
        {directoryInTheWay.path().c_str(), ISR3DSDKLibraryNotFound, 2},
        // A file the loader refuses is no decoder found, as in RED's SDK.
        {notAModule.path().c_str(), ISR3DSDKLibraryNotFound, 2},
        {truncated.path().c_str(), ISR3DSDKLibraryNotFound, 2},
        // A library that loads but is not a decoder.
        {R3D_NO_ENTRY_DIR, ISInvalidR3DSDKLibrary, 7},
        {R3D_OTHER_VERSION_DIR, ISLibraryVersionMismatch, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory ? std::string("directory '") + c.directory + "'" : "null");
        if (c.directory && *c.directory)
            unsetenv("R3DSDKPATH");
        const InitializeStatus status = InitializeSdk(c.directory, 0);
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(int(status), c.number);
        const R3DSDKTest::Counters counters = R3DSDKTest::counters();
        EXPECT_EQ(counters.initializations, 0);
        EXPECT_EQ(counters.depth, 0);
        EXPECT_FALSE(counters.decoderHeld);
        // A failed start is not matched by a FinalizeSdk; one anyway is harmless.
        FinalizeSdk();
        EXPECT_EQ(R3DSDKTest::counters().finalizations, 0);
    }
}

TEST_F(InitializeTest, FindsTheDecoderThroughR3DSDKPATH)
{
    setenv("R3DSDKPATH", decoderDirectory().c_str(), 1);
    // The given directory lacks it; the variable's directory has it.
    EXPECT_EQ(InitializeSdk("/nonexistent/r3dsdk", 0), ISInitializeOK);
    FinalizeSdk();
    // A foreign module in the given directory does not hide a good one.
    EXPECT_EQ(InitializeSdk(R3D_OTHER_VERSION_DIR, 0), ISInitializeOK);
    FinalizeSdk();
    // No path is no path, whatever the variable holds.
    EXPECT_EQ(InitializeSdk("", 0), ISInvalidPath);

    setenv("R3DSDKPATH", "", 1);
    EXPECT_EQ(InitializeSdk("/nonexistent/r3dsdk", 0), ISR3DSDKLibraryNotFound);
    setenv("R3DSDKPATH", R3D_OTHER_VERSION_DIR, 1);
    EXPECT_EQ(InitializeSdk("/nonexistent/r3dsdk", 0), ISLibraryVersionMismatch);
    EXPECT_EQ(R3DSDKTest::counters().initializations, 2);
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
        EXPECT_TRUE(R3DSDKTest::counters().decoderHeld);
        Clip clip(clipPath().c_str());
        EXPECT_EQ(clip.Status(), LSClipLoaded);
    }
    FinalizeSdk();
    FinalizeSdk(); // unmatched: ignored
    const R3DSDKTest::Counters c = R3DSDKTest::counters();
    EXPECT_EQ(c.initializations, 4);
    EXPECT_EQ(c.finalizations, 4);
    EXPECT_FALSE(c.decoderHeld);

    // And it starts again after a full stop.
    ASSERT_EQ(InitializeSdk(decoderDirectory().c_str(), 0), ISInitializeOK);
    EXPECT_EQ(Clip(clipPath().c_str()).Status(), LSClipLoaded);
}

// The last FinalizeSdk lets go of the decoder and of everything the SDK
// held, but the decoder's code stays mapped: TBB's threads may still be
// returning through it (r3dsdk/decoder/CMakeLists.txt). None of that may
// reach the next start: the decoder is looked for afresh where its path
// says, refused where it is missing or foreign, and taken from another
// folder when that is where the path points.
TEST_F(InitializeTest, AfterTheLastFinalizeTheDecoderIsLookedForAfresh)
{
    const std::string decoderFile = decoderDirectory() + "/REDR3D-x64.so";
    sdktest::ScratchDirectory elsewhere;
    std::filesystem::copy_file(decoderFile, elsewhere.file("REDR3D-x64.so"));
    const auto decodes = [&] {
        Clip clip(clipPath().c_str());
        return sdktest::decode(clip, {}).status == DSDecodeOK;
    };

    ASSERT_EQ(InitializeSdk(decoderDirectory().c_str(), 0), ISInitializeOK);
    EXPECT_TRUE(decodes());
    FinalizeSdk();
    EXPECT_FALSE(R3DSDKTest::counters().decoderHeld);
    EXPECT_TRUE(mapped(decoderFile)) << "unmapped under TBB's threads";

    EXPECT_EQ(InitializeSdk("/nonexistent/r3dsdk", 0), ISR3DSDKLibraryNotFound);
    EXPECT_EQ(InitializeSdk(R3D_NO_ENTRY_DIR, 0), ISInvalidR3DSDKLibrary);
    EXPECT_EQ(InitializeSdk(R3D_OTHER_VERSION_DIR, 0), ISLibraryVersionMismatch);
    EXPECT_EQ(R3DSDKTest::counters().depth, 0);

    EXPECT_FALSE(mapped(elsewhere.file("REDR3D-x64.so")));
    ASSERT_EQ(InitializeSdk(elsewhere.path().c_str(), 0), ISInitializeOK);
    EXPECT_TRUE(mapped(elsewhere.file("REDR3D-x64.so")));
    EXPECT_TRUE(decodes());
    FinalizeSdk();

    ASSERT_EQ(InitializeSdk(decoderDirectory().c_str(), 0), ISInitializeOK);
    EXPECT_TRUE(decodes());
    FinalizeSdk();
    const R3DSDKTest::Counters c = R3DSDKTest::counters();
    EXPECT_EQ(c.initializations, 3);
    EXPECT_EQ(c.finalizations, 3);
    EXPECT_EQ(c.depth, 0);
    EXPECT_FALSE(c.decoderHeld);
}

// RED's SDK crashes when an object is made while it is not started; the
// stand-in ends the process on purpose and says why, so that a test or a
// host that breaks the rule finds out here and not at a user's.
using LifetimeDeathTest = InitializeTest;

TEST_F(LifetimeDeathTest, AnObjectMadeBeforeTheSdkStartedEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Clip clip, "^R3DSDK: Clip made before InitializeSdk\n$");
    EXPECT_DEATH(Clip clip("/no/such/clip.r3d"), "^R3DSDK: Clip made before InitializeSdk\n$");
    EXPECT_DEATH(Metadata items, "^R3DSDK: Metadata made before InitializeSdk\n$");
    // A start that failed is no start.
    EXPECT_DEATH(
        {
            InitializeSdk("/nonexistent/r3dsdk", 0);
            Clip clip;
        },
        "^R3DSDK: Clip made before InitializeSdk\n$");
}

TEST_F(LifetimeDeathTest, AnObjectAliveAtTheLastFinalizeEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            InitializeSdk(decoderDirectory().c_str(), 0);
            Clip clip;
            FinalizeSdk();
        },
        "^R3DSDK: 1 Clip is alive at the last FinalizeSdk\n$");
    EXPECT_DEATH(
        {
            InitializeSdk(decoderDirectory().c_str(), 0);
            Metadata first;
            Metadata second;
            FinalizeSdk();
        },
        "^R3DSDK: 2 Metadata objects are alive at the last FinalizeSdk\n$");
    EXPECT_DEATH(
        {
            InitializeSdk(decoderDirectory().c_str(), 0);
            {
                Clip clip;
            }
            FinalizeSdk();
            Clip late;
        },
        "^R3DSDK: Clip made after the last FinalizeSdk\n$");
}

TEST_F(InitializeTest, ObjectsMayOutliveAFinalizeThatIsNotTheLast)
{
    ASSERT_EQ(InitializeSdk(decoderDirectory().c_str(), 0), ISInitializeOK);
    ASSERT_EQ(InitializeSdk(decoderDirectory().c_str(), 0), ISInitializeOK);
    {
        Clip clip(clipPath().c_str());
        Metadata items;
        FinalizeSdk(); // one start is still held
        EXPECT_EQ(clip.GetFrameMetadata(items, 0), DSDecodeOK);
        EXPECT_EQ(Clip(clipPath().c_str()).Status(), LSClipLoaded);
    }
    FinalizeSdk();
    EXPECT_FALSE(R3DSDKTest::counters().decoderHeld);
}

} // namespace
