#include "MovieEncoder.h"

#include "PluginHost.h"

#include <dlfcn.h>

#include <future>
#include <mutex>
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
    const std::string path = executableDirectory() + "/../lib/" + kEncoderModuleFileName;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = ::dlerror();
        return {nullptr, std::string("cannot write movies: ") + kEncoderModuleFileName +
                             " could not be loaded from the program's lib folder" +
                             (reason != nullptr ? std::string(" (") + reason + ")" : "")};
    }
    const auto function =
        reinterpret_cast<MovieEncodersFunction>(::dlsym(module, kEncoderFunctionName));
    if (function == nullptr) {
        return {nullptr,
                std::string("cannot write movies: ") + path + " has no " + kEncoderFunctionName};
    }
    return {function(), ""};
}

std::shared_future<Loaded>& loading()
{
    static std::shared_future<Loaded> future;
    return future;
}

std::once_flag& started()
{
    static std::once_flag flag;
    return flag;
}

} // namespace

void startLoadingMovieEncoders()
{
    std::call_once(started(), [] { loading() = std::async(std::launch::async, load).share(); });
}

const MovieEncoders& movieEncoders()
{
    startLoadingMovieEncoders();
    const Loaded& loaded = loading().get();
    if (loaded.encoders == nullptr) {
        throw std::runtime_error(loaded.error);
    }
    return *loaded.encoders;
}

} // namespace zanread
