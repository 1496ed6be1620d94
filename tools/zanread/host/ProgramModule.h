// zanread's own modules, which it loads only for the work that needs them
// (resizing, movies): shared libraries in the program's lib folder (lib/
// beside bin/, in the build tree as in an installation), each giving one
// function looked up by name.
#pragma once

#include <string>

namespace zanread {

struct ModuleFunction
{
    void* function = nullptr; // null when not found
    bool loaded = false;      // whether the module itself loaded
    std::string path;         // the module's
    std::string reason;       // the loader's, when either step failed
};

// Loads fileName from the program's lib folder and looks up functionName in
// it. A module loaded is kept until the process ends.
ModuleFunction programModuleFunction(const char* fileName, const char* functionName);

} // namespace zanread
