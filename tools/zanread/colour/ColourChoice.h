// The user's colour choices for pictures: an OpenColorIO config, the
// source space, and the output: a display and view (DisplayTransform.h says
// how they are used) or a scene-referred space (SceneOutput.h).
#pragma once

#include <string>

namespace zanread {

// From the command line and the environment.
struct ColourChoice
{
    std::string config;       // --ocio-config, else $OCIO; empty: the built-in chain
    std::string colorspace;   // --colorspace; empty: the frame's own description
    std::string display;      // --display; empty: the use's default
    std::string view;         // --view; empty: the display's default
    std::string toColorspace; // --to-colorspace; empty: no scene-referred output

    bool namesOutput() const { return !display.empty() || !view.empty(); }
    bool namesSceneOutput() const { return !toColorspace.empty(); }
    bool anyGiven() const
    {
        return !config.empty() || !colorspace.empty() || namesOutput() || namesSceneOutput();
    }
};

} // namespace zanread
