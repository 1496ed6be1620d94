#include "ImageWriters.h"

#include "Timecode.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace zanread {
namespace {

// The file OpenEXR writes through. OpenEXR writes the line offset table in
// its OutputFile's destructor, which cannot report a failure, and its own
// file stream buffers writes that may fail only when they reach the disk:
// either way a file cut short by a full disk would pass for whole. Every
// failure is kept here instead, and close() reports it.
class CheckedOutputStream : public Imf::OStream
{
  public:
    explicit CheckedOutputStream(const std::string& path)
        : Imf::OStream(path.c_str()), m_file(std::fopen(path.c_str(), "wb"), std::fclose)
    {
        if (!m_file) {
            throw std::runtime_error(std::strerror(errno));
        }
    }

    void write(const char c[], int n) override
    {
        if (std::fwrite(c, 1, static_cast<std::size_t>(n), m_file.get()) !=
            static_cast<std::size_t>(n)) {
            fail();
        }
    }
    uint64_t tellp() override
    {
        const off_t position = ::ftello(m_file.get());
        if (position < 0) {
            fail();
        }
        return static_cast<uint64_t>(position);
    }
    void seekp(uint64_t position) override
    {
        if (::fseeko(m_file.get(), static_cast<off_t>(position), SEEK_SET) != 0) {
            fail();
        }
    }

    // Writes what is buffered and closes the file; throws the first failure.
    void close()
    {
        std::FILE* file = m_file.release();
        if (std::fclose(file) != 0 && m_error == 0) {
            m_error = errno;
        }
        if (m_error != 0) {
            throw std::runtime_error(std::strerror(m_error));
        }
    }

  private:
    [[noreturn]] void fail()
    {
        if (m_error == 0) {
            m_error = errno != 0 ? errno : EIO;
        }
        throw std::runtime_error(std::strerror(m_error));
    }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file;
    int m_error = 0;
};

} // namespace

void writeExrImage(const ZanFB::FrameBuffer& frame, const ImageTarget& target)
{
    using FB = ZanFB::FrameBuffer;
    const int width = frame.width();
    const int height = frame.height();
    const Imf::PixelType type = frame.dataType() == FB::HALF ? Imf::HALF : Imf::FLOAT;
    const std::size_t sampleBytes = FB::bytesPerSample(frame.dataType());

    Imf::Header header(width, height);
    header.compression() = imfCompression(target.settings.exrCompression);
    header.pixelAspectRatio() = static_cast<float>(target.settings.pixelAspect);
    const std::vector<float>& p = primariesToName(frame, target.settings);
    if (p.size() == 8) {
        Imf::addChromaticities(header,
                               Imf::Chromaticities(Imath::V2f(p[2], p[3]), Imath::V2f(p[4], p[5]),
                                                   Imath::V2f(p[6], p[7]), Imath::V2f(p[0], p[1])));
    }
    const ImageSettings& settings = target.settings;
    if (const auto rate = frameRateOf(frame, settings.framesPerSecond)) {
        Imf::addFramesPerSecond(header, Imf::Rational(rate->numerator, rate->denominator));
    }
    if (const auto timecode = timecodeOf(frame, settings.framesPerSecond, clipFrameOf(settings))) {
        Imf::TimeCode exrTimecode(timecode->packed(), 0, Imf::TimeCode::TV60_PACKING);
        exrTimecode.setFieldPhase(timecode->secondField);
        Imf::addTimeCode(header, exrTimecode);
    }
    // Frame attributes become string attributes under their own names. A
    // name that the header already uses for one of the file's own typed
    // attributes ("channels", "chromaticities", ...) is left out, since
    // replacing it would break the file.
    for (const auto& attribute : frame.attributes()) {
        if (attribute->name().empty() || header.find(attribute->name()) != header.end()) {
            continue;
        }
        header.insert(attribute->name(), Imf::StringAttribute(attribute->valueAsString()));
    }

    // Slices point straight into the frame buffer, padded rows and all; a
    // frame stored bottom row first is walked backwards.
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(frame.rowBytes());
    const bool bottomUp = frame.orientation() == FB::BOTTOMLEFT;
    const std::ptrdiff_t yStride = bottomUp ? -rowBytes : rowBytes;
    const std::ptrdiff_t firstRow = bottomUp ? (height - 1) * rowBytes : 0;

    Imf::FrameBuffer slices;
    for (int c = 0; c < frame.numChannels(); ++c) {
        const std::string& name = frame.channelName(c);
        header.channels().insert(name, Imf::Channel(type));
        const unsigned char* base =
            frame.isPlanar() ? frame.plane(c) : frame.pixels() + c * sampleBytes;
        const std::size_t xStride =
            frame.isPlanar() ? sampleBytes
                             : sampleBytes * static_cast<std::size_t>(frame.numChannels());
        slices.insert(name,
                      Imf::Slice(type,
                                 const_cast<char*>(reinterpret_cast<const char*>(base + firstRow)),
                                 xStride, static_cast<std::size_t>(yStride)));
    }

    CheckedOutputStream stream(target.path);
    {
        Imf::OutputFile file(stream, header);
        file.setFrameBuffer(slices);
        file.writePixels(height);
    }
    stream.close();
}

} // namespace zanread
