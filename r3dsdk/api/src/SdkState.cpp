// InitializeSdk and FinalizeSdk.
#include "SdkState.h"
#include "TestRecord.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace r3dsdk_detail {

namespace {

constexpr char kDecoderFileName[] = "REDR3D-x64.so";

struct SdkState
{
    std::mutex mutex;
    int depth = 0;
    bool everStarted = false;
    std::shared_ptr<const DecoderModule> decoder;
    std::array<long, 2> alive{}; // by ObjectKind
};

const char* nameOf(ObjectKind kind)
{
    return kind == ObjectKind::Clip ? "Clip" : "Metadata";
}

// What RED's SDK does to a broken lifetime rule is to crash; this says why.
[[noreturn]] void die(const std::string& line)
{
    std::fputs(("R3DSDK: " + line + "\n").c_str(), stderr);
    std::fflush(stderr);
    std::abort();
}

SdkState& state()
{
    static SdkState instance;
    return instance;
}

std::string currentDirectory()
{
    std::vector<char> buffer(256);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The absolute file name of the decoder in directory, or the empty text
// when directory names nothing. Never a bare name: dlopen would search the
// library path for it.
std::string decoderFileIn(std::string directory)
{
    if (directory.empty())
        return {};
    if (directory.front() != '/') {
        std::string cwd = currentDirectory();
        if (cwd.empty())
            return {};
        directory = cwd + "/" + directory;
    }
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    if (directory != "/")
        directory += '/';
    return directory + kDecoderFileName;
}

// A decoder that was found but refused says more than one that was not found.
int rank(R3DSDK::InitializeStatus status)
{
    return status == R3DSDK::ISR3DSDKLibraryNotFound ? 0 : 1;
}

// The given directory first, then the one in R3DSDKPATH.
R3DSDK::InitializeStatus loadDecoder(const char* libraryPath,
                                     std::shared_ptr<const DecoderModule>& out)
{
    std::vector<std::string> candidates;
    candidates.push_back(decoderFileIn(libraryPath));
    if (const char* env = std::getenv("R3DSDKPATH"))
        candidates.push_back(decoderFileIn(env));

    R3DSDK::InitializeStatus result = R3DSDK::ISR3DSDKLibraryNotFound;
    for (const std::string& file : candidates) {
        if (file.empty())
            continue;
        R3DSDK::InitializeStatus status = DecoderModule::load(file, out);
        if (status == R3DSDK::ISInitializeOK)
            return status;
        if (rank(status) > rank(result))
            result = status;
    }
    return result;
}

} // namespace

std::shared_ptr<const DecoderModule> currentDecoder()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().decoder;
}

int initializationDepth()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().depth;
}

void objectMade(ObjectKind kind)
{
    SdkState& sdk = state();
    std::lock_guard<std::mutex> lock(sdk.mutex);
    if (sdk.depth == 0)
        die(std::string(nameOf(kind)) +
            (sdk.everStarted ? " made after the last FinalizeSdk" : " made before InitializeSdk"));
    ++sdk.alive[static_cast<std::size_t>(kind)];
}

void objectReleased(ObjectKind kind) noexcept
{
    SdkState& sdk = state();
    std::lock_guard<std::mutex> lock(sdk.mutex);
    --sdk.alive[static_cast<std::size_t>(kind)];
}

} // namespace r3dsdk_detail

namespace R3DSDK {

using namespace r3dsdk_detail;

InitializeStatus InitializeSdk(const char* libraryPath, unsigned int optionalComponents)
{
    SdkState& sdk = state();
    std::lock_guard<std::mutex> lock(sdk.mutex);
    InitializeStatus status = ISInitializeOK;
    if (!libraryPath || !*libraryPath)
        status = ISInvalidPath;
    else if (sdk.depth == 0)
        status = loadDecoder(libraryPath, sdk.decoder);
    if (status == ISInitializeOK) {
        ++sdk.depth;
        sdk.everStarted = true;
    }
    recordInitialize(libraryPath, optionalComponents, status == ISInitializeOK);
    return status;
}

void FinalizeSdk()
{
    SdkState& sdk = state();
    std::shared_ptr<const DecoderModule> released;
    {
        std::lock_guard<std::mutex> lock(sdk.mutex);
        if (sdk.depth == 0)
            return;
        if (sdk.depth == 1) {
            for (ObjectKind kind : {ObjectKind::Clip, ObjectKind::Metadata}) {
                if (const long alive = sdk.alive[static_cast<std::size_t>(kind)])
                    die(std::to_string(alive) + " " + nameOf(kind) +
                        (alive == 1 ? " is" : " objects are") + " alive at the last FinalizeSdk");
            }
        }
        if (--sdk.depth == 0)
            released.swap(sdk.decoder);
        recordFinalize();
    }
    // The decoder is closed here, outside the lock. Its code stays mapped
    // (r3dsdk/decoder/CMakeLists.txt says why); nothing of the SDK's state
    // does, and the next first InitializeSdk looks for a decoder afresh.
    released.reset();
}

const char* GetSdkVersion()
{
#if ROZ_STANDIN_SDK_API_84
    return "8.4 (stand-in)";
#else
    return "9.1 (stand-in)";
#endif
}

} // namespace R3DSDK
