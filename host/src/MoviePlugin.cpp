#include <ZanMovie/MoviePlugin.h>

#include <dlfcn.h>

#include <exception>
#include <memory>

namespace ZanMovie {

// Out of line: the key function, so the type information lives here once.
MoviePluginError::~MoviePluginError() = default;

namespace {

struct ModuleCloser
{
    void operator()(void* module) const noexcept { dlclose(module); }
};
using ModuleHandle = std::unique_ptr<void, ModuleCloser>;

std::string loaderError()
{
    const char* text = dlerror();
    return text != nullptr ? text : "unknown loader error";
}

// The address of an entry point, or a MoviePluginError naming it.
void* entryPoint(void* module, const char* name, const std::string& path)
{
    dlerror(); // a null symbol is only an error when dlerror says so
    void* address = dlsym(module, name);
    if (address == nullptr) {
        throw MoviePluginError("movie plug-in " + path + " has no entry point '" + name +
                               "': " + loaderError());
    }
    return address;
}

} // namespace

MoviePlugin::MoviePlugin(const std::string& path) : m_path(path)
{
    ModuleHandle module(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!module) {
        throw MoviePluginError("cannot load movie plug-in " + path + ": " + loaderError());
    }
    const auto create = reinterpret_cast<CreateFunction>(entryPoint(module.get(), "create", path));
    const auto destroy =
        reinterpret_cast<DestroyFunction>(entryPoint(module.get(), "destroy", path));

    // Whatever the module throws is turned into a MoviePluginError here:
    // an exception object whose type lives in the module must not outlive
    // the dlclose below.
    MovieIO* io = nullptr;
    try {
        io = create();
    } catch (const std::exception& error) {
        throw MoviePluginError("movie plug-in " + path + ": create failed: " + error.what());
    } catch (...) {
        throw MoviePluginError("movie plug-in " + path + ": create failed");
    }
    if (io == nullptr) {
        throw MoviePluginError("movie plug-in " + path + ": create made no descriptor");
    }

    bool started = false;
    std::string failure = "unknown exception";
    try {
        io->setPluginPath(path);
        io->init();
        started = true;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
    }
    if (!started) {
        destroy(io);
        throw MoviePluginError("movie plug-in " + path + ": init failed: " + failure);
    }

    m_module = module.release();
    m_destroy = destroy;
    m_io = io;
}

MoviePlugin::~MoviePlugin()
{
    m_destroy(m_io);
    dlclose(m_module);
}

} // namespace ZanMovie
