/*
 * Keeps everything known about each compression in one table, so that parsing, naming, conversion
 * to OpenEXR's constant and the check of sample types cannot disagree. Parsing searches the table
 * by name, the other lookups go through entryOf by enum value, and the list of names is built from
 * it in table order.
 */
#include "ExrCompression.h"

#include "UsageError.h"

#include <algorithm>
#include <initializer_list>

namespace zanread {
namespace {

using FB = ZanFB::FrameBuffer;

struct CompressionEntry
{
    ExrCompression compression;
    const char* name;
    Imf::Compression imf;
    // The sample types it compresses; empty: every type (lossless).
    std::initializer_list<FB::DataType> appliesTo;
};

// A new compression needs an enumerator and a row here. The first row must stay "none", since
// entryOf falls back to it.
const CompressionEntry kCompressions[] = {
    {ExrCompression::None, "none", Imf::NO_COMPRESSION, {}},
    {ExrCompression::Rle, "rle", Imf::RLE_COMPRESSION, {}},
    {ExrCompression::Zips, "zips", Imf::ZIPS_COMPRESSION, {}},
    {ExrCompression::Zip, "zip", Imf::ZIP_COMPRESSION, {}},
    {ExrCompression::Piz, "piz", Imf::PIZ_COMPRESSION, {}},
    // Lossless on half floats, 24-bit on floats.
    {ExrCompression::Pxr24, "pxr24", Imf::PXR24_COMPRESSION, {FB::HALF, FB::FLOAT}},
    {ExrCompression::B44, "b44", Imf::B44_COMPRESSION, {FB::HALF}},
    {ExrCompression::B44a, "b44a", Imf::B44A_COMPRESSION, {FB::HALF}},
    {ExrCompression::Dwaa, "dwaa", Imf::DWAA_COMPRESSION, {FB::HALF, FB::FLOAT}},
    {ExrCompression::Dwab, "dwab", Imf::DWAB_COMPRESSION, {FB::HALF, FB::FLOAT}},
};

const CompressionEntry& entryOf(ExrCompression compression)
{
    for (const CompressionEntry& entry : kCompressions) {
        if (entry.compression == compression) {
            return entry;
        }
    }
    // Reached only for a value without a row.
    return kCompressions[0];
}

} // namespace

// The match is exact and case-sensitive: "zip" is found, while "ZIP" and an empty name throw.
ExrCompression parseExrCompression(const std::string& name)
{
    for (const CompressionEntry& entry : kCompressions) {
        if (name == entry.name) {
            return entry.compression;
        }
    }
    throw UsageError("--exr-compression must be one of " + exrCompressionNames() + ", not '" +
                     name + "'");
}

const char* exrCompressionName(ExrCompression compression)
{
    return entryOf(compression).name;
}

std::string exrCompressionNames()
{
    std::string names;
    for (const CompressionEntry& entry : kCompressions) {
        names += (names.empty() ? "" : "|") + std::string(entry.name);
    }
    return names;
}

// Does not look at the sample type; that question belongs to exrCompressionApplies.
Imf::Compression imfCompression(ExrCompression compression)
{
    return entryOf(compression).imf;
}

// B44 lists only HALF, so it gives false for FLOAT; Zip's empty list gives true for any type.
bool exrCompressionApplies(ExrCompression compression, FB::DataType type)
{
    const auto& types = entryOf(compression).appliesTo;
    return types.size() == 0 || std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace zanread
