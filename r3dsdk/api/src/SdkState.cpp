// InitializeSdk and FinalizeSdk.
#include "SdkState.h"
#include "TestRecord.h"

#include <cerrno>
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
    std::shared_ptr<const DecoderModule> decoder;
};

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
    return status == R3DSDK::ISLibraryNotFound ? 0 : 1;
}

R3DSDK::InitializeStatus loadDecoder(const char* libraryPath,
                                     std::shared_ptr<const DecoderModule>& out)
{
    std::vector<std::string> candidates;
    candidates.push_back(decoderFileIn(libraryPath ? libraryPath : ""));
    if (const char* env = std::getenv("R3DSDKPATH"))
        candidates.push_back(decoderFileIn(env));

    R3DSDK::InitializeStatus result = R3DSDK::ISLibraryNotFound;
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

bool sdkInitialized()
{
    return initializationDepth() > 0;
}

int initializationDepth()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().depth;
}

} // namespace r3dsdk_detail

namespace R3DSDK {

using namespace r3dsdk_detail;

InitializeStatus InitializeSdk(const char* libraryPath, unsigned int optionalComponents)
{
    SdkState& sdk = state();
    std::lock_guard<std::mutex> lock(sdk.mutex);
    InitializeStatus status = ISInitializeOK;
    if (sdk.depth == 0)
        status = loadDecoder(libraryPath, sdk.decoder);
    if (status == ISInitializeOK)
        ++sdk.depth;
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
        if (--sdk.depth == 0)
            released.swap(sdk.decoder);
        recordFinalize();
    }
    // Unmapped here unless an open clip still holds it; then the clip's
    // Close does it.
    released.reset();
}

const char* GetSdkVersion()
{
    return "8.4 (stand-in)";
}

} // namespace R3DSDK
