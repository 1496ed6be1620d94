#include "ClipSound.h"

#include "ClassicTextStream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <type_traits>
#include <utility>

namespace ZanMovie {

namespace {

// RED's sound calls want buffers aligned so and sized in multiples of it.
constexpr std::size_t soundAlignment = 512;
// Samples a channel read from the SDK at a time: 4 channels of it are 64 KiB.
constexpr std::size_t samplesPerRead = 4096;
// The most one fill writes: ten seconds of sound.
constexpr double longestFill = 10.0;
// The rate of camera sound, and the highest any sound is recorded at.
constexpr double recordedRate = 48000.0;
constexpr unsigned int highestRate = 192000;
// 24-bit samples sit in the top of 32-bit words: the word over 2^31 is
// the sample over 2^23.
constexpr float wordScale = 1.0f / 2147483648.0f;

const char audioOn[] = "on";
const char audioOff[] = "off";

std::uint32_t bigEndianWord(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Whether the SDK has the float calls RED added with R3D NE in 9.1.
template <class Clip, class = void> struct HasFloatAudio : std::false_type
{
};
template <class Clip>
struct HasFloatAudio<Clip, std::void_t<decltype(std::declval<const Clip&>().DecodeFloatAudio(
                               0ull, static_cast<std::size_t*>(nullptr), nullptr, std::size_t(0)))>>
    : std::true_type
{
};

// Float sound is read as it is recorded where the SDK can; an SDK without
// the float calls gives it as 24-bit samples.
template <class Clip>
R3DSDK::DecodeStatus decodeWords(const Clip& clip, bool asFloat, std::uint64_t first,
                                 std::size_t* count, void* buffer, std::size_t bytes)
{
    if constexpr (HasFloatAudio<Clip>::value) {
        if (asFloat) {
            return clip.DecodeFloatAudio(first, count, buffer, bytes);
        }
    }
    return clip.DecodeAudio(first, count, buffer, bytes);
}

void reportLine(const std::string& line)
{
    std::cout << line << std::endl;
}

} // namespace

bool audioOnFromText(const std::string& text)
{
    return text == audioOn;
}

std::string audioSettingText(bool on)
{
    return on ? audioOn : audioOff;
}

void ClipSound::AlignedFree::operator()(std::uint8_t* p) const
{
    std::free(p);
}

ClipSound::ClipSound() = default;
ClipSound::~ClipSound() = default;

void ClipSound::open(const R3DSDK::Clip& clip, const std::string& path, bool wanted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = path;
    m_channels = 0;
    m_samples = 0;
    m_rate = 0.0;
    m_float = false;
    m_failureTold = false;
    m_rateTold = false;
    if (!wanted || clip.AudioChannelCount() == 0) {
        return;
    }
    m_channels = static_cast<int>(std::min<std::size_t>(clip.AudioChannelCount(), 4));
    m_samples = clip.AudioSampleCount();
    // RED's cameras record at 48 kHz; an item that is missing or names no
    // rate sound is recorded at (from a damaged or crafted clip) gives that.
    const unsigned int rate = clip.MetadataItemAsInt("samplerate");
    m_rate = rate > 0 && rate <= highestRate ? double(rate) : recordedRate;
    m_float = HasFloatAudio<R3DSDK::Clip>::value && clip.MetadataItemAsInt("audio_format") == 1;
}

R3DSDK::DecodeStatus ClipSound::readWords(const R3DSDK::Clip& clip, std::uint64_t first,
                                          std::size_t& count, float* out)
{
    if (!m_words) {
        m_words.reset(
            static_cast<std::uint8_t*>(std::aligned_alloc(soundAlignment, samplesPerRead * 4 * 4)));
        if (!m_words) {
            throw std::bad_alloc();
        }
    }
    const std::size_t channels = std::size_t(m_channels);
    const R3DSDK::DecodeStatus status =
        decodeWords(clip, m_float, first, &count, m_words.get(), samplesPerRead * 4 * channels);
    if (status != R3DSDK::DSDecodeOK) {
        return status;
    }
    const std::uint8_t* word = m_words.get();
    for (std::size_t i = 0; i < count * channels; ++i, word += 4) {
        const std::uint32_t bits = bigEndianWord(word);
        if (m_float) {
            std::memcpy(out + i, &bits, sizeof(float));
        } else {
            out[i] = float(std::int32_t(bits)) * wordScale;
        }
    }
    return status;
}

bool ClipSound::readable(const R3DSDK::Clip& clip, std::uint64_t sample)
{
    float one[4];
    std::size_t count = 1;
    return readWords(clip, sample, count, one) == R3DSDK::DSDecodeOK && count == 1;
}

std::size_t ClipSound::readablePrefix(const R3DSDK::Clip& clip, std::uint64_t first,
                                      std::size_t count, float* out)
{
    // Invariant: the first `good` samples read, the first `bad` do not. A
    // failed read writes nothing, so out keeps the last whole read, of `good`.
    std::size_t good = 0, bad = count;
    while (bad - good > 1) {
        const std::size_t middle = good + (bad - good) / 2;
        std::size_t got = middle;
        if (readWords(clip, first, got, out) == R3DSDK::DSDecodeOK && got == middle) {
            good = middle;
        } else {
            bad = middle;
        }
    }
    return good;
}

std::size_t ClipSound::unreadableRun(const R3DSDK::Clip& clip, std::uint64_t first,
                                     std::size_t count)
{
    // Strides that double find a readable sample past the damage in a few
    // reads however long it runs; halving then finds where it starts.
    std::size_t bad = 0, good = 0;
    for (std::size_t stride = 1;; stride *= 2) {
        good = bad + stride;
        if (good >= count) {
            return count;
        }
        if (readable(clip, first + good)) {
            break;
        }
        bad = good;
    }
    while (good - bad > 1) {
        const std::size_t middle = bad + (good - bad) / 2;
        (readable(clip, first + middle) ? good : bad) = middle;
    }
    return good;
}

void ClipSound::readSpan(const R3DSDK::Clip& clip, std::uint64_t first, std::size_t count,
                         float* out)
{
    const std::size_t channels = std::size_t(m_channels);
    while (count > 0) {
        const std::size_t asked = std::min(count, samplesPerRead);
        std::size_t got = asked;
        const R3DSDK::DecodeStatus status = readWords(clip, first, got, out);
        if (status == R3DSDK::DSDecodeOK && got == 0) {
            std::fill(out, out + count * channels, 0.0f);
            return;
        }
        if (status != R3DSDK::DSDecodeOK) {
            // Only the samples the SDK cannot give (a damaged block's) go
            // silent, keeping the rest in time; the host hears of it once.
            got = readablePrefix(clip, first, asked, out);
            const std::size_t lost = unreadableRun(clip, first + got, count - got);
            std::fill(out + got * channels, out + (got + lost) * channels, 0.0f);
            if (!m_failureTold) {
                m_failureTold = true;
                std::string line;
                ClassicTextStream text(line);
                text << "DozudI3Z: " << m_path << " sound unreadable at sample " << first + got
                     << ", error code: " << int(status);
                reportLine(line);
            }
            got += lost;
        }
        out += got * channels;
        first += got;
        count -= got;
    }
}

std::size_t ClipSound::fill(const R3DSDK::Clip& clip, const Movie::AudioReadRequest& request,
                            Movie::AudioBuffer& buffer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_channels == 0 || !std::isfinite(request.startTime) || !std::isfinite(request.duration) ||
        request.duration <= 0) {
        buffer.samples.clear();
        buffer.channels = m_channels;
        buffer.rate = m_rate;
        return 0;
    }
    // Contiguous requests meet at the same sample: each end is rounded.
    const double firstTime = std::round(request.startTime * m_rate);
    const double wanted =
        std::min(std::round((request.startTime + request.duration) * m_rate) - firstTime,
                 longestFill * m_rate);
    const double end = std::min(firstTime + std::max(wanted, 0.0), double(m_samples));
    const std::size_t written = end > firstTime ? std::size_t(end - firstTime) : 0;
    const std::size_t channels = std::size_t(m_channels);
    buffer.channels = m_channels;
    buffer.rate = m_rate;
    buffer.samples.assign(written * channels, 0.0f);
    if (written == 0) {
        return 0;
    }
    // Before the first frame's start there is silence.
    const std::size_t silent = firstTime < 0 ? std::min(written, std::size_t(-firstTime)) : 0;
    readSpan(clip, std::uint64_t(std::max(firstTime, 0.0)), written - silent,
             buffer.samples.data() + silent * channels);
    return written;
}

void ClipSound::configure(const Movie::AudioConfiguration& configuration)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_configuration = configuration;
    if (m_channels > 0 && configuration.rate > 0 && configuration.rate != m_rate && !m_rateTold) {
        m_rateTold = true;
        std::string line;
        ClassicTextStream text(line);
        text << "DozudI3Z: " << m_path << " plays its sound at " << m_rate << " Hz, not the "
             << configuration.rate << " asked for";
        reportLine(line);
    }
}

Movie::AudioConfiguration ClipSound::configuration() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_configuration;
}

} // namespace ZanMovie
