#include "SourceFolders.h"

#include <filesystem>
#include <stdexcept>

namespace zanread {

namespace fs = std::filesystem;

std::vector<SourceClips> clipsOfSources(const std::vector<std::string>& sources)
{
    std::vector<SourceClips> found;
    for (const std::string& source : sources) {
        SourceClips clips;
        clips.source = source;
        std::error_code error;
        const fs::file_status status = fs::status(source, error);
        if (fs::is_directory(status)) {
            clips.folder = source;
            clips.isFolder = true;
        } else if (fs::is_regular_file(status)) {
            const fs::path parent = fs::path(source).parent_path();
            clips.folder = parent.empty() ? "." : parent.string();
        } else {
            throw std::runtime_error(source + ": no such clip or folder");
        }
        // The clips as a day's commands find them: a clip in parts once.
        try {
            const FoundSources found = findClips({source});
            clips.clips = found.clips;
            clips.unreadable = found.unreadable;
        } catch (const NoClipsError& none) {
            // A folder without clips: its history may still be kept.
            clips.unreadable = none.unreadable();
        }
        found.push_back(std::move(clips));
    }
    return found;
}

} // namespace zanread
