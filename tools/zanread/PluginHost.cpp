/*
 * Finds the directory of the plug-in, starts it and hands out its readers. A PluginSession loads
 * the plug-in once and tries at construction whether it gives out a reader at all. openReader
 * builds on newReader, and the caller owns the reader it gets.
 */
#include "PluginHost.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace zanread {

namespace fs = std::filesystem;

// Follows the Linux link to the running program. If it cannot be read, the current directory
// stands in and nothing is thrown.
std::string executableDirectory()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return ".";
    }
    return self.parent_path().string();
}

// The command line wins over ZAN_PLUGIN_PATH, which wins over the plugins directory beside the
// program's own: /opt/zan/bin leads to /opt/zan/plugins.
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
            // Remembered so that, when no entry holds the plug-in, the result is still a directory
            // the user listed and not the default.
            if (first.empty()) {
                first = entry;
            }
            // With an error code, an entry that cannot be examined counts as not holding the
            // plug-in and the search goes on.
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

namespace {

// Loads and starts the plug-in at path. When lines is given, what it writes
// on std::cout meanwhile goes there, one entry a line, instead of to
// standard output.
ZanMovie::MoviePlugin startPlugin(const std::string& path, std::vector<std::string>* lines)
{
    // Works through its destructor, so std::cout gets its own buffer back whether the plug-in
    // starts or throws.
    struct Recorder
    {
        explicit Recorder(std::vector<std::string>* lines) : lines(lines)
        {
            if (lines) {
                previous = std::cout.rdbuf(text.rdbuf());
            }
        }
        ~Recorder()
        {
            if (!lines) {
                return;
            }
            // Must come before anything is printed: until then std::cout still writes into text,
            // which is about to be destroyed.
            std::cout.rdbuf(previous);
            if (std::uncaught_exceptions() > 0) {
                std::cout << text.str() << std::flush; // the plug-in did not start: pass it on
                return;
            }
            std::istringstream in(text.str());
            for (std::string line; std::getline(in, line);) {
                lines->push_back(line);
            }
        }
        std::vector<std::string>* lines;
        std::ostringstream text;
        std::streambuf* previous = nullptr;
    } recorder(lines);
    return ZanMovie::MoviePlugin(path); // made in place, while the recorder listens
}

} // namespace

// Lines are added to m_startupLines while m_plugin is being initialised, so m_startupLines has to
// be declared before it.
PluginSession::PluginSession(const std::string& directory, Readers readers)
    : m_plugin(startPlugin((fs::path(directory) / kPluginFileName).string(),
                           readers == Readers::Optional ? &m_startupLines : nullptr))
{
    // Made and dropped: only whether there is one matters here.
    m_handsOutReaders =
        std::unique_ptr<ZanMovie::MovieReader>(m_plugin.io().movieReader()) != nullptr;
    // With Readers::Optional the session stays usable without a reader, and only a later newReader
    // or openReader throws.
    if (!m_handsOutReaders && readers == Readers::Required) {
        throw std::runtime_error(noReaderMessage());
    }
}

std::string PluginSession::noReaderMessage() const
{
    return m_plugin.path() + ": the plug-in handed out no reader (the R3D SDK did not start)";
}

std::unique_ptr<ZanMovie::MovieReader> PluginSession::newReader() const
{
    std::unique_ptr<ZanMovie::MovieReader> reader(m_plugin.io().movieReader());
    if (!reader) {
        throw std::runtime_error(noReaderMessage());
    }
    return reader;
}

std::unique_ptr<ZanMovie::MovieReader> PluginSession::openReader(const std::string& clip,
                                                                 const Settings& settings) const
{
    std::unique_ptr<ZanMovie::MovieReader> reader = newReader();
    // The settings go in before open, so the reader already holds them when it opens the clip.
    for (const auto& [key, value] : settings) {
        reader->setStringAttribute(key, value);
    }
    reader->open(clip);
    return reader;
}

} // namespace zanread
