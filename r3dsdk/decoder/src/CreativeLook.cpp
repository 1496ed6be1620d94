/*
 * Reads the creative look out of a clip's items and keeps the LUTs loaded for it.
 * recordedCreativeLook starts from default settings and replaces only what the items give in
 * readable form, so a bad CDL or LUT never fails the clip. Its LUT pointer belongs to the
 * CreativeLuts passed in, which must therefore outlive the settings.
 */
#include "CreativeLook.h"

#include "JobValidation.h"

#include <r3dformat/LookItems.h>

#include <cmath>

namespace r3dsdk_detail {

CreativeLuts::CreativeLuts(std::string folder) : m_folder(std::move(folder))
{}

const r3dimaging::CubeLut* CreativeLuts::load(const std::string& fileNameOrPath)
{
    if (fileNameOrPath.empty()) {
        return nullptr;
    }
    // Any slash makes the name a path used as it stands; otherwise "a.cube" in folder "/clips/x/"
    // becomes "/clips/x/a.cube". The result is the cache key, compared as text, so two spellings
    // of one file are loaded separately.
    const std::string path =
        fileNameOrPath.find('/') == std::string::npos ? m_folder + fileNameOrPath : fileNameOrPath;
    // Held across the file read as well, so that two threads asking for the same LUT do not both
    // load it.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [loadedPath, lut] : m_loaded) {
        if (loadedPath == path) {
            return lut.get();
        }
    }
    r3dimaging::CubeLut::ReadResult read = r3dimaging::CubeLut::readFile(path);
    if (!read.lut) {
        return nullptr;
    }
    m_loaded.emplace_back(path, std::move(read.lut));
    // The pointer is to the LUT itself, not to the vector's element, so it stays valid when
    // m_loaded grows.
    return m_loaded.back().second.get();
}

namespace {

const r3dformat::Item* itemOf(const r3dformat::ClipFile& file, const char* key)
{
    return file.findClipItem(key);
}

// An item that is there counts as on for any nonzero integer; absent is the answer when the clip
// has no such item.
bool flagOf(const r3dformat::ClipFile& file, const char* key, bool absent)
{
    const r3dformat::Item* item = itemOf(file, key);
    return item ? item->asInt() != 0 : absent;
}

} // namespace

CreativeSettings recordedCreativeLook(const r3dformat::ClipFile& file, CreativeLuts& luts)
{
    CreativeSettings look;
    const r3dformat::Item* slope = itemOf(file, r3dformat::kCdlSlopeItem);
    const r3dformat::Item* offset = itemOf(file, r3dformat::kCdlOffsetItem);
    const r3dformat::Item* power = itemOf(file, r3dformat::kCdlPowerItem);
    const r3dformat::Item* saturation = itemOf(file, r3dformat::kCdlSaturationItem);
    // The CDL is taken whole or not at all: with one of the four items missing, the defaults stay.
    if (slope && offset && power && saturation) {
        const auto s = r3dformat::tripletOf(slope->asString());
        const auto o = r3dformat::tripletOf(offset->asString());
        const auto p = r3dformat::tripletOf(power->asString());
        const float sat = saturation->asFloat();
        // A CDL that does not read is none: the clip still decodes as developed.
        if (s && o && p && saturation->type != r3dformat::ItemType::String && std::isfinite(sat)) {
            look.cdl.slope = *s;
            look.cdl.offset = *o;
            look.cdl.power = *p;
            look.cdl.saturation = sat;
            look.cdl = clippedCdl(look.cdl);
        }
    }
    // RED's SDK has the CDL on for clips that say nothing.
    look.cdlEnabled = flagOf(file, r3dformat::kCdlDefaultEnabledItem, true);
    if (const r3dformat::Item* lut = itemOf(file, r3dformat::kLut3dItem)) {
        // The item names a sidecar beside the clip: a bare file name.
        const std::string name = lut->asString();
        // load would take a name with a slash as a path of its own instead of looking in the
        // clip's folder, and "." and ".." name folders.
        if (name.find('/') == std::string::npos && name != "." && name != "..") {
            look.lut = luts.load(name);
        }
    }
    look.lutEnabled = flagOf(file, r3dformat::kLut3dDefaultEnabledItem, false);
    return look;
}

} // namespace r3dsdk_detail
