// The host's movie plug-in descriptor: what a module registers, and the
// factory for its readers and writers.
#pragma once

#include <ZanExc/Api.h>
#include <ZanMovie/MovieInfo.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ZanMovie {

class MovieReader;
class MovieWriter;

class ZAN_API MovieIO
{
  public:
    using StringPair = std::pair<std::string, std::string>;
    using StringPairVector = std::vector<StringPair>;

    // An encode or decode parameter a plug-in offers for a file type.
    struct Parameter
    {
        std::string name;
        std::string description;
        std::string codec;
    };
    using ParameterVector = std::vector<Parameter>;

    struct MovieTypeInfo
    {
        std::string extension;
        std::string description;
        unsigned int capabilities = 0;
        StringPairVector audioCodecs;
        StringPairVector videoCodecs;
        ParameterVector encodeParameters;
        ParameterVector decodeParameters;
    };

    MovieIO(const std::string& name, const std::string& version);
    MovieIO(const MovieIO&) = delete;
    MovieIO& operator=(const MovieIO&) = delete;
    virtual ~MovieIO();

    // Start-up, after the host has recorded the plug-in path. The base
    // implementations do nothing, describe nothing and make nothing.
    virtual void init();
    virtual std::string about() const;
    // A new reader or writer owned by the caller, or null.
    virtual MovieReader* movieReader() const;
    virtual MovieWriter* movieWriter() const;
    virtual void getMovieInfo(const std::string& filename, MovieInfo& info) const;

    const std::string& name() const noexcept { return m_name; }
    const std::string& version() const noexcept { return m_version; }

    void addType(const std::string& extension, const std::string& description,
                 unsigned int capabilities, const StringPairVector& audioCodecs,
                 const StringPairVector& videoCodecs, const ParameterVector& encodeParameters,
                 const ParameterVector& decodeParameters);
    const std::vector<MovieTypeInfo>& types() const noexcept { return m_types; }

    // The descriptor's own string attributes; the empty text for a key never set.
    void setStringAttribute(const std::string& name, const std::string& value);
    std::string getStringAttribute(const std::string& name) const;
    const std::map<std::string, std::string>& stringAttributes() const noexcept
    {
        return m_stringAttributes;
    }

    // The file path of the module, set by the host before init.
    void setPluginPath(const std::string& path) { m_pluginPath = path; }
    const std::string& pluginPath() const noexcept { return m_pluginPath; }

  protected:
    std::string m_pluginPath;

  private:
    std::string m_name;
    std::string m_version;
    std::vector<MovieTypeInfo> m_types;
    std::map<std::string, std::string> m_stringAttributes;
};

} // namespace ZanMovie
