// The clips a command's SOURCES name, by the folder each source is: a clip
// file itself, or every clip in a folder (a card, a day's offload) and the
// folders in it, found as every command of a day finds them (ClipSources.h:
// a clip in parts once, at its first part; hidden folders and anything but
// .r3d and .nev files, ascmhl/ included, passed over).
#pragma once

#include "ClipSources.h"

#include <string>
#include <vector>

namespace zanread {

struct SourceClips
{
    std::string source; // as given
    std::string folder; // the folder given, or the clip file's own
    bool isFolder = false;
    std::vector<FoundClip> clips;
    // Folders in it that could not be read: "cannot read X: why".
    std::vector<std::string> unreadable;
};

// Throws std::runtime_error for a source that is neither a file nor a
// folder, or a folder that cannot be listed.
std::vector<SourceClips> clipsOfSources(const std::vector<std::string>& sources);

} // namespace zanread
