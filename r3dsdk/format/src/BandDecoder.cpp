#include "r3dformat/BandCodec.h"

#include "Decoders.h"
#include "FileLayout.h"

namespace r3dformat {

bool decodeCodestream(Decoder decoder, const std::uint8_t* data, std::size_t size,
                      std::size_t width, std::size_t rows, int reduce, const BandPlanes& out)
{
    if (data == nullptr || size == 0 || reduce < 0 || reduce > 5 || width == 0 || rows == 0) {
        return false;
    }
    return decoder == Decoder::OpenJph ? decodeWithOpenJph(data, size, width, rows, reduce, out)
                                       : decodeWithOpenJpeg(data, size, width, rows, reduce, out);
}

} // namespace r3dformat
