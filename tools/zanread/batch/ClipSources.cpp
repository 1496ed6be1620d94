/*
 * Turns the sources a user names into a list of clips, ordered by source and then by path.
 * findClips looks at what each source is: a folder is walked by searchFolder, a named part brings
 * in its siblings, and another file is taken as it stands. Each source fills a ClipGroups of its
 * own, which gathers parts under their folder and clip name. The counts and the set of clips
 * already seen carry over from one source to the next. Grouping, the sibling search and
 * missingPartsOf all rely on partNameOf to say what a part is.
 */
#include "ClipSources.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zanread {
namespace {

std::string lowerCase(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for a negative char, which
    // a byte above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isClipFile(const fs::path& path)
{
    const std::string extension = lowerCase(path.extension().string());
    return extension == ".r3d" || extension == ".nev";
}

bool isHidden(const fs::path& path)
{
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

// The clips of files found in one source: parts grouped by folder and clip
// name, every other file a clip of its own.
class ClipGroups
{
  public:
    void add(const fs::path& file)
    {
        const std::string name = file.filename().string();
        if (const auto part = partNameOf(name)) {
            // The folder is part of the key, so parts of the same name in two folders stay two
            // clips. A number added again replaces its path, so addSiblings may add one file
            // twice.
            m_parts[{file.parent_path().string(), part->clip}][part->part] = file.string();
        } else {
            m_single.emplace(file.string(),
                             FoundClip{file.string(), file.stem().string(), {file.string()}});
        }
    }

    // Every part of the clip that file is a part of, from its folder.
    void addSiblings(const fs::path& file)
    {
        // The file must itself be a part, since part is dereferenced below without a test;
        // findClips checks this before it calls.
        const auto part = partNameOf(file.filename().string());
        std::error_code error;
        // A bare file name has an empty parent path, so the current directory is listed instead.
        // When the listing cannot be opened the loop runs zero times.
        for (const fs::directory_entry& entry :
             fs::directory_iterator(file.parent_path().empty() ? "." : file.parent_path(), error)) {
            const auto sibling = partNameOf(entry.path().filename().string());
            if (sibling && sibling->clip == part->clip && entry.is_regular_file(error)) {
                // Built from the parent as the user wrote it, so a sibling of a bare name stays
                // bare instead of gaining "./".
                add(file.parent_path() / entry.path().filename());
            }
        }
        // Keeps the named part in the clip even when its folder could not be listed.
        add(file);
    }

    // In the order of their first parts' paths.
    std::vector<FoundClip> clips() const
    {
        // Copies the groups and leaves them as they were, because findClips asks for the clips of
        // a folder twice. Keying single files and grouped clips by path in one map sorts them
        // together.
        std::map<std::string, FoundClip> byPath(m_single.begin(), m_single.end());
        for (const auto& [key, parts] : m_parts) {
            FoundClip clip;
            clip.name = key.second;
            for (const auto& [number, path] : parts) {
                clip.parts.push_back(path);
            }
            // The parts are never empty, as add makes an entry only along with a part. The inner
            // map sorts by number, so the front is the lowest part found, which need not be 001.
            clip.path = clip.parts.front();
            byPath.emplace(clip.path, std::move(clip));
        }
        std::vector<FoundClip> clips;
        for (auto& [path, clip] : byPath) {
            clips.push_back(std::move(clip));
        }
        return clips;
    }

  private:
    std::map<std::pair<std::string, std::string>, std::map<int, std::string>> m_parts;
    std::map<std::string, FoundClip> m_single;
};

// Why folder cannot be listed, or empty when it can.
std::string whyUnlistable(const fs::path& folder)
{
    std::error_code error;
    const fs::directory_iterator listing(folder, error);
    return error ? error.message() : std::string();
}

// Counts what a folder holds that is not a clip, and names the folders in
// it that cannot be read (the iterator passes over them without a word).
// Linked folders are searched as the folders they are (a day's folder of
// links to its cards), each folder once, so that a link back up the tree
// ends.
void searchFolder(const fs::path& folder, ClipGroups& groups, FoundSources& found)
{
    int& passedOver = found.passedOver;
    std::error_code error;
    fs::recursive_directory_iterator it(folder,
                                        fs::directory_options::skip_permission_denied |
                                            fs::directory_options::follow_directory_symlink,
                                        error);
    if (error) {
        throw std::runtime_error("cannot read " + folder.string() + ": " + error.message());
    }
    // The starting folder goes in first, so a link that leads back to it is not searched again.
    std::set<fs::path> searched{fs::canonical(folder, error)};
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) {
            throw std::runtime_error("cannot read " + folder.string() + ": " + error.message());
        }
        const fs::directory_entry& entry = *it;
        if (isHidden(entry.path())) {
            ++passedOver;
            if (entry.is_directory(error)) {
                // Without this the next increment would go into the hidden folder. It counts as
                // one item passed over, however many files it holds.
                it.disable_recursion_pending();
            }
            continue;
        }
        if (entry.is_directory(error)) {
            const fs::path real = fs::canonical(entry.path(), error);
            // Compared by resolved path, so a folder reached both directly and through a link is
            // searched at the first meeting only.
            if (error || !searched.insert(real).second) {
                it.disable_recursion_pending();
                continue;
            }
            // Tested before the iterator moves on, because skip_permission_denied would step over
            // the folder and leave nothing to report.
            const std::string why = whyUnlistable(entry.path());
            if (!why.empty()) {
                found.unreadable.push_back("cannot read " + entry.path().string() + ": " + why);
                it.disable_recursion_pending();
            }
            continue;
        }
        if (entry.is_regular_file(error) && isClipFile(entry.path())) {
            groups.add(entry.path());
        } else {
            ++passedOver;
        }
    }
}

} // namespace

// "A001_C001_0514AB_002.R3D" has 24 characters, so the underscore is looked for at 16, the digits
// at 17 to 19 give 2, and the first 16 characters are the clip. "DSC_0001.R3D" has 12 characters
// and a '0' at index 4, so it is no part.
std::optional<PartName> partNameOf(const std::string& fileName)
{
    // STEM_NNN.R3D, three digits from 001.
    constexpr std::size_t kSuffix = 8; // "_NNN.R3D"
    // A name of just eight characters, such as "_001.R3D", is refused too, since its clip name
    // would be empty.
    if (fileName.size() <= kSuffix || lowerCase(fileName.substr(fileName.size() - 4)) != ".r3d") {
        return std::nullopt;
    }
    const std::size_t underscore = fileName.size() - kSuffix;
    if (fileName[underscore] != '_') {
        return std::nullopt;
    }
    int number = 0;
    for (std::size_t i = underscore + 1; i < underscore + 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(fileName[i]))) {
            return std::nullopt;
        }
        number = number * 10 + (fileName[i] - '0');
    }
    if (number == 0) {
        return std::nullopt;
    }
    return PartName{fileName.substr(0, underscore), number};
}

std::vector<std::string> missingPartsOf(const FoundClip& clip)
{
    std::vector<std::string> missing;
    if (clip.parts.empty()) {
        return missing;
    }
    const fs::path first(clip.parts.front());
    const std::optional<PartName> firstName = partNameOf(first.filename().string());
    if (!firstName) {
        return missing;
    }
    const std::string extension = first.extension().string();
    // The next number due; the parts must be in ascending order, as ClipGroups leaves them. With
    // 001 and 003, part 1 moves it to 2, then part 3 adds _002 and moves it to 4. With 003 alone,
    // _001 and _002 are missing.
    int expected = 1;
    for (const std::string& part : clip.parts) {
        const std::optional<PartName> name = partNameOf(fs::path(part).filename().string());
        if (!name) {
            continue;
        }
        const int number = name->part;
        for (; expected < number; ++expected) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "_%03d", expected);
            missing.push_back(
                (first.parent_path() / (firstName->clip + suffix + extension)).string());
        }
        expected = number + 1;
    }
    return missing;
}

FoundSources findClips(const std::vector<std::string>& sources)
{
    FoundSources found;
    std::set<std::string> seen; // each clip once, by its first part
    for (const std::string& source : sources) {
        std::error_code error;
        const fs::file_status status = fs::status(source, error);
        if (status.type() == fs::file_type::not_found) {
            throw std::runtime_error("cannot read " + source + ": there is no such file");
        }
        ClipGroups groups;
        if (status.type() == fs::file_type::directory) {
            if (const std::string why = whyUnlistable(source); !why.empty()) {
                throw std::runtime_error("cannot read " + source + ": " + why);
            }
            found.folders = true;
            // The counts in found run over all sources, so their values from before the search are
            // kept to let the error below speak of this folder alone.
            const int before = found.passedOver;
            const std::size_t unreadableBefore = found.unreadable.size();
            searchFolder(source, groups, found);
            if (groups.clips().empty()) {
                const int others = found.passedOver - before;
                const std::vector<std::string> unreadable(
                    found.unreadable.begin() + static_cast<std::ptrdiff_t>(unreadableBefore),
                    found.unreadable.end());
                std::string unread;
                for (const std::string& folder : unreadable) {
                    unread += "; " + folder;
                }
                throw NoClipsError("no clips in " + source + " (" + std::to_string(others) +
                                       (others == 1 ? " file" : " files") + " passed over" +
                                       unread + ")",
                                   unreadable);
            }
        } else if (partNameOf(fs::path(source).filename().string())) {
            groups.addSiblings(source);
        } else {
            groups.add(source); // named on its own: a clip, whatever its name
        }
        for (FoundClip& clip : groups.clips()) {
            // A part named on its own is opened as named: RED's SDK loads the
            // whole clip from any of its parts.
            if (status.type() != fs::file_type::directory) {
                clip.path = source;
            }
            const std::string& first = clip.parts.front();
            // Resolving the path makes a link, a relative and an absolute spelling of one file
            // equal. If it cannot be resolved, the path as written serves as the key. The first
            // source to name a clip decides the path it is opened at.
            const std::string key = fs::weakly_canonical(first, error).string();
            if (seen.insert(error ? first : key).second) {
                found.clips.push_back(std::move(clip));
            }
        }
    }
    return found;
}

} // namespace zanread
