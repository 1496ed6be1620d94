#include "AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zanread {
namespace {

std::runtime_error systemError(const std::string& what, const std::string& path, int error)
{
    return std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(error));
}

// Why a file could not be put at path: a folder there is said in words.
std::runtime_error writeError(const std::string& path, int error)
{
    if (error == EISDIR) {
        return std::runtime_error("cannot write " + path + ": a folder is there");
    }
    return systemError("write", path, error);
}

// mkstemp makes files readable by the owner alone; a finished file should
// get what open(2) would have given it. The umask can only be read by
// setting it, so that is done once, before any thread writes.
mode_t newFileMode()
{
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

} // namespace

AtomicFile::AtomicFile(std::string finalPath) : m_finalPath(std::move(finalPath))
{
    newFileMode();
    refuseFolderAt(m_finalPath);
    const std::filesystem::path target(m_finalPath);
    const std::filesystem::path directory = target.parent_path();
    if (!directory.empty()) {
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        if (error) {
            throw std::runtime_error("cannot write " + m_finalPath + ": cannot make the folder " +
                                     directory.string() + " (" + error.message() + ")");
        }
    }
    std::string pattern = (directory / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        throw systemError("write", m_finalPath, errno);
    }
    ::close(fd);
    m_temporaryPath = name.data();
}

AtomicFile::~AtomicFile()
{
    if (!m_committed) {
        std::remove(m_temporaryPath.c_str());
    }
}

void AtomicFile::commit(Existing existing)
{
    // The temporary file is the writer's own business: errors name the
    // file the user asked for.
    if (::chmod(m_temporaryPath.c_str(), newFileMode()) != 0) {
        throw writeError(m_finalPath, errno);
    }
    if (existing == KeepExisting) {
        // Refused by the file system itself, so that a file made meanwhile
        // is kept too.
        if (::renameat2(AT_FDCWD, m_temporaryPath.c_str(), AT_FDCWD, m_finalPath.c_str(),
                        RENAME_NOREPLACE) != 0) {
            throw errno == EEXIST ? std::runtime_error("not writing " + m_finalPath +
                                                       ": a file is there, and --no-overwrite "
                                                       "keeps it")
                                  : writeError(m_finalPath, errno);
        }
    } else if (std::rename(m_temporaryPath.c_str(), m_finalPath.c_str()) != 0) {
        throw writeError(m_finalPath, errno);
    }
    m_committed = true;
}

void refuseFolderAt(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() ==
        std::filesystem::file_type::directory) {
        throw writeError(path, EISDIR);
    }
}

std::string keptFileMessage(const std::string& path)
{
    return "not writing " + path + ": a file is there, and --no-overwrite keeps it";
}

std::optional<std::string> fileSystemWriteFailure(int error)
{
    if (error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO) {
        return std::string(std::strerror(error));
    }
    return std::nullopt;
}

void closeWrittenFile(std::FILE* file)
{
    if (std::ferror(file) != 0) {
        std::fclose(file); // closed in any case, so that the handle is never left open
        throw std::runtime_error(std::strerror(EIO));
    }
    if (std::fclose(file) != 0) {
        throw std::runtime_error(std::strerror(errno));
    }
}

} // namespace zanread
