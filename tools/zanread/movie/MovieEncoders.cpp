#include "MovieEncoder.h"

#include "ProgramModule.h"

#include <stdexcept>

namespace zanread {
namespace {

// The module's encoders, or why it could not be loaded.
struct Loaded
{
    const MovieEncoders* encoders = nullptr;
    std::string error;
};

// Loaded once and kept until the process ends: the movies' code lives in it.
Loaded load()
{
    const ModuleFunction found =
        programModuleFunction(kEncoderModuleFileName, kEncoderFunctionName);
    if (!found.loaded) {
        return {nullptr, std::string("cannot write movies: ") + kEncoderModuleFileName +
                             " could not be loaded from the program's lib folder" +
                             (found.reason.empty() ? "" : " (" + found.reason + ")")};
    }
    if (found.function == nullptr) {
        return {nullptr, "cannot write movies: " + found.path + " has no " + kEncoderFunctionName};
    }
    return {reinterpret_cast<MovieEncodersFunction>(found.function)(), ""};
}

} // namespace

const MovieEncoders& movieEncoders()
{
    // On the thread that asks first. Loaded on a thread of its own, the load
    // would overlap the clip's opening by a few milliseconds, but libraries
    // that keep what they make as they load in that thread's storage would
    // lose it when the thread ends (libsrt does: a leak at every exit).
    static const Loaded loaded = load();
    if (loaded.encoders == nullptr) {
        throw std::runtime_error(loaded.error);
    }
    return *loaded.encoders;
}

} // namespace zanread
