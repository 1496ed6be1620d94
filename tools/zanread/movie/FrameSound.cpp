/*
 * Turns frame numbers into time spans on the clip's frame rate and reads the samples of each from
 * a movie reader opened with sound on.
 */
#include "FrameSound.h"

#include <cmath>

namespace zanread {

std::unique_ptr<FrameSound> FrameSound::open(const PluginSession& plugin, const std::string& clip,
                                             Settings settings, const FrameRate& rate)
{
    settings.emplace_back(kAudioKey, "on");
    std::unique_ptr<ZanMovie::MovieReader> reader = plugin.openReader(clip, settings);
    const ZanMovie::MovieInfo& info = reader->info();
    if (!info.audio || info.audioChannels <= 0 || !(info.audioSampleRate > 0)) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<FrameSound>(new FrameSound(std::move(reader), rate));
}

FrameSound::FrameSound(std::unique_ptr<ZanMovie::MovieReader> reader, const FrameRate& rate)
    : m_reader(std::move(reader)), m_frameRate(rate)
{
    const ZanMovie::MovieInfo& info = m_reader->info();
    m_firstFrame = info.start;
    m_channels = info.audioChannels;
    m_rate = static_cast<int>(std::lround(info.audioSampleRate));
}

// The reference is to m_buffer, which the next call overwrites, so copy samples that are to be
// kept longer.
const std::vector<float>& FrameSound::of(int frame)
{
    // Time 0 is the clip's first frame's start.
    const double frameSeconds = double(m_frameRate.denominator) / m_frameRate.numerator;
    ZanMovie::Movie::AudioReadRequest request;
    // Worked out from the frame number, not summed up, so rounding does not build up. At
    // 24000/1001 the frame 24 after the first starts at 24 * 1001 / 24000 = 1.001 s.
    request.startTime = (frame - m_firstFrame) * frameSeconds;
    request.duration = frameSeconds;
    m_reader->audioFillBuffer(request, m_buffer);
    return m_buffer.samples;
}

} // namespace zanread
