/*
 * Finds the files of a clip from their names and the folder's contents, without reading any file.
 * partNameOf splits a path into folder, stem, number and extension, and the resulting PartName
 * serves both to recognise sibling parts and to build their paths. listFolder gathers part numbers
 * and sidecars in one pass, with probePartNumbers as the way round a folder that cannot be listed.
 * addNamedSidecars then extends the same listing and restores its order.
 */
#include "ClipParts.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace r3dformat::detail {

namespace {

struct SidecarExtension
{
    const char* extension; // lower case
    FileRole role;
};

// Compared with lowered file names, so an entry must be lower case and include its dot.
const SidecarExtension kSidecarExtensions[] = {
    {".rmd", FileRole::Metadata},
    {".cdl", FileRole::Metadata},
    {".cube", FileRole::Lut},
    {".wav", FileRole::Audio},
};

constexpr std::size_t kNumberDigits = 3;

std::string lowered(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for a negative char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

void sortByPath(std::vector<ClipMember>& members)
{
    std::sort(members.begin(), members.end(),
              [](const ClipMember& a, const ClipMember& b) { return a.path < b.path; });
}

struct DirectoryCloser
{
    void operator()(DIR* d) const { ::closedir(d); }
};

// The number of a part called stem + "_NNN" + extension, or 0.
std::uint32_t partNumberOf(const std::string& name, const PartName& parts)
{
    // The exact length is tested first, which keeps every index below inside the name. For stem
    // "A001" and extension ".R3D" it is 12, and "A001_002.R3D" gives 2. "A001_000.R3D" gives 0,
    // the same as no match.
    const std::size_t size = parts.stem.size() + 1 + kNumberDigits + parts.extension.size();
    if (name.size() != size || name.compare(0, parts.stem.size(), parts.stem) != 0 ||
        name[parts.stem.size()] != '_' ||
        name.compare(size - parts.extension.size(), std::string::npos, parts.extension) != 0) {
        return 0;
    }
    std::uint32_t number = 0;
    for (std::size_t i = parts.stem.size() + 1; i < size - parts.extension.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            return 0;
        }
        number = number * 10 + std::uint32_t(name[i] - '0');
    }
    return number;
}

} // namespace

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string clipNameOf(const std::string& path)
{
    const std::string name = fileNameOf(path);
    const std::size_t dot = name.find_last_of('.');
    // A dot at the very start is not an extension, so ".RMD" stays whole; "A.B.R3D" gives "A.B".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string PartName::pathOf(std::uint32_t part) const
{
    std::string digits = std::to_string(part);
    // Pads to three digits, 7 to "007". The min keeps the unsigned subtraction from wrapping for
    // longer numbers, which are written in full.
    digits.insert(0, kNumberDigits - std::min(kNumberDigits, digits.size()), '0');
    return folder + stem + "_" + digits + extension;
}

std::optional<PartName> partNameOf(const std::string& path)
{
    const std::string name = fileNameOf(path);
    const std::size_t dot = name.find_last_of('.');
    // This wraps when the dot comes too early, but the length test below fails first and numberAt
    // is not used. The shortest name accepted is like "A_001.R3D", with its dot at 5.
    const std::size_t numberAt = dot == std::string::npos ? 0 : dot - kNumberDigits;
    if (dot == std::string::npos || dot < kNumberDigits + 2 || name[numberAt - 1] != '_' ||
        lowered(name.substr(dot)) != ".r3d") {
        return std::nullopt;
    }
    PartName part;
    part.folder = path.substr(0, path.size() - name.size());
    part.stem = name.substr(0, numberAt - 1);
    part.extension = name.substr(dot);
    // Needs stem and extension set, as it matches the name against them; characters other than
    // digits give 0 and so no part name.
    part.number = partNumberOf(name, part);
    if (part.number < 1 || part.number > 999) {
        return std::nullopt;
    }
    return part;
}

bool listFolder(const std::string& folder, const PartName* parts, const std::string& clipName,
                FolderListing& out)
{
    out = FolderListing();
    std::unique_ptr<DIR, DirectoryCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) {
        return false;
    }
    const std::string lowerName = lowered(clipName);
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (parts) {
            // An entry taken as a part is not tried as a sidecar. Without parts, just sidecars are
            // collected.
            if (const std::uint32_t number = partNumberOf(name, *parts); number >= 1) {
                out.partNumbers.push_back(number);
                continue;
            }
        }
        const std::string lower = lowered(name);
        for (const SidecarExtension& sidecar : kSidecarExtensions) {
            if (lower == lowerName + sidecar.extension) {
                out.sidecars.push_back({folder + name, sidecar.role});
                break;
            }
        }
    }
    // readdir gives entries in no set order, while openParts relies on ascending numbers to detect
    // gaps.
    std::sort(out.partNumbers.begin(), out.partNumbers.end());
    sortByPath(out.sidecars);
    return true;
}

std::vector<std::uint32_t> probePartNumbers(const PartName& parts)
{
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t number = 1; number <= 999; ++number) {
        struct stat st;
        if (::stat(parts.pathOf(number).c_str(), &st) == 0) {
            // A gap before parts.number does not end the search: with part 1 missing and 2 and 3
            // there, the result is 2, 3, which openParts reports as a missing part.
            numbers.push_back(number);
        } else if (number > parts.number) {
            break;
        }
    }
    return numbers;
}

void addNamedSidecars(const std::string& folder,
                      const std::vector<std::pair<std::string, FileRole>>& names,
                      FolderListing& listing)
{
    for (const auto& [name, role] : names) {
        // Keeps the lookup to entries directly in folder; a name with a slash, or one that stands
        // for a directory, is skipped.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
            continue;
        }
        const std::string path = folder + name;
        const bool listed = std::any_of(listing.sidecars.begin(), listing.sidecars.end(),
                                        [&](const ClipMember& m) { return m.path == path; });
        struct stat st;
        // stat follows symbolic links, so a link to a regular file is accepted. A name with no
        // such file is passed over without an error.
        if (!listed && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            listing.sidecars.push_back({path, role});
        }
    }
    sortByPath(listing.sidecars);
}

} // namespace r3dformat::detail

namespace r3dformat {

std::optional<std::uint32_t> partNumberOf(const std::string& path)
{
    const auto name = detail::partNameOf(path);
    return name ? std::optional<std::uint32_t>(name->number) : std::nullopt;
}

// Builds the path without checking that the part exists; a path that is not a part's name gives an
// empty string.
std::string partPathOf(const std::string& path, std::uint32_t part)
{
    const auto name = detail::partNameOf(path);
    return name ? name->pathOf(part) : std::string();
}

} // namespace r3dformat
