#include "DecoderModule.h"

#include <atomic>
#include <dlfcn.h>
#include <sys/stat.h>

namespace r3dsdk_detail {

namespace {

struct ModuleCloser
{
    void operator()(void* handle) const { dlclose(handle); }
};
using ModuleHandle = std::unique_ptr<void, ModuleCloser>;

std::atomic<int> g_open{0};

bool isFile(const std::string& file)
{
    struct stat info;
    return stat(file.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

} // namespace

R3DSDK::InitializeStatus DecoderModule::load(const std::string& file,
                                             std::shared_ptr<const DecoderModule>& out)
{
    if (!isFile(file))
        return R3DSDK::ISR3DSDKLibraryNotFound;
    // RTLD_LOCAL keeps the module's codec and thread libraries out of the
    // caller's symbol space.
    ModuleHandle handle(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!handle)
        return R3DSDK::ISInvalidR3DSDKLibrary;
    void* symbol = dlsym(handle.get(), R3DDECODER_ENTRY_NAME);
    if (!symbol)
        return R3DSDK::ISInvalidR3DSDKLibrary;
    auto entry = reinterpret_cast<R3DDecoderEntry>(symbol);
    const R3DDecoderInterface* api = entry();
    if (!api)
        return R3DSDK::ISInvalidR3DSDKLibrary;
    if (api->version != R3DDECODER_INTERFACE_VERSION || api->size < sizeof(R3DDecoderInterface))
        return R3DSDK::ISLibraryVersionMismatch;
    if (!api->openClip || !api->closeClip || !api->clipInfo || !api->clipItems ||
        !api->frameItems || !api->decodeFrame)
        return R3DSDK::ISInvalidR3DSDKLibrary;
    out.reset(new DecoderModule(handle.release(), api, file));
    return R3DSDK::ISInitializeOK;
}

DecoderModule::DecoderModule(void* handle, const R3DDecoderInterface* api, std::string file)
    : m_handle(handle), m_api(api), m_file(std::move(file))
{
    ++g_open;
}

DecoderModule::~DecoderModule()
{
    dlclose(m_handle);
    --g_open;
}

int DecoderModule::openCount()
{
    return g_open.load();
}

} // namespace r3dsdk_detail
