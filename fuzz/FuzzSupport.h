// What the fuzz targets share: a scratch file for inputs that must be read
// from a path, a silenced standard output, and a check that stops the
// fuzzer with a message when an invariant breaks.
#pragma once

#include "StdoutCapture.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

namespace rozfuzz {

// Writes the input to this process's scratch file and returns its path.
const std::string& writeScratchFile(const std::uint8_t* data, std::size_t size);

// A folder of this process's own for fixture files, removed at exit.
const std::string& scratchDir();

// Aborts with the message, so that libFuzzer keeps the input that broke it.
[[noreturn]] void fail(const std::string& message);
inline void check(bool condition, const std::string& message)
{
    if (!condition) {
        fail(message);
    }
}

// Swallows what the plug-in writes on std::cout: configuration problems are
// reported there, and a fuzzer finds many.
using QuietStdout = StdoutCapture;

// The six decode-setting keys, which always read back as a value name, and
// the six development keys, which read back empty until given; each in the
// order of the settings vocabulary. Then Look, which reads back "AsShot" or
// "None".
extern const char* const kSettingKeys[6];
extern const char* const kDevelopmentKeys[6];
// The reader's sound setting, "on" or "off".
extern const char* const kAudioKey;
extern const char* const kLookKey;
// Any of them.
bool isSettingKey(const std::string& key);

} // namespace rozfuzz
