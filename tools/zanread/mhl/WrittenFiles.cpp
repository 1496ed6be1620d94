/*
 * Collects paths under one mutex, which seal holds throughout its sealing, so add waits meanwhile;
 * sealing leaves the list uncleared.
 */
#include "WrittenFiles.h"

namespace zanread {

void WrittenFiles::add(const std::string& path)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_paths.push_back(path);
}

void WrittenFiles::seal(const MhlTool& tool, std::ostream& err) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_paths.empty()) {
        sealWrittenFiles(m_paths, tool, err);
    }
}

} // namespace zanread
