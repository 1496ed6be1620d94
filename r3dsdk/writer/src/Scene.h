// The synthetic scenes, laid out once per clip size so that sampling a
// pixel is a handful of comparisons.
#pragma once

#include "r3dclip/ClipSpec.h"

#include <array>

namespace r3dclip {

class Scene
{
  public:
    explicit Scene(const ClipSpec& spec);
    // Scene-linear RWG at pixel (x, y) of frame `frame`.
    Rgb at(int x, int y, int frame) const;

  private:
    Rgb chartAt(int x, int y, int frame) const;

    Pattern pattern_;
    int width_, height_;
    std::vector<Patch> patches_;
    Rect patchGrid_, highlight_, ramp_;
};

// Scene values that the layout documents.
inline constexpr float kBackground = 0.12f;
inline constexpr float kHighlight = 40.0f;
inline constexpr float kRampTop = 2.0f;
inline constexpr float kMovingBar = 0.8f;

} // namespace r3dclip
