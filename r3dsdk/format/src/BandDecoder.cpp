#include "r3dformat/BandCodec.h"

#include "Decoders.h"

namespace r3dformat {

bool decodeCodestream(Decoder decoder, const std::uint8_t* data, std::size_t size,
                      std::size_t width, std::size_t rows, std::uint32_t levels, int reduce,
                      const BandPlanes& out, DecodeWorkspace& workspace)
{
    if (data == nullptr || size == 0 || reduce < 0 || reduce > 5 || width == 0 || rows == 0 ||
        out.width < ClipFile::reducedSize(width, reduce) ||
        out.rows < ClipFile::reducedSize(rows, reduce) || out.stride < out.width) {
        return false;
    }
    switch (decoder) {
    case Decoder::Checked:
        return decodeChecked(data, size, width, rows, levels, reduce, out, workspace);
    case Decoder::OpenJph:
        return decodeWithOpenJph(data, size, width, rows, reduce, out);
    case Decoder::OpenJpeg:
        return decodeWithOpenJpeg(data, size, width, rows, reduce, out);
    }
    return false;
}

bool decodeCodestream(Decoder decoder, const std::uint8_t* data, std::size_t size,
                      std::size_t width, std::size_t rows, std::uint32_t levels, int reduce,
                      const BandPlanes& out)
{
    DecodeWorkspace workspace;
    return decodeCodestream(decoder, data, size, width, rows, levels, reduce, out, workspace);
}

} // namespace r3dformat
