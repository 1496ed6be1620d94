/*
 * Finds the plug-in's directory, starts the plug-in while capturing what it prints, and opens
 * clips through its readers. A session asks for one reader at construction and remembers whether
 * it got it, which requireReaders later turns into an exception. openReader goes from a new reader
 * through settings and path checks to the open itself, so that a failure is reported with the most
 * exact reason at hand.
 */
#include "PluginHost.h"

#include "ReaderSettings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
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
        // Callers build paths from the result, so without the link they become relative to the
        // working directory.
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
        // With ":/a:/b" the empty entry is skipped and /a is remembered as first; /b is returned
        // if only it holds the plug-in, and /a if neither does.
        while (std::getline(entries, entry, ':')) {
            if (entry.empty()) {
                continue;
            }
            if (first.empty()) {
                first = entry;
            }
            // With an error code, an entry that cannot be examined counts as one without the
            // plug-in instead of throwing.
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

// Loads and starts the plug-in at path. What it writes on std::cout
// meanwhile goes to lines, one entry a line.
ZanMovie::MoviePlugin startPlugin(const std::string& path, std::vector<std::string>& lines)
{
    // Swaps the buffer of std::cout for its own and puts the old one back in the destructor, so
    // the stream is restored whether the plug-in starts or throws.
    struct Recorder
    {
        explicit Recorder(std::vector<std::string>& lines) : lines(lines)
        {
            previous = std::cout.rdbuf(text.rdbuf());
        }
        ~Recorder()
        {
            // Must come first: the text written below would otherwise go back into the recorder's
            // own buffer.
            std::cout.rdbuf(previous);
            if (std::uncaught_exceptions() > 0) {
                std::cout << text.str() << std::flush; // the plug-in did not start: pass it on
                return;
            }
            std::istringstream in(text.str());
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
        }
        std::vector<std::string>& lines;
        std::ostringstream text;
        std::streambuf* previous = nullptr;
    } recorder(lines);
    return ZanMovie::MoviePlugin(path); // made in place, while the recorder listens
}

} // namespace

// m_startupLines is declared before m_plugin and so is already constructed when startPlugin fills
// it; swapping the two members would break this.
PluginSession::PluginSession(const std::string& directory)
    : m_plugin(startPlugin((fs::path(directory) / kPluginFileName).string(), m_startupLines))
{
    // Made and dropped: only whether there is one matters here.
    m_handsOutReaders =
        std::unique_ptr<ZanMovie::MovieReader>(m_plugin.io().movieReader()) != nullptr;
}

void PluginSession::requireReaders() const
{
    if (!m_handsOutReaders) {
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

namespace {

// Why a path cannot be a clip, before the SDK is asked: the plug-in's own
// message names no reason.
void checkClipPath(const std::string& clip)
{
    std::error_code error;
    const fs::file_status status = fs::status(clip, error);
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("cannot read " + clip + ": " + why);
    };
    // Tested before error, since status sets the error code for a missing file too and the plainer
    // message would be lost.
    if (status.type() == fs::file_type::not_found) {
        fail("there is no such file");
    }
    if (error) {
        fail(error.message());
    }
    if (status.type() == fs::file_type::directory) {
        fail("it is a folder, not a clip");
    }
    // A clip is read at random places; opening a pipe would wait for a
    // writer that may never come.
    if (status.type() == fs::file_type::fifo || status.type() == fs::file_type::socket) {
        fail("it is a pipe, not a clip");
    }
    // Opening the file shows what its status does not, such as a missing read permission; errno
    // then holds the reason.
    std::ifstream file(clip, std::ios::binary);
    if (!file) {
        fail(std::strerror(errno));
    }
}

} // namespace

std::string sdkNeededFor(const std::string& clip, const std::string& about)
{
    std::string extension = fs::path(clip).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string prefix = "RED SDK ";
    // atoi stops at the point: "RED SDK 8.4" gives 8 and the note is added, "RED SDK 9.0" gives 9
    // and the result is empty. The extension was lowered above, so ".NEV" matches too.
    if (extension != ".nev" || about.rfind(prefix, 0) != 0 ||
        std::atoi(about.c_str() + prefix.size()) >= 9) {
        return {};
    }
    return " (Nikon N-RAW .nev files need RED's SDK 9.0 or later; the plug-in is built for " +
           about + ")";
}

std::unique_ptr<ZanMovie::MovieReader> PluginSession::openReader(const std::string& clip,
                                                                 const Settings& settings) const
{
    std::unique_ptr<ZanMovie::MovieReader> reader = newReader();
    for (const auto& [key, value] : settings) {
        reader->setStringAttribute(key, value);
    }
    // Reads the settings back before the clip is touched, so a value not taken is reported even
    // when the path is wrong as well.
    checkSettingsTaken(*reader, settings);
    checkClipPath(clip);
    try {
        reader->open(clip);
    } catch (const std::exception& error) {
        // The plug-in's line as it is, and why on a line of zanread's own.
        throw std::runtime_error(std::string(error.what()) + "\nzanread: " + clip +
                                 " is not a clip RED's SDK could read" +
                                 sdkNeededFor(clip, m_plugin.io().about()));
    }
    return reader;
}

} // namespace zanread
