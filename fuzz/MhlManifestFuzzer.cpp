// An ASC MHL manifest or chain file, any bytes, as a copied card may bring
// one: each parse returns or throws std::runtime_error, and what a manifest
// parses to writes out and reads back the same.
#include "FuzzSupport.h"

#include "MhlManifest.h"

#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        (void)zanread::parseChain(bytes, "fuzzed chain");
    } catch (const std::runtime_error&) {
    }
    zanread::MhlManifest manifest;
    try {
        manifest = zanread::parseManifest(bytes, "fuzzed manifest");
    } catch (const std::runtime_error&) {
        return 0;
    }
    // Texts that XML cannot carry never come out of a parse.
    for (const zanread::MhlEntry& entry : manifest.entries) {
        rozfuzz::check(zanread::isXmlText(entry.path), "a parsed path is not XML text");
    }
    const zanread::MhlManifest again =
        zanread::parseManifest(zanread::manifestXml(manifest), "written manifest");
    rozfuzz::check(again.entries.size() == manifest.entries.size(), "entries lost on the way back");
    for (std::size_t i = 0; i < again.entries.size(); ++i) {
        rozfuzz::check(again.entries[i].path == manifest.entries[i].path &&
                           again.entries[i].size == manifest.entries[i].size,
                       "an entry changed on the way back");
    }
    return 0;
}
