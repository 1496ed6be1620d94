/*
 * Turns a list of source paths into the clip files they stand for. Each source is resolved in the
 * order given: a folder is walked recursively and filtered by extension, while a file becomes its
 * own single clip. The first source that cannot be used ends the whole call with an exception, so
 * no partial result comes back.
 */
#include "ClipSources.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace zanread {
namespace {

namespace fs = std::filesystem;

constexpr const char* kClipExtensions[] = {".r3d", ".nev"};

bool isClipFile(const fs::path& path)
{
    // extension() keeps the dot, so the table's entries carry it too, in lower case: A.R3D gives
    // .R3D, which is lowered to .r3d and matches.
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(std::begin(kClipExtensions), std::end(kClipExtensions), extension) !=
           std::end(kClipExtensions);
}

std::vector<std::string> clipsUnder(const fs::path& folder)
{
    std::vector<std::string> clips;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        if (it->path().filename() == "ascmhl" && it->is_directory(error)) {
            // Has to come before the loop's increment, which would otherwise step down into the
            // folder.
            it.disable_recursion_pending();
        } else if (it->is_regular_file(error) && isClipFile(it->path())) {
            clips.push_back(it->path().string());
        }
    }
    if (error) {
        throw std::runtime_error("cannot list " + folder.string() + ": " + error.message());
    }
    // Directory iteration has no specified order; the sort makes the result repeatable.
    std::sort(clips.begin(), clips.end());
    return clips;
}

} // namespace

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
            clips.clips = clipsUnder(source);
        } else if (fs::is_regular_file(status)) {
            const fs::path parent = fs::path(source).parent_path();
            // A bare name such as A.r3d has an empty parent path, so its folder is the current
            // one.
            clips.folder = parent.empty() ? "." : parent.string();
            clips.clips = {source};
        } else {
            throw std::runtime_error(source + ": no such clip or folder");
        }
        found.push_back(std::move(clips));
    }
    return found;
}

} // namespace zanread
