// export --mhl over a day: the files the run wrote, gathered from every
// clip and thread as each is complete, and sealed once at the end, so that
// one run adds one generation to each folder it wrote in, whichever clips
// wrote there and whether or not some failed.
#pragma once

#include "MhlHistory.h"

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace zanread {

class WrittenFiles
{
  public:
    // A file written, under its final name. Safe from any thread.
    void add(const std::string& path);

    // Every file added, in one generation for each of their folders
    // (sealWrittenFiles), said on err; nothing when none was added.
    void seal(const MhlTool& tool, std::ostream& err) const;

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_paths;
};

} // namespace zanread
