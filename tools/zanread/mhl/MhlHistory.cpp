/*
 * Records what a folder's files hash to as numbered generations, each a manifest in ascmhl/, with
 * a chain file that lists the manifests by C4 id. sealFolder finds the files itself and sealFiles
 * is given them; both go through writeGeneration, which locks the history, reads the last good
 * hash of each path, hashes the files now and sorts them into added, verified, failed or missing.
 * The lock is held from reading the chain until its new form is written. Trouble that need not
 * stop the work is gathered as problem texts in the Generation, which sealWrittenFiles prints as
 * warnings.
 */
#include "MhlHistory.h"

#include "AtomicFile.h"
#include "FileHashes.h"
#include "MhlManifest.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zanread {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHistoryFolder = "ascmhl";
constexpr const char* kChainFile = "ascmhl_chain.xml";
// A manifest or chain file larger than this is refused, not read.
constexpr std::uintmax_t kLargestManifest = 256u << 20;

std::string iso8601(std::time_t time)
{
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    // The offset is fixed text, right only because gmtime_r gives UTC.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
    return text;
}

std::string hostName()
{
    char name[256] = {0};
    // One byte less than the buffer is offered, so the name stays terminated even if it is cut.
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "unknown";
    }
    // The name goes into the manifest's XML, so one that is not valid text there is replaced.
    return isXmlText(name) ? name : "unknown";
}

std::string readSmallFile(const fs::path& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        throw std::runtime_error("cannot read " + path.string() + ": " + error.message());
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > kLargestManifest) {
        throw std::runtime_error(path.string() + " is too large for an ASC MHL file");
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // Asks for exactly the size found above, so a file that has shrunk since then throws instead
    // of being parsed with zeros at its end.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return bytes;
}

void writeWhole(const fs::path& path, const std::string& bytes)
{
    AtomicFile file(path.string());
    std::FILE* out = std::fopen(file.temporaryPath().c_str(), "wb");
    if (out == nullptr) {
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    }
    // The result is kept until the file is closed, so the handle is given back on a short write
    // too. commit is reached only when every byte was accepted.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    closeWrittenFile(out);
    if (!written) {
        throw std::runtime_error("cannot write " + path.string());
    }
    file.commit();
}

// The ascmhl/ folder, made when missing, locked while it is open.
class LockedHistory
{
  public:
    // Waits while another holder has the lock. The lock is on the folder itself, so it works
    // before a chain file exists and while the files inside are replaced.
    explicit LockedHistory(const fs::path& folder) : m_path(folder / kHistoryFolder)
    {
        std::error_code error;
        fs::create_directories(m_path, error);
        // The error of create_directories is not looked at: if the folder is still not there, this
        // open fails and reports why.
        m_descriptor = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_descriptor < 0 || ::flock(m_descriptor, LOCK_EX) != 0) {
            throw std::runtime_error("cannot open the ASC MHL history " + m_path.string() + ": " +
                                     std::strerror(errno));
        }
    }
    ~LockedHistory()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor); // releases the lock
        }
    }
    LockedHistory(const LockedHistory&) = delete;
    LockedHistory& operator=(const LockedHistory&) = delete;

    const fs::path& path() const noexcept { return m_path; }

  private:
    fs::path m_path;
    int m_descriptor = -1;
};

struct History
{
    std::vector<ChainLink> chain;
    // By path: the hash of the last generation that found it good (first
    // hashed or verified). A generation that found a file changed does not
    // make its new hash the one to check against: the file stays failed
    // until it matches again.
    std::map<std::string, MhlEntry> latest;
    std::vector<std::string> problems;
};

// Replays the generations to find what each file should hash to. A missing chain gives an empty
// history; a missing or altered manifest becomes a problem and its hashes are left out, while its
// link stays in the chain and keeps its number. Must run under the lock.
History readHistory(const fs::path& history)
{
    History read;
    const fs::path chainPath = history / kChainFile;
    std::error_code error;
    if (!fs::exists(chainPath, error)) {
        return read;
    }
    read.chain = parseChain(readSmallFile(chainPath), chainPath.string());
    // Order matters twice: later generations overwrite earlier ones in latest, and writeGeneration
    // takes the last link's number as the highest.
    std::sort(read.chain.begin(), read.chain.end(),
              [](const ChainLink& a, const ChainLink& b) { return a.sequence < b.sequence; });
    for (const ChainLink& link : read.chain) {
        const fs::path manifestPath = history / link.manifest;
        if (!fs::is_regular_file(manifestPath, error)) {
            read.problems.push_back("generation " + std::to_string(link.sequence) + "'s " +
                                    manifestPath.string() + " is missing");
            continue;
        }
        const std::string bytes = readSmallFile(manifestPath);
        // The id is taken of the same bytes that are parsed below, so what is checked is what is
        // used.
        if (c4IdOf(bytes) != link.c4) {
            read.problems.push_back(manifestPath.string() +
                                    " does not match its C4 id in the chain: it was altered");
            continue;
        }
        for (MhlEntry& entry : parseManifest(bytes, manifestPath.string()).entries) {
            // An entry without an XXH64 gives nothing to compare with, so it leaves any earlier
            // hash in place.
            if (!entry.xxh64.empty() && entry.action != HashAction::Failed) {
                read.latest[entry.path] = std::move(entry);
            }
        }
    }
    return read;
}

// A folder under the one sealed that cannot be read.
struct UnreadableFolder
{
    fs::path relative;
    std::string reason; // "cannot read X: why"
};

// What a folder holds: every regular file under it, ascmhl/ aside, by
// relative path, and the folders in it that cannot be read.
struct FolderFiles
{
    std::vector<std::string> files;
    std::vector<UnreadableFolder> unreadable;
};

FolderFiles filesIn(const fs::path& folder)
{
    FolderFiles found;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error), end;
    if (error) {
        throw std::runtime_error("cannot list " + folder.string() + ": " + error.message());
    }
    for (; it != end; it.increment(error)) {
        if (error) {
            throw std::runtime_error("cannot list " + folder.string() + ": " + error.message());
        }
        const fs::path relative = it->path().lexically_relative(folder);
        // Only the ascmhl folder at the top is left out; one deeper down is listed like any other
        // folder.
        if (it.depth() == 0 && relative == kHistoryFolder) {
            it.disable_recursion_pending();
            continue;
        }
        // Links to folders are not entered and links to files are not listed, so nothing is hashed
        // through a link.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            // The iterator stops at a folder it cannot enter: name it and
            // hash the rest.
            const fs::directory_iterator listing(it->path(), error);
            if (error) {
                found.unreadable.push_back(
                    {relative, "cannot read " + it->path().string() + ": " + error.message()});
                it.disable_recursion_pending();
            }
            continue;
        }
        if (it->is_regular_file(error) && !it->is_symlink(error)) {
            found.files.push_back(relative.generic_string());
        }
    }
    // Directory order is not defined, so sorting gives the manifest a stable order.
    std::sort(found.files.begin(), found.files.end());
    return found;
}

// Whether path (relative) lies in the folder (relative).
bool liesIn(const std::string& path, const fs::path& folder)
{
    // The closing slash keeps folder A from claiming AB/x: the prefix compared is A/.
    const std::string prefix = folder.generic_string() + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

std::string folderName(const fs::path& folder)
{
    // A folder given as "." or with a slash at its end normalizes to a path with an empty last
    // part, so the name is then taken from the parent: /cards/A001/ gives A001. The root folder
    // has no name at all and becomes "root".
    const fs::path absolute = fs::absolute(folder).lexically_normal();
    std::string name = absolute.filename().string();
    if (name.empty()) {
        name = absolute.parent_path().filename().string();
    }
    return name.empty() || !isXmlText(name) ? "root" : name;
}

// Does the work of both kinds of seal. files are relative to folderText and must not repeat.
// wholeFolder says that files is all the folder holds: only then can a path absent from it be
// called missing, and an unreadable file be noted as a problem instead of ending the run.
Generation writeGeneration(const std::string& folderText, const std::vector<std::string>& files,
                           bool wholeFolder, const MhlTool& tool)
{
    const fs::path folder(folderText);
    // Taken before the history is read and kept until return, so two runs cannot give out the same
    // generation number.
    const LockedHistory locked(folder);
    History history = readHistory(locked.path());

    Generation generation;
    generation.folder = folderText;
    generation.hadHistory = !history.chain.empty();
    generation.problems = history.problems;
    // One above the highest number in the chain, so a gap in the numbers is not filled.
    generation.number = history.chain.empty() ? 1 : history.chain.back().sequence + 1;

    const std::time_t now = std::time(nullptr);
    MhlManifest manifest;
    manifest.creationDate = iso8601(now);
    manifest.hostName = hostName();
    manifest.toolName = tool.name;
    manifest.toolVersion = tool.version;
    for (const std::string& file : files) {
        // Left out of the manifest altogether, as its XML could not hold the name.
        if (!isXmlText(file)) {
            generation.problems.push_back(file + " cannot be listed: its name is not UTF-8 text");
            continue;
        }
        const fs::path full = folder / file;
        MhlEntry entry;
        entry.path = file;
        try {
            struct stat status = {};
            if (::stat(full.c_str(), &status) != 0) {
                throw std::runtime_error("cannot read " + full.string() + ": " +
                                         std::strerror(errno));
            }
            entry.size = static_cast<std::uint64_t>(status.st_size);
            entry.modified = iso8601(status.st_mtime);
            entry.xxh64 = xxh64OfFile(full.string());
        } catch (const std::runtime_error& error) {
            // Files written by the run must be read back; of a folder
            // checked whole, one that cannot be read (its rights, a bad
            // block of a card) is named and the others are checked.
            if (!wholeFolder) {
                // Nothing of this generation has been written yet, so the history's files stay as
                // they were.
                throw;
            }
            generation.problems.push_back(std::string(error.what()) + " (not in this generation)");
            history.latest.erase(file); // not known to be gone
            continue;
        }
        entry.hashDate = iso8601(std::time(nullptr));
        const auto known = history.latest.find(file);
        if (known == history.latest.end()) {
            entry.action = HashAction::Original;
            generation.added.push_back(file);
        } else {
            // With hash A on record, a file that now hashes to B is Failed. Its entry still goes
            // into the manifest with B, but readHistory passes over it, so the next run compares
            // with A again.
            const bool same = known->second.xxh64 == entry.xxh64;
            entry.action = same ? HashAction::Verified : HashAction::Failed;
            (same ? generation.verified : generation.failed).push_back(file);
            // Each file met is taken out, so that what remains in latest after the loop was not
            // met.
            history.latest.erase(known);
        }
        manifest.entries.push_back(std::move(entry));
    }
    // Missing files get no manifest entry. Earlier manifests still hold them, so the next seal of
    // the whole folder names them again.
    if (wholeFolder) {
        for (const auto& [path, entry] : history.latest) {
            generation.missing.push_back(path);
        }
    }

    char stamp[32];
    std::tm utc{};
    // Uses the same moment as the manifest's creation date, so name and content agree.
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M%SZ", &utc);
    char number[16];
    // Generation 3 gives 0003; from 10000 on the number simply grows longer.
    std::snprintf(number, sizeof number, "%04d", generation.number);
    const std::string name = folderName(folder) + "_" + stamp + "_" + number + ".mhl";
    const std::string xml = manifestXml(manifest);
    // The manifest goes first: a run that stops between the two writes leaves a manifest the chain
    // does not name, rather than a chain naming a manifest that is not there.
    writeWhole(locked.path() / name, xml);
    // The id is taken of the very text written, which readHistory will later compare with the
    // file's bytes.
    history.chain.push_back({generation.number, name, c4IdOf(xml)});
    writeWhole(locked.path() / kChainFile, chainXml(history.chain));
    generation.manifest = (locked.path() / name).string();
    return generation;
}

} // namespace

// Lists the folder before the history is locked, then hashes what was listed. An unreadable folder
// inside it does not stop the seal, but it has to be taken into account twice afterwards: its
// files are removed from missing, and it is named as a problem.
Generation sealFolder(const std::string& folder, const MhlTool& tool)
{
    const FolderFiles found = filesIn(folder);
    Generation generation = writeGeneration(folder, found.files, true, tool);
    // What the history holds in a folder that cannot be read is not known
    // to be gone.
    auto& missing = generation.missing;
    missing.erase(std::remove_if(missing.begin(), missing.end(),
                                 [&](const std::string& path) {
                                     return std::any_of(found.unreadable.begin(),
                                                        found.unreadable.end(),
                                                        [&](const UnreadableFolder& shut) {
                                                            return liesIn(path, shut.relative);
                                                        });
                                 }),
                  missing.end());
    for (const UnreadableFolder& shut : found.unreadable) {
        generation.problems.push_back(shut.reason + " (its files are not in this generation)");
    }
    return generation;
}

// An unreadable file throws here, and missing stays empty because the other files of the folder
// were not looked at.
Generation sealFiles(const std::string& folder, const std::vector<std::string>& files,
                     const MhlTool& tool)
{
    std::vector<std::string> sorted = files;
    std::sort(sorted.begin(), sorted.end());
    // A name given twice would find its history entry already taken out the second time and be
    // recorded as Original.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return writeGeneration(folder, sorted, false, tool);
}

// Writes one generation for each folder among paths. An exception from one folder ends the loop,
// and generations already written for earlier folders remain.
void sealWrittenFiles(const std::vector<std::string>& paths, const MhlTool& tool, std::ostream& err)
{
    std::map<std::string, std::vector<std::string>> byFolder;
    for (const std::string& path : paths) {
        const std::filesystem::path file(path);
        // A bare file name has no parent, and its history belongs to the current folder. Folders
        // are told apart by their spelling, so a and ./a are sealed one after the other.
        const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
        byFolder[folder].push_back(file.filename().string());
    }
    for (const auto& [folder, files] : byFolder) {
        const Generation g = sealFiles(folder, files, tool);
        err << "ASC MHL generation " << g.number << " of " << folder << ": " << files.size()
            << (files.size() == 1 ? " file" : " files") << " in " << g.manifest << '\n';
        for (const std::string& problem : g.problems) {
            err << "zanread: warning: " << problem << '\n';
        }
    }
}

} // namespace zanread
