// Test-only view into the API library: how often the SDK was started and
// stopped, and the last decode job a clip was asked to run. Products never
// include this header; tests use it to prove what their code handed the SDK.
//
// The record belongs to the copy of the API library that made the calls. A
// test that loads a module which links its own copy reaches that copy's
// record through the module's exported C function R3DSDKTest_Hooks.
#pragma once

#include <R3DSDK.h>

#include <cstddef>
#include <string>

namespace R3DSDKTest {

struct Counters
{
    int initializations = 0;     // InitializeSdk calls that returned ISInitializeOK
    int finalizations = 0;       // FinalizeSdk calls that matched one of them
    int depth = 0;               // initializations not yet matched
    bool decoderHeld = false;    // the SDK holds REDR3D-x64.so open (open clips keep it)
    int initializeCalls = 0;     // every InitializeSdk call, failed ones too
    std::string lastLibraryPath; // libraryPath of the last InitializeSdk call
    unsigned int lastOptionalComponents = 0;
};

enum class DecodeCall
{
    None,
    DecodeVideoFrame,
    VideoTrackDecodeFrame,
};

struct LastJob
{
    DecodeCall call = DecodeCall::None;
    std::size_t track = 0; // VideoTrackDecodeFrame only
    std::size_t frame = 0;
    R3DSDK::VideoDecodeMode mode = R3DSDK::DECODE_FULL_RES_PREMIUM;
    R3DSDK::VideoPixelType pixelType = R3DSDK::PixelType_16Bit_RGB_Interleaved;
    void* outputBuffer = nullptr;
    std::size_t outputBufferSize = 0;
    std::size_t bytesPerRow = 0; // the job's BytesPerRow; 0 where the job has none
    bool hasImageProcessing = false;
    R3DSDK::ImageProcessingSettings imageProcessing; // a copy, when given
    bool hasHdrProcessing = false;
    R3DSDK::HdrBlendAlgorithm blendAlgorithm = R3DSDK::HDRx_MAGIC_MOTION; // when given
    float bias = 0;                                                       // when given
    bool wantsFrameMetadata = false; // the job's OutputFrameMetadata was set
    R3DSDK::DecodeStatus status = R3DSDK::DSDecodeOK;                     // what the call returned
};

Counters counters();
LastJob lastJob();
// Zeroes the counters and forgets the last job. The SDK's state itself
// (initialised or not, the decoder loaded or not) is not touched.
void reset();

} // namespace R3DSDKTest

extern "C" {
// The same three functions, for a test that must reach the copy of the API
// library inside a module it loaded (dlsym(module, "R3DSDKTest_Hooks")).
struct R3DSDKTestHooks
{
    R3DSDKTest::Counters (*counters)();
    R3DSDKTest::LastJob (*lastJob)();
    void (*reset)();
};
const R3DSDKTestHooks* R3DSDKTest_Hooks();
}
