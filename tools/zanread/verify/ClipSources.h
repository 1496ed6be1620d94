// The clips a command's SOURCES name: a clip file itself, or every clip in
// a folder (a card, a day's offload) and the folders in it, in name order.
// A file is a clip by its extension (.r3d, .nev, in any case); ascmhl/
// folders are passed over.
#pragma once

#include <string>
#include <vector>

namespace zanread {

struct SourceClips
{
    std::string source; // as given
    std::string folder; // the folder given, or the clip file's own
    bool isFolder = false;
    std::vector<std::string> clips;
};

// Throws std::runtime_error for a source that is neither a file nor a
// folder, or a folder that cannot be listed.
std::vector<SourceClips> clipsOfSources(const std::vector<std::string>& sources);

} // namespace zanread
