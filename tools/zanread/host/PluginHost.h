// The plug-in as zanread loads it: found, loaded with the host's module
// loader and started, and checked for readers before any command that reads
// clips runs.
#pragma once

#include <ZanMovie/Movie.h>
#include <ZanMovie/MovieIO.h>
#include <ZanMovie/MoviePlugin.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zanread {

// Reader string attributes to set, in order, before a clip is opened.
using Settings = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kPluginFileName = "roz_e3r.so";

// The directory the zanread program lies in, from /proc/self/exe.
std::string executableDirectory();

// Where the plug-in is looked for: the directory given on the command line,
// else the first directory of $ZAN_PLUGIN_PATH (a ':'-separated list) that
// holds the plug-in, else its first entry, else the "plugins" directory
// beside the program's own directory (../plugins, in the build tree as in
// an installation).
std::string pluginDirectory(const std::string& commandLineDirectory);

// RED's SDK reads Nikon's N-RAW files from 9.0 on: for a .nev file and a
// plug-in built for an older SDK (its about text, "RED SDK 8.4"), the words
// that say so (" (Nikon N-RAW .nev files need RED's SDK 9.0 or later; ...)");
// empty otherwise.
std::string sdkNeededFor(const std::string& clip, const std::string& about);

class PluginSession
{
  public:
    // Loads and starts the plug-in, then asks it for a reader: a plug-in
    // whose SDK did not start hands out none and fails silently otherwise.
    // What the plug-in prints on standard output while it starts is kept
    // for the caller instead of passed on.
    explicit PluginSession(const std::string& directory);

    const ZanMovie::MovieIO& io() const noexcept { return m_plugin.io(); }
    bool handsOutReaders() const noexcept { return m_handsOutReaders; }
    // The lines the plug-in printed while it started.
    const std::vector<std::string>& startupLines() const noexcept { return m_startupLines; }
    // Why there are no readers, naming the plug-in.
    std::string noReaderMessage() const;
    // Throws std::runtime_error(noReaderMessage()) when there are none.
    void requireReaders() const;

    // A new, unopened reader. Readers must be destroyed before the session.
    std::unique_ptr<ZanMovie::MovieReader> newReader() const;
    // A new reader with settings applied in order, opened on clip.
    std::unique_ptr<ZanMovie::MovieReader> openReader(const std::string& clip,
                                                      const Settings& settings) const;

    // The plug-in's file, as loaded.
    const std::string& path() const noexcept { return m_plugin.path(); }

  private:
    std::vector<std::string> m_startupLines;
    ZanMovie::MoviePlugin m_plugin;
    bool m_handsOutReaders = false;
};

} // namespace zanread
