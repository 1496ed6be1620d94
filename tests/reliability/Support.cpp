/*
 * Builds fixture clips in a per-process scratch folder, moves whole files to and from byte
 * vectors, and works out where header-described sections and band index entries lie in those
 * bytes. The pieces chain: makeClip gives a path, readBytes its contents, sectionsOf and
 * bandEntryAt the place to edit, writeBytes the changed file. Offsets are read afresh from the
 * bytes passed in, so work them out before changing a header field they depend on.
 */
#include "Support.h"

#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace reliability {

namespace {

struct ScratchDir
{
    ScratchDir()
        : path(fs::temp_directory_path() / ("roz_reliability_" + std::to_string(::getpid())))
    {
        fs::create_directories(path);
    }
    ~ScratchDir()
    {
        // With an error_code, remove_all reports failure without throwing; an exception leaving
        // this destructor would end the program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

} // namespace

const fs::path& scratchDir()
{
    // Created on first use and destroyed at normal program exit, so the returned reference stays
    // valid while tests run.
    static const ScratchDir dir;
    return dir.path;
}

std::string scratchPath(const std::string& name)
{
    return (scratchDir() / name).string();
}

r3dclip::ClipSpec smallSpec(int frames)
{
    r3dclip::ClipSpec spec;
    spec.width = 64;
    spec.height = 136;
    spec.frames = frames;
    spec.frameMeta = {{"slate", "A-1"}};
    return spec;
}

std::string makeClip(const std::string& name, const r3dclip::ClipSpec& spec)
{
    const std::string path = scratchPath(name);
    r3dclip::writeClip(path, spec);
    return path;
}

std::vector<unsigned char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

Sections sectionsOf(const std::vector<unsigned char>& bytes)
{
    Sections s;
    // Bands have no offset field here; they are taken to start right after the header. The other
    // offsets are read unchecked, so the bytes must hold a whole header.
    s.bands = kHeaderSize;
    s.clipItems = std::size_t(loadField<std::uint64_t>(bytes, kClipItemsOffsetAt));
    s.frameItems = std::size_t(loadField<std::uint64_t>(bytes, kFrameItemsOffsetAt));
    s.bandIndex = std::size_t(loadField<std::uint64_t>(bytes, kBandIndexOffsetAt));
    s.end = bytes.size();
    return s;
}

std::size_t bandEntryAt(const std::vector<unsigned char>& bytes, std::size_t track,
                        std::size_t frame, std::size_t band)
{
    const std::size_t frames = loadField<std::uint32_t>(bytes, kFrameCountAt);
    const std::size_t bands = loadField<std::uint32_t>(bytes, kBandCountAt);
    // Entries run by track, then frame, then band. With 2 frames of 2 bands, track 0, frame 1,
    // band 1 is entry (0 * 2 + 1) * 2 + 1 = 3. Arguments are not range-checked.
    return sectionsOf(bytes).bandIndex + ((track * frames + frame) * bands + band) * kEntryBytes;
}

std::vector<unsigned char> packedPixels(const ZanFB::FrameBuffer& fb, std::size_t bytesPerPixel)
{
    std::vector<unsigned char> packed;
    const std::size_t row = std::size_t(fb.width()) * bytesPerPixel;
    for (int y = 0; y < fb.height(); ++y) {
        // Steps by the buffer's own stride but copies only the pixel bytes, so padding contents
        // cannot upset a comparison.
        const unsigned char* start = fb.pixels() + std::size_t(y) * fb.rowBytes();
        packed.insert(packed.end(), start, start + row);
    }
    return packed;
}

} // namespace reliability
