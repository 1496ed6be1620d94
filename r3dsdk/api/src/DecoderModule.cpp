#include "DecoderModule.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace r3dsdk_detail {

namespace {

struct ModuleCloser
{
    void operator()(void* handle) const { dlclose(handle); }
};
using ModuleHandle = std::unique_ptr<void, ModuleCloser>;

std::atomic<int> g_open{0};

bool isFile(const std::string& file)
{
    struct stat info;
    return stat(file.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

class ReadOnlyFile
{
  public:
    explicit ReadOnlyFile(const std::string& file)
        : m_fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {}
    ~ReadOnlyFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int fd() const { return m_fd; }

  private:
    int m_fd;
};

bool readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    return ::pread(fd, buffer, size, off_t(offset)) == ssize_t(size);
}

// Whether the file holds every byte its ELF program headers load. The
// loader maps a truncated library without complaint and the process dies
// of SIGBUS when it touches the missing pages, so a cut-off download must
// be refused before dlopen sees it. Files that are not 64-bit ELF at all are
// left to dlopen, which refuses them cleanly.
bool loadableWhole(const std::string& file)
{
    const ReadOnlyFile opened(file);
    const int fd = opened.fd();
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const auto size = std::uint64_t(info.st_size);
    Elf64_Ehdr header;
    if (!readAt(fd, &header, sizeof header, 0))
        return true;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return true;
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0)
        return false;
    const std::uint64_t tableBytes = std::uint64_t(header.e_phnum) * sizeof(Elf64_Phdr);
    if (header.e_phoff > size || tableBytes > size - header.e_phoff)
        return false;
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!readAt(fd, segments.data(), tableBytes, header.e_phoff))
        return false;
    for (const Elf64_Phdr& segment : segments) {
        if (segment.p_type == PT_LOAD &&
            (segment.p_offset > size || segment.p_filesz > size - segment.p_offset))
            return false;
    }
    return true;
}

} // namespace

R3DSDK::InitializeStatus DecoderModule::load(const std::string& file,
                                             std::shared_ptr<const DecoderModule>& out)
{
    if (!isFile(file) || !loadableWhole(file))
        return R3DSDK::ISR3DSDKLibraryNotFound;
    // RTLD_LOCAL keeps the module's codec and thread libraries out of the
    // caller's symbol space. A file that the loader refuses (a text file, a
    // library built for a newer C library) counts as no decoder at all, as
    // in RED's SDK; only a library that loads but is not a decoder is
    // invalid.
    ModuleHandle handle(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!handle)
        return R3DSDK::ISR3DSDKLibraryNotFound;
    void* symbol = dlsym(handle.get(), R3DDECODER_ENTRY_NAME);
    if (!symbol)
        return R3DSDK::ISInvalidR3DSDKLibrary;
    auto entry = reinterpret_cast<R3DDecoderEntry>(symbol);
    const R3DDecoderInterface* api = entry();
    if (!api)
        return R3DSDK::ISInvalidR3DSDKLibrary;
    if (api->version != R3DDECODER_INTERFACE_VERSION || api->size < sizeof(R3DDecoderInterface))
        return R3DSDK::ISLibraryVersionMismatch;
    if (!api->openClip || !api->closeClip || !api->clipInfo || !api->clipItems ||
        !api->frameItems || !api->decodeFrame || !api->checkFrame || !api->clipAudio ||
        !api->decodeAudioBlock || !api->decodeAudio || !api->markerCount || !api->marker ||
        !api->fileCount || !api->file || !api->identifyFile || !api->loadLut)
        return R3DSDK::ISInvalidR3DSDKLibrary;
    out.reset(new DecoderModule(handle.release(), api, file));
    return R3DSDK::ISInitializeOK;
}

DecoderModule::DecoderModule(void* handle, const R3DDecoderInterface* api, std::string file)
    : m_handle(handle), m_api(api), m_file(std::move(file))
{
    ++g_open;
}

DecoderModule::~DecoderModule()
{
    dlclose(m_handle);
    --g_open;
}

int DecoderModule::openCount()
{
    return g_open.load();
}

} // namespace r3dsdk_detail
