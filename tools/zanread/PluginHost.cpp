#include "PluginHost.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace zanread {

namespace fs = std::filesystem;

std::string executableDirectory()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return ".";
    }
    return self.parent_path().string();
}

std::string pluginDirectory(const std::string& commandLineDirectory)
{
    if (!commandLineDirectory.empty()) {
        return commandLineDirectory;
    }
    if (const char* list = std::getenv("ZAN_PLUGIN_PATH"); list != nullptr && *list != '\0') {
        std::istringstream entries(list);
        std::string entry;
        std::string first;
        while (std::getline(entries, entry, ':')) {
            if (entry.empty()) {
                continue;
            }
            if (first.empty()) {
                first = entry;
            }
            std::error_code error;
            if (fs::exists(fs::path(entry) / kPluginFileName, error)) {
                return entry;
            }
        }
        if (!first.empty()) {
            return first;
        }
    }
    return (fs::path(executableDirectory()).parent_path() / "plugins").string();
}

PluginSession::PluginSession(const std::string& directory)
    : m_plugin((fs::path(directory) / kPluginFileName).string())
{
    newReader(); // made and dropped: only whether there is one matters here
}

std::unique_ptr<ZanMovie::MovieReader> PluginSession::newReader() const
{
    std::unique_ptr<ZanMovie::MovieReader> reader(m_plugin.io().movieReader());
    if (!reader) {
        throw std::runtime_error(m_plugin.path() +
                                 ": the plug-in handed out no reader (the R3D SDK did not start)");
    }
    return reader;
}

std::unique_ptr<ZanMovie::MovieReader> PluginSession::openReader(const std::string& clip,
                                                                 const Settings& settings) const
{
    std::unique_ptr<ZanMovie::MovieReader> reader = newReader();
    for (const auto& [key, value] : settings) {
        reader->setStringAttribute(key, value);
    }
    reader->open(clip);
    return reader;
}

} // namespace zanread
