/*
 * Decides when a clip's look calls for a different decode, and reports the look that was applied.
 * readerShowingLook examines a reader that is already open and replaces it only when needed, while
 * describeLook opens one of its own. Both get their settings from withLookSource and then
 * commandSettings, so what the user set still counts over the look's source.
 */
#include "LookSource.h"

#include "Commands.h"
#include "ReaderSettings.h"

#include <algorithm>

namespace zanread {

namespace {

// The name asked of the reader itself; the three below are attribute names looked up on its proxy
// buffer.
constexpr const char* kLookKey = "Look";
constexpr const char* kLookLabel = "RED/Decode/Look";
constexpr const char* kCdlLabel = "RED/Decode/CDL";
constexpr const char* kLutLabel = "RED/Decode/CreativeLUT";

const ZanFB::FBAttribute* labelOf(const ZanFB::FrameBuffer& frame, const char* name)
{
    return frame.findAttribute(name);
}

// A missing label gives null, which stays distinct from a label whose text is empty.
Json labelText(const ZanFB::FrameBuffer& frame, const char* name)
{
    const ZanFB::FBAttribute* label = labelOf(frame, name);
    return label ? Json(label->valueAsString()) : Json(nullptr);
}

bool decodesHalfFloats(const ZanMovie::MovieReader& reader)
{
    return reader.info().dataType == ZanFB::FrameBuffer::HALF;
}

// defaults with the look's source in place of their pixel type, curve and
// colour space.
Settings withLookSource(Settings defaults)
{
    for (const auto& source : lookSourceDefaults()) {
        // Each key is removed before it is appended, so it appears once, with the look's value.
        // Defaults under other keys, such as the decode mode, are kept.
        defaults.erase(
            std::remove_if(defaults.begin(), defaults.end(),
                           [&](const auto& setting) { return setting.first == source.first; }),
            defaults.end());
        defaults.push_back(source);
    }
    return defaults;
}

} // namespace

Settings lookSourceDefaults()
{
    return {{kPixelTypeKey, "PixelType_16Bit_RGB_Interleaved"},
            {"ImageGammaCurve", "ImageGammaLog3G10"},
            {"ImageColorSpace", "ImageColorREDWideGamutRGB"}};
}

bool showsALook(const ZanMovie::MovieReader& reader)
{
    // The label is tested first, so a reader without it is never asked for its Look.
    return labelOf(reader.info().proxy, kLookLabel) &&
           reader.getStringAttribute(kLookKey) != "None";
}

std::unique_ptr<ZanMovie::MovieReader>
readerShowingLook(std::unique_ptr<ZanMovie::MovieReader> reader, const Invocation& invocation,
                  const PluginSession& plugin, const std::string& clip, Settings defaults,
                  Settings& settings)
{
    // Any one of these keeps the reader and leaves settings untouched. Defaults that already ask
    // for an integer pixel type, for example, open a reader that is not half float, and no second
    // one is opened.
    if (!showsALook(*reader) || !decodesHalfFloats(*reader) ||
        settingNamed(kPixelTypeKey, invocation.settings, plugin.io())) {
        return reader;
    }
    // Passed back through the reference, so that readers the caller opens later decode as this one
    // does.
    settings = commandSettings(invocation, plugin, withLookSource(std::move(defaults)));
    return plugin.openReader(clip, settings);
}

Json describeLook(const Invocation& invocation, const PluginSession& plugin,
                  const std::string& clip)
{
    // Only the labels on the proxy are read and no frame is decoded here, so a
    // sixteenth-resolution mode is enough.
    const Settings defaults = withLookSource({{kDecodeModeKey, "DECODE_SIXTEENTH_RES_GOOD"}});
    const std::unique_ptr<ZanMovie::MovieReader> reader =
        plugin.openReader(clip, commandSettings(invocation, plugin, defaults));
    const ZanFB::FrameBuffer& proxy = reader->info().proxy;
    if (!labelOf(proxy, kLookLabel)) {
        return nullptr;
    }
    Json look;
    look["applied"] = labelText(proxy, kLookLabel);
    look["cdl"] = labelText(proxy, kCdlLabel);
    look["creativeLut"] = labelText(proxy, kLutLabel);
    return look;
}

} // namespace zanread
