// How the samples of a decoded frame become a picture for a display,
// through OpenColorIO: two processors, one from the frame's samples to
// scene-linear light (where pictures are averaged and scaled) and one from
// there to the display's code values.
//
// Without a config the built-in chain is used: the frame's own colour
// description to ACES2065-1 (SceneColour.h), the ACES 1.0 SDR video output
// transform, then the display's encoding: "sRGB" for sheets and stills,
// "Rec.1886 Rec.709" for video. The view is "ACES 1.0 SDR-video".
//
// With a config (ColourChoice::config) its spaces and displays are used:
//   - the source is the space named by --colorspace, which must be one of
//     the config's, or else the frame's description brought into the
//     config's ACES2065-1 (its aces_interchange role, or a space of that
//     name);
//   - scene-linear light is the config's scene_linear role (the source
//     itself when the config has none);
//   - the output is --display and --view, by default the config's default
//     display and its default view.
// A name the config (or the built-in chain) does not know is a UsageError
// that lists the names it does know.
//
// For video the output transform is baked, once, into a 65-point 3D LUT on
// an ACEScct shaper (tetrahedral interpolation): OpenColorIO's ACES output
// evaluated exactly for every pixel costs several times the decode. Sheets
// and stills are exact.
#pragma once

#include "ColourChoice.h"
#include "SceneColour.h"

#include <OpenColorIO/OpenColorIO.h>

#include <ZanFB/FrameBuffer.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zanread {

// What a picture is for, which picks the default display.
enum class DisplayUse
{
    Picture, // sheets and stills: sRGB
    Video,   // movies: Rec.1886 on Rec.709, through a baked LUT
};

// How the display's code values encode light, for the file's own tags.
enum class DisplayEncoding
{
    Srgb,
    Bt1886,
    Other, // a config's display: nothing is claimed
};

// What was written: the display and view chosen, and, for the built-in
// displays, the primaries and encoding the file should be tagged with.
struct DisplayDescription
{
    std::string display;
    std::string view;
    std::optional<Chromaticities> primaries;
    DisplayEncoding encoding = DisplayEncoding::Other;
};

struct VideoLut;

class DisplayTransform
{
  public:
    // Throws UsageError for a name the config does not know, and
    // std::runtime_error for a config that cannot be read.
    DisplayTransform(const ZanFB::FrameBuffer& frame, const ColourChoice& choice, DisplayUse use);

    // The contact sheet's: the built-in chain to sRGB.
    static DisplayTransform forFrame(const ZanFB::FrameBuffer& frame);

    // Interleaved RGB floats (integer codes scaled to 0..1, or floats as
    // decoded), in place.
    void toSceneLinear(float* rgb, std::size_t pixels) const;
    // Scene-linear RGB to display code values, in place; nothing is
    // clamped.
    void toDisplay(float* rgb, std::size_t pixels) const;

    const DisplayDescription& output() const noexcept { return m_output; }

    // Whether halfToDisplayCodes applies: a video transform whose step to
    // scene-linear light does nothing (the half-float ACES decode).
    bool takesHalfSamples() const noexcept { return m_videoLut != nullptr; }
    // Interleaved half-float RGB straight to 16-bit display codes, as
    // toSceneLinear, toDisplay and displayCode give them: the shaper's
    // place of every half value comes from a table, and the baked LUT is
    // interpolated as OpenColorIO interpolates it.
    void halfToDisplayCodes(const std::uint16_t* halfRgb, std::size_t pixels,
                            std::uint16_t* codes) const;

  private:
    OCIO_NAMESPACE::ConstCPUProcessorRcPtr m_toLinear;
    OCIO_NAMESPACE::ConstCPUProcessorRcPtr m_toDisplay;
    std::shared_ptr<const VideoLut> m_videoLut; // VideoLut.h
    DisplayDescription m_output;
};

// What the built-in chain writes for a choice without a config, known
// before any frame: the display and view (by default "sRGB" for pictures,
// "Rec.1886 Rec.709" for video), their primaries and encoding. None with a
// config. Throws UsageError for a name the built-in chain does not know.
std::optional<DisplayDescription> builtinOutput(const ColourChoice& choice, DisplayUse use);

// The chosen config: --ocio-config, else $OCIO; empty for none.
std::string configFrom(const std::string& given);

// A display code value in [0, 1] (clamped; NaN is 0) as an integer code.
std::uint16_t displayCode(float value, int largest);

} // namespace zanread
