// File names made from a pattern and a frame number: "shot.%04d.exr" (printf
// style, also "%d") or "shot.####.exr" (one '#' per digit), zero-padded to
// the width given and longer when the number needs it.
#pragma once

#include <string>

namespace zanread {

class OutputPattern
{
  public:
    // Throws UsageError unless the pattern holds exactly one frame-number
    // placeholder. "%%" stands for a literal '%'.
    explicit OutputPattern(const std::string& pattern);

    std::string pathFor(int frame) const;
    const std::string& text() const noexcept { return m_text; }

  private:
    std::string m_text;
    std::string m_prefix;
    std::string m_suffix;
    int m_width = 0;
};

} // namespace zanread
