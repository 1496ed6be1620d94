// The OpenEXR compressions a user may choose with --exr-compression, and
// which samples each can compress. OpenEXR 3.1 applies B44 and B44A to
// half-float channels only (float channels are stored as they are), PXR24
// and DWA are lossy on float channels, and no lossy method touches 32-bit
// integer channels, which it stores losslessly.
#pragma once

#include <ZanFB/FrameBuffer.h>

#include <OpenEXR/ImfCompression.h>

#include <string>

namespace zanread {

enum class ExrCompression
{
    None,
    Rle,
    Zips,
    Zip,
    Piz,
    Pxr24,
    B44,
    B44a,
    Dwaa,
    Dwab,
};

inline constexpr ExrCompression kDefaultExrCompression = ExrCompression::Zip;

// Throws UsageError for a name not in the list.
ExrCompression parseExrCompression(const std::string& name);
const char* exrCompressionName(ExrCompression compression);
// "none|rle|zips|zip|piz|pxr24|b44|b44a|dwaa|dwab".
std::string exrCompressionNames();

Imf::Compression imfCompression(ExrCompression compression);
// Whether OpenEXR can apply the compression to samples of this type; a
// lossless method applies to every type OpenEXR stores.
bool exrCompressionApplies(ExrCompression compression, ZanFB::FrameBuffer::DataType type);

} // namespace zanread
