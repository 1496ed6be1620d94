// The clip's sound, frame by frame, for a movie of its frames: read through
// a reader of its own with the plug-in's "Audio" setting on, frame f's
// sound being the span from its start to the next frame's on the clip's
// exact rate, so that the frames of a movie, exported in a row, get every
// sample once and the sound starts with the first frame exported.
#pragma once

#include "PluginHost.h"
#include "Timecode.h"

#include <ZanMovie/Movie.h>

#include <memory>
#include <string>
#include <vector>

namespace zanread {

inline constexpr const char* kAudioKey = "Audio";

class FrameSound
{
  public:
    // The clip's sound, or null when it has none.
    static std::unique_ptr<FrameSound> open(const PluginSession& plugin, const std::string& clip,
                                            Settings settings, const FrameRate& rate);

    int channels() const { return m_channels; }
    int rate() const { return m_rate; }
    // The interleaved samples of the host's frame `frame`; fewer at the end
    // of the sound, none past it.
    const std::vector<float>& of(int frame);

  private:
    FrameSound(std::unique_ptr<ZanMovie::MovieReader> reader, const FrameRate& rate);

    std::unique_ptr<ZanMovie::MovieReader> m_reader;
    FrameRate m_frameRate;
    int m_firstFrame = 1;
    int m_channels = 0;
    int m_rate = 0;
    ZanMovie::Movie::AudioBuffer m_buffer;
};

} // namespace zanread
