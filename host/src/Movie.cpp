#include <ZanMovie/Movie.h>

namespace ZanMovie {

namespace {

// The value stored under name, or the type's zero for a key never set.
template <class Map>
typename Map::mapped_type storedOrDefault(const Map& values, const std::string& name)
{
    const auto found = values.find(name);
    return found == values.end() ? typename Map::mapped_type() : found->second;
}

} // namespace

Movie::Movie() = default;

Movie::~Movie() = default;

bool Movie::hasAudio() const
{
    return m_info.audio;
}

bool Movie::hasVideo() const
{
    return m_info.video;
}

bool Movie::canConvertAudioRate() const
{
    return false;
}

bool Movie::canConvertAudioChannels() const
{
    return false;
}

// A movie that has not said otherwise has no pictures, identifiers or
// attributes to give, and no sound.
void Movie::imagesAtFrame(const ReadRequest&, std::vector<ZanFB::FrameBuffer*>&)
{}

void Movie::identifiersAtFrame(const ReadRequest&, std::vector<std::string>&)
{}

void Movie::attributesAtFrame(const ReadRequest&, ZanFB::FrameBuffer::AttributeList&)
{}

std::size_t Movie::audioFillBuffer(const AudioReadRequest&, AudioBuffer&)
{
    return 0;
}

void Movie::audioConfigure(const AudioConfiguration&)
{}

void Movie::flush()
{}

bool Movie::getBoolAttribute(const std::string& name) const
{
    return storedOrDefault(m_boolAttributes, name);
}

void Movie::setBoolAttribute(const std::string& name, bool value)
{
    m_boolAttributes[name] = value;
}

int Movie::getIntAttribute(const std::string& name) const
{
    return storedOrDefault(m_intAttributes, name);
}

void Movie::setIntAttribute(const std::string& name, int value)
{
    m_intAttributes[name] = value;
}

std::string Movie::getStringAttribute(const std::string& name) const
{
    return storedOrDefault(m_stringAttributes, name);
}

void Movie::setStringAttribute(const std::string& name, const std::string& value)
{
    m_stringAttributes[name] = value;
}

double Movie::getDoubleAttribute(const std::string& name) const
{
    return storedOrDefault(m_doubleAttributes, name);
}

// const by the host's contract; the store is mutable for that reason.
void Movie::setDoubleAttribute(const std::string& name, double value) const
{
    m_doubleAttributes[name] = value;
}

MovieReader::MovieReader() = default;

MovieReader::~MovieReader() = default;

bool MovieReader::needsScan() const
{
    return false;
}

void MovieReader::scan(int)
{}

float MovieReader::scanProgress() const
{
    return 1.0f;
}

MovieWriter::MovieWriter() = default;

MovieWriter::~MovieWriter() = default;

} // namespace ZanMovie
