// R3DSDK::Clip's files, markers and sound, and IdentifyFile. The files and
// markers were copied at load; the sound is decoded by the module.
#include "ClipImpl.h"
#include "SdkState.h"

#include <algorithm>

namespace R3DSDK {

std::size_t Clip::FileListCount() const
{
    // A Clip with no m_impl has nothing loaded and counts as zero files, so a loop up to the count
    // needs no separate test.
    return m_impl ? m_impl->files().size() : 0;
}

FileType Clip::FileList(std::size_t index, std::string& path) const
{
    // The null test has to come first, since files() is reached through m_impl. With two files,
    // index 1 answers and index 2 clears path, so the caller is not left with the name from an
    // earlier call.
    if (!m_impl || index >= m_impl->files().size()) {
        path.clear();
        return FileType(0);
    }
    const auto& [name, type] = m_impl->files()[index];
    path = name;
    return type;
}

std::size_t Clip::MarkerCount() const
{
    return m_impl ? m_impl->markers().size() : 0;
}

bool Clip::GetMarker(std::size_t index, Marker& marker) const
{
    // On a miss marker keeps whatever it held, unlike FileList's path; only the return value tells
    // the two cases apart.
    if (!m_impl || index >= m_impl->markers().size()) {
        return false;
    }
    marker = m_impl->markers()[index];
    return true;
}

std::size_t Clip::AudioChannelCount() const
{
    return m_impl ? m_impl->audio().channelCount : 0;
}

unsigned long long Clip::AudioSampleCount() const
{
    return m_impl ? m_impl->audio().sampleCount : 0;
}

std::size_t Clip::AudioBlockCountAndSize(std::size_t* maximumSize) const
{
    // The size is optional. When asked for, it is written even with no clip loaded, as 0.
    if (maximumSize) {
        *maximumSize = m_impl ? std::size_t(m_impl->audio().maxBlockBytes) : 0;
    }
    return m_impl ? std::size_t(m_impl->audio().blockCount) : 0;
}

namespace {

// Serves both sample formats, which differ only in asFloat. The module's result is cast unchanged,
// so its numbers must stay equal to those of DecodeStatus.
DecodeStatus decodeBlock(const Clip::Impl* impl, std::size_t block, bool asFloat, void* buffer,
                         std::size_t* bufferSize)
{
    if (!impl) {
        return DSNoClipOpen;
    }
    return static_cast<DecodeStatus>(
        impl->api().decodeAudioBlock(impl->handle(), block, asFloat, buffer, bufferSize));
}

// Here the sample count goes by pointer and the buffer size by value, the reverse of decodeBlock's
// in-out size.
DecodeStatus decodeSamples(const Clip::Impl* impl, unsigned long long start, std::size_t* samples,
                           bool asFloat, void* buffer, std::size_t bufferSize)
{
    if (!impl) {
        return DSNoClipOpen;
    }
    return static_cast<DecodeStatus>(
        impl->api().decodeAudio(impl->handle(), start, samples, asFloat, buffer, bufferSize));
}

} // namespace

DecodeStatus Clip::DecodeAudioBlock(std::size_t blockNo, void* outputBuffer,
                                    std::size_t* bufferSize) const
{
    return decodeBlock(m_impl.get(), blockNo, false, outputBuffer, bufferSize);
}

DecodeStatus Clip::DecodeAudio(unsigned long long startSample, std::size_t* numberOfSamples,
                               void* outputBuffer, std::size_t bufferSize) const
{
    return decodeSamples(m_impl.get(), startSample, numberOfSamples, false, outputBuffer,
                         bufferSize);
}

#if !ROZ_STANDIN_SDK_API_84

DecodeStatus Clip::DecodeFloatAudioBlock(std::size_t blockNo, void* outputBuffer,
                                         std::size_t* bufferSize) const
{
    return decodeBlock(m_impl.get(), blockNo, true, outputBuffer, bufferSize);
}

DecodeStatus Clip::DecodeFloatAudio(unsigned long long startSample, std::size_t* numberOfSamples,
                                    void* outputBuffer, std::size_t bufferSize) const
{
    return decodeSamples(m_impl.get(), startSample, numberOfSamples, true, outputBuffer,
                         bufferSize);
}

namespace {

bool hasFloatChannel(const Clip::Impl* impl, std::size_t channel)
{
    // The limit of 4 holds whatever channelCount says: with 6 channels, channel 3 passes and
    // channel 5 does not, so peaks and gains are indexed from 0 to 3 only.
    return impl && impl->audio().isFloat && channel < impl->audio().channelCount && channel < 4;
}

} // namespace

float Clip::GetFloatAudioPeakAmplitude(std::size_t channel) const
{
    return hasFloatChannel(m_impl.get(), channel) ? m_impl->audio().peaks[channel] : 0.0f;
}

float Clip::GetFloatAudioDefaultConversionGain(std::size_t channel) const
{
    // A gain of 1 leaves samples as they are when multiplied, hence not 0 as for the peak.
    return hasFloatChannel(m_impl.get(), channel) ? m_impl->audio().gains[channel] : 1.0f;
}

FileId IdentifyFile(const char* utf8Path)
{
    // This copy of the shared pointer keeps the module open through the call, even if another
    // thread runs the last FinalizeSdk meanwhile.
    const std::shared_ptr<const r3dsdk_detail::DecoderModule> decoder =
        r3dsdk_detail::currentDecoder();
    if (!decoder || !utf8Path) {
        return FileId_Unknown;
    }
    return static_cast<FileId>(decoder->api().identifyFile(utf8Path));
}

#endif

} // namespace R3DSDK
