// A clip's camera sound for the host, when the reader's "Audio" setting is
// on: the channels and rate the description gives, and the host's buffer
// filled with interleaved float samples for a span of time from the first
// frame's start. The SDK's sound calls may not overlap on one clip, so this
// serialises them (and only them: the picture's decodes run beside it).
#pragma once

#include <R3DSDK.h>
#include <ZanMovie/Movie.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ZanMovie {

// The "Audio" setting: the string attribute, the start-up option
// (--audio on|off) and its two values; any other text is "off".
inline constexpr char audioSettingKey[] = "Audio";
inline constexpr char audioSettingOption[] = "audio";
bool audioOnFromText(const std::string& text);
std::string audioSettingText(bool on);

class ClipSound
{
  public:
    ClipSound();
    ~ClipSound();
    ClipSound(const ClipSound&) = delete;
    ClipSound& operator=(const ClipSound&) = delete;

    // Reads what the loaded clip records, when wanted; a clip without
    // sound, or one whose sound is not wanted, has none.
    void open(const R3DSDK::Clip& clip, const std::string& path, bool wanted);
    bool present() const { return m_channels > 0; }
    int channels() const { return m_channels; }
    double rate() const { return m_rate; }

    // Writes the samples of [startTime, startTime + duration) into buffer,
    // interleaved, and returns how many a channel: fewer past the end of
    // the sound (none after it), silence before its start and where the SDK
    // cannot read it (said once), at most ten seconds a call.
    std::size_t fill(const R3DSDK::Clip& clip, const Movie::AudioReadRequest& request,
                     Movie::AudioBuffer& buffer);

    // Records what the host asked for; this reader converts nothing, and
    // says so once when asked for another rate.
    void configure(const Movie::AudioConfiguration& configuration);
    Movie::AudioConfiguration configuration() const;

  private:
    struct AlignedFree
    {
        void operator()(std::uint8_t* p) const;
    };

    void readSpan(const R3DSDK::Clip& clip, std::uint64_t first, std::size_t count, float* out);
    // Up to samplesPerRead samples from first into out; count becomes how
    // many the SDK gave. A failed read leaves out as it was.
    R3DSDK::DecodeStatus readWords(const R3DSDK::Clip& clip, std::uint64_t first,
                                   std::size_t& count, float* out);
    bool readable(const R3DSDK::Clip& clip, std::uint64_t sample);
    // Of count samples from first that cannot be read together: how many
    // at the start can, read into out.
    std::size_t readablePrefix(const R3DSDK::Clip& clip, std::uint64_t first, std::size_t count,
                               float* out);
    // Of count samples from first, first unreadable: how many until one
    // can be read again (count when none can).
    std::size_t unreadableRun(const R3DSDK::Clip& clip, std::uint64_t first, std::size_t count);

    mutable std::mutex m_mutex;
    std::string m_path;
    int m_channels = 0;
    double m_rate = 0.0;
    std::uint64_t m_samples = 0;
    bool m_float = false;
    // The SDK's words, in a buffer aligned as its sound calls ask.
    std::unique_ptr<std::uint8_t, AlignedFree> m_words;
    Movie::AudioConfiguration m_configuration;
    bool m_failureTold = false;
    bool m_rateTold = false;
};

} // namespace ZanMovie
