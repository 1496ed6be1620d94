// A file written under a temporary name beside its final name and renamed
// into place by commit(), so that the final name never shows a half-written
// file: a failed or interrupted write leaves nothing under it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace zanread {

class AtomicFile
{
  public:
    // Makes the final file's missing folders and the temporary file (hidden,
    // in the final file's folder). Throws std::runtime_error naming the path
    // and the reason, also when a folder stands at the final name.
    explicit AtomicFile(std::string finalPath);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~AtomicFile();

    // Where to write the contents.
    const std::string& temporaryPath() const noexcept { return m_temporaryPath; }
    const std::string& finalPath() const noexcept { return m_finalPath; }

    enum Existing
    {
        Replace,      // a file under the final name is replaced
        KeepExisting, // ... is kept, and commit throws
    };
    // Gives the file the usual permissions and renames it to the final name.
    void commit(Existing existing = Replace);

  private:
    std::string m_finalPath;
    std::string m_temporaryPath;
    bool m_committed = false;
};

// Throws std::runtime_error, "cannot write X: a folder is there", when a
// folder (not a link to one) stands where the file X is to be renamed into
// place: a writer calls it before any work that would be lost.
void refuseFolderAt(const std::string& path);

// Why a file that is there is not replaced: "not writing X: a file is
// there, and --no-overwrite keeps it".
std::string keptFileMessage(const std::string& path);

// Closes a file written through stdio, in any case; throws
// std::runtime_error with the reason when a write or the close failed.
void closeWrittenFile(std::FILE* file);

// The system's words for a write that failed on the file system (a full
// disk, a quota, a file-size limit, an I/O error), from errno as the format
// library's error handler found it: "No space left on device". None for any
// other value, which a library's own failure may have left behind.
std::optional<std::string> fileSystemWriteFailure(int error);

} // namespace zanread
