/*
 * Provides the base behaviour of a movie format descriptor: a name and version, a list of
 * supported file types and a store of string attributes. The default operations do nothing, so a
 * descriptor supplies only what it supports.
 */
#include <ZanMovie/MovieIO.h>

namespace ZanMovie {

MovieIO::MovieIO(const std::string& name, const std::string& version)
    : m_name(name), m_version(version)
{}

MovieIO::~MovieIO() = default;

// A descriptor that overrides nothing starts without work, describes
// nothing and makes no readers or writers.
void MovieIO::init()
{}

std::string MovieIO::about() const
{
    return std::string();
}

MovieReader* MovieIO::movieReader() const
{
    // Null means that this descriptor offers no reader.
    return nullptr;
}

MovieWriter* MovieIO::movieWriter() const
{
    return nullptr;
}

void MovieIO::getMovieInfo(const std::string&, MovieInfo&) const
{}

// Appends without looking for duplicates, so registering one extension twice leaves two entries in
// call order.
void MovieIO::addType(const std::string& extension, const std::string& description,
                      unsigned int capabilities, const StringPairVector& audioCodecs,
                      const StringPairVector& videoCodecs, const ParameterVector& encodeParameters,
                      const ParameterVector& decodeParameters)
{
    MovieTypeInfo type;
    type.extension = extension;
    type.description = description;
    type.capabilities = capabilities;
    type.audioCodecs = audioCodecs;
    type.videoCodecs = videoCodecs;
    type.encodeParameters = encodeParameters;
    type.decodeParameters = decodeParameters;
    m_types.push_back(std::move(type));
}

void MovieIO::setStringAttribute(const std::string& name, const std::string& value)
{
    m_stringAttributes[name] = value;
}

std::string MovieIO::getStringAttribute(const std::string& name) const
{
    // Using find() avoids inserting a missing key; an unset name and one set to empty text look
    // the same to the caller.
    const auto found = m_stringAttributes.find(name);
    return found == m_stringAttributes.end() ? std::string() : found->second;
}

} // namespace ZanMovie
