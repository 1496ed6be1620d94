// The movie encoder module: zanread's MovieEncoder interface over the
// MovieWriter, which alone of zanread links FFmpeg's libraries.
#include "MovieEncoder.h"
#include "MovieWriter.h"

#include <optional>

namespace zanread {
namespace {

// Carries a MovieFrame from encode to write behind the EncodedFrame interface, so that callers
// handle it without knowing the writer's types.
class WrittenFrame final : public EncodedFrame
{
  public:
    explicit WrittenFrame(MovieFrame frame) : frame(std::move(frame)) {}
    MovieFrame frame;
};

// One movie being written: encode turns rows into a MoviePicture, with memory from m_pictures, and
// passes it through the writer; write hands the result back to the same writer.
class WriterEncoder final : public MovieEncoder
{
  public:
    WriterEncoder(const std::string& path, const MovieSpec& spec)
        : m_spec(spec), m_writer(path, spec), m_pictures(spec)
    {}

    std::unique_ptr<EncodedFrame> encode(const Rows& rows, int width, int height,
                                         std::int64_t index) override
    {
        return std::make_unique<WrittenFrame>(
            m_writer.encode(MoviePicture(m_spec, m_pictures, rows, width, height), index));
    }

    bool encodesOnCallers() const override { return m_writer.encodesOnCallers(); }

    void write(std::unique_ptr<EncodedFrame> frame) override
    {
        // The cast holds only for frames that this class's encode made. The contents are moved
        // out, and the emptied wrapper is freed on return.
        m_writer.write(std::move(static_cast<WrittenFrame&>(*frame).frame));
    }

    void writeSound(const float* samples, std::size_t count) override
    {
        m_writer.writeSound(samples, count);
    }

    void finish() override { m_writer.finish(); }

  private:
    const MovieSpec m_spec;
    MovieWriter m_writer;
    PicturePool m_pictures;
};

class WriterEncoders final : public MovieEncoders
{
  public:
    std::unique_ptr<MovieEncoder> open(const std::string& path,
                                       const MovieSpec& spec) const override
    {
        return std::make_unique<WriterEncoder>(path, spec);
    }
};

} // namespace
} // namespace zanread

// C linkage keeps the name unmangled, so that it can be looked up as spelled. The object is static
// and stays the module's: callers must not delete it.
extern "C" const zanread::MovieEncoders* zanread_movie_encoders()
{
    static const zanread::WriterEncoders encoders;
    return &encoders;
}
