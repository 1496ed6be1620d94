/*
 * Loads a shared library from a path relative to the program's own directory and looks up one
 * function in it, telling in the result which step failed and why.
 */
#include "ProgramModule.h"

#include "PluginHost.h"

#include <dlfcn.h>

namespace zanread {

ModuleFunction programModuleFunction(const char* fileName, const char* functionName)
{
    ModuleFunction found;
    found.path = executableDirectory() + "/../lib/" + fileName;
    // RTLD_NOW makes an unresolved function fail here, with a reason, not at a later call.
    void* module = ::dlopen(found.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = ::dlerror();
        found.reason = reason != nullptr ? reason : "";
        return found;
    }
    found.loaded = true;
    found.function = ::dlsym(module, functionName);
    if (found.function == nullptr) {
        const char* reason = ::dlerror();
        found.reason = reason != nullptr ? reason : "";
    }
    return found;
}

} // namespace zanread
