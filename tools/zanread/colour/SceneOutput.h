// A decoded frame in a scene-referred colour space (--to-colorspace), as VFX
// takes plates: unclamped half floats, named, with their primaries.
//
// Without a config the built-in spaces are "ACES2065-1", "ACEScg" and
// "Linear Rec.709", reached from the frame's own description
// (SceneColour.h) through OpenColorIO's built-ins. With one, the space must
// be one of the config's scene-referred spaces that hold colour (not data);
// the frame comes from --colorspace or its own description brought into
// the config's ACES2065-1, as for the display transform.
//
// The primaries are the built-in space's; for a config's space they are
// read off the transform when it is a 3x3 matrix away from ACES2065-1: a
// matrix that equals a standard space's (Rec.709, Rec.2020, P3-D65,
// ACES AP0 and AP1, REDWideGamutRGB) adapted to the ACES white by Bradford
// is that space, on its own white; any other gives the primaries it
// implies. A space that is not linear in ACES has none.
#pragma once

#include "ColourChoice.h"
#include "ImageFile.h"
#include "SceneColour.h"

#include <OpenColorIO/OpenColorIO.h>

#include <ZanFB/FrameBuffer.h>

#include <memory>
#include <optional>
#include <string>

namespace zanread {

class SceneOutput
{
  public:
    // Throws UsageError for a space the config (or the built-ins) does not
    // have or that is not scene-referred colour, std::runtime_error for a
    // config that cannot be read.
    SceneOutput(const ZanFB::FrameBuffer& frame, const ColourChoice& choice);

    // Interleaved RGB floats (integer codes scaled to 0..1, or floats as
    // decoded) to the space, in place; nothing is clamped.
    void apply(float* rgb, std::size_t pixels) const;

    const std::string& name() const noexcept { return m_name; }
    const std::optional<Chromaticities>& primaries() const noexcept { return m_primaries; }
    // Whether the space is scene-linear (a matrix away from ACES2065-1).
    bool isLinear() const noexcept { return m_linear; }

  private:
    OCIO_NAMESPACE::ConstCPUProcessorRcPtr m_processor;
    std::string m_name;
    std::optional<Chromaticities> m_primaries;
    bool m_linear = false;
};

// The frame's picture in the space as half floats, labelled with its name
// (the attribute "colorspace") and primaries, its other attributes kept.
std::unique_ptr<ZanFB::FrameBuffer> sceneReferredFrame(const ZanFB::FrameBuffer& frame,
                                                       const SceneOutput& output);

// Refuses --to-colorspace where it cannot be written: with --display or
// --view, or for a file other than OpenEXR (the only format of half floats).
void checkSceneOutput(const ColourChoice& colour, ImageFormat format, const std::string& path);

} // namespace zanread
