// Raw code -> scene-linear value, shared by the reconstructions.
#pragma once

#include "Clamp.h"
#include "r3dimaging/Demosaic.h"

#include <algorithm>
#include <cstdint>

namespace r3dimaging {

class LevelMap
{
  public:
    explicit LevelMap(const Levels& l)
        : m_black(l.black), m_white(l.white), m_top(l.whiteLinear > 0.0f ? l.whiteLinear : 0.0f),
          m_scale(l.white > l.black ? m_top / (l.white - l.black) : 0.0f)
    {}

    // Codes at or above white are clipped photosites: exactly whiteLinear.
    float operator()(std::uint16_t code) const
    {
        const float c = float(code);
        return c >= m_white ? m_top : clampBranchFree((c - m_black) * m_scale, 0.0f, m_top);
    }
    float top() const { return m_top; }
    float black() const { return m_black; }
    float white() const { return m_white; }
    float scale() const { return m_scale; }

  private:
    float m_black, m_white, m_top, m_scale;
};

} // namespace r3dimaging
