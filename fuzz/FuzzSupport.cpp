/*
 * Gives each fuzzing process its own scratch folder, one file in it that every input overwrites,
 * and a way to stop when an invariant breaks. The folder is made when scratchDir is first called
 * and removed when its static is destroyed at a normal exit; fail aborts, which runs no
 * destructors, so the folder then stays.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace rozfuzz {

namespace {

struct ScratchDir
{
    ScratchDir()
    {
        // Memory-backed when the machine has it: the loaders read every
        // input from a file, thousands of times a second.
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        // The process id keeps fuzzers running side by side out of each other's files.
        path = (base / ("roz_fuzz_" + std::to_string(::getpid()))).string();
        fs::create_directories(path);
    }
    ~ScratchDir()
    {
        // Taking an error code keeps remove_all from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
};

} // namespace

const char* const kSettingKeys[6] = {"VideoDecodeMode", "VideoPixelType",    "ImageGammaCurve",
                                     "ImageColorSpace", "HdrBlendAlgorithm", "HdrBias"};

const char* const kAudioKey = "Audio";

const char* const kDevelopmentKeys[6] = {
    "ISO", "Kelvin", "Tint", "ExposureAdjust", "OutputToneMap", "HighlightRollOff"};

const char* const kLookKey = "Look";

bool isSettingKey(const std::string& key)
{
    if (key == kAudioKey || key == kLookKey) {
        return true;
    }
    // The arrays become plain pointers in this list and lose their length, hence the fixed 6
    // below.
    for (const char* const* keys : {kSettingKeys, kDevelopmentKeys}) {
        for (int i = 0; i < 6; ++i) {
            if (key == keys[i]) {
                return true;
            }
        }
    }
    return false;
}

const std::string& scratchDir()
{
    static const ScratchDir dir;
    return dir.path;
}

const std::string& writeScratchFile(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = scratchDir() + "/input.r3d";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    // Closing flushes, so a write that fails late still shows in the test below.
    out.close();
    if (!out) {
        fail("cannot write the scratch file " + path);
    }
    return path;
}

void fail(const std::string& message)
{
    std::fprintf(stderr, "invariant broken: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace rozfuzz
