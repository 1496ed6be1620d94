// A folder's ASC MHL history, in the ascmhl/ folder beside its files: each
// run adds a generation (a manifest of the files' XXH64 hashes) and lists
// it in the chain file ascmhl_chain.xml with the manifest's C4 id.
//
// A generation re-hashes the files against the latest hash the history
// holds for each: equal is "verified", different "failed"; a file the
// history lacks is "original" (new), and one it has that is gone is
// missing. Only XXH64 hashes are compared. A manifest whose bytes no
// longer match the chain's C4 id, or that is gone, is a problem of the
// history itself. Runs on one folder take turns (the ascmhl/ folder is
// locked while a generation is written), so shards of one export may seal
// their files at once.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zanread {

struct MhlTool
{
    std::string name;
    std::string version;
};

struct Generation
{
    std::string folder;
    int number = 0;       // the generation written, from 1
    std::string manifest; // its path
    bool hadHistory = false;
    std::vector<std::string> verified, failed, missing, added; // relative paths
    std::vector<std::string> problems; // of the history, or files that cannot be listed

    // Whether the files are as the history had them (a first generation
    // always is, unless a file cannot be listed).
    bool intact() const
    {
        return failed.empty() && missing.empty() && problems.empty() &&
               (added.empty() || !hadHistory);
    }
};

// A generation of every file in folder (recursively, ascmhl/ aside).
// Throws std::runtime_error when the history cannot be read or written.
Generation sealFolder(const std::string& folder, const MhlTool& tool);

// A generation of only the files named (relative to folder): what an
// export wrote there. Files the history had and that are not named are not
// missing.
Generation sealFiles(const std::string& folder, const std::vector<std::string>& files,
                     const MhlTool& tool);

// export --mhl: the files written, added to their folders' ASC MHL
// histories, one generation a folder, said on err. Throws
// std::runtime_error when a history cannot be read or written.
void sealWrittenFiles(const std::vector<std::string>& paths, const MhlTool& tool,
                      std::ostream& err);

} // namespace zanread
