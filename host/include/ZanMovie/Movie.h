// The host's movie interface: what every movie reader and writer answers.
// The base implementations describe a movie with nothing to give: no frames,
// identifiers, attributes or sound, no conversions, no scan needed;
// hasVideo and hasAudio follow m_info.
#pragma once

#include <ZanFB/FrameBuffer.h>
#include <ZanMovie/MovieInfo.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace ZanMovie {

class ZAN_API Movie
{
  public:
    struct ReadRequest
    {
        int frame = 0;
        bool stereo = false;
        std::vector<std::string> views;
    };

    struct AudioReadRequest
    {
        double startTime = 0.0;
        double duration = 0.0;
    };

    struct AudioBuffer
    {
        std::vector<float> samples;
        int channels = 0;
        double rate = 0.0;
    };

    struct AudioConfiguration
    {
        double rate = 0.0;
        int channels = 0;
    };

    Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;
    virtual ~Movie();

    virtual bool hasAudio() const;
    virtual bool hasVideo() const;
    virtual bool canConvertAudioRate() const;
    virtual bool canConvertAudioChannels() const;

    // Decodes the request's frame into the first frame buffer of fbs,
    // appending one when fbs is empty.
    virtual void imagesAtFrame(const ReadRequest& request, std::vector<ZanFB::FrameBuffer*>& fbs);
    // Appends the identifier of the request's frame to ids.
    virtual void identifiersAtFrame(const ReadRequest& request, std::vector<std::string>& ids);
    // Appends copies of the request's frame attributes to attributes.
    virtual void attributesAtFrame(const ReadRequest& request,
                                   ZanFB::FrameBuffer::AttributeList& attributes);

    // Fills buffer with sound; returns the number of samples written.
    virtual std::size_t audioFillBuffer(const AudioReadRequest& request, AudioBuffer& buffer);
    virtual void audioConfigure(const AudioConfiguration& configuration);
    virtual void flush();

    // A new, independent movie on the same source; the caller owns it.
    virtual Movie* clone() const = 0;
    virtual void invalidateFileSystemInfo() {}

    // Attribute store. The host keeps what it is given and answers false, 0,
    // the empty text or 0.0 for a key never set.
    virtual bool getBoolAttribute(const std::string& name) const;
    virtual void setBoolAttribute(const std::string& name, bool value);
    virtual int getIntAttribute(const std::string& name) const;
    virtual void setIntAttribute(const std::string& name, int value);
    virtual std::string getStringAttribute(const std::string& name) const;
    virtual void setStringAttribute(const std::string& name, const std::string& value);
    virtual double getDoubleAttribute(const std::string& name) const;
    virtual void setDoubleAttribute(const std::string& name, double value) const;

    const MovieInfo& info() const noexcept { return m_info; }
    const std::string& filename() const noexcept { return m_filename; }

  protected:
    MovieInfo m_info;
    std::string m_filename;

  private:
    std::map<std::string, bool> m_boolAttributes;
    std::map<std::string, int> m_intAttributes;
    std::map<std::string, std::string> m_stringAttributes;
    mutable std::map<std::string, double> m_doubleAttributes;
};

class ZAN_API MovieReader : public Movie
{
  public:
    MovieReader();
    ~MovieReader() override;

    // Opens filename; info carries what the host already knows of the movie.
    virtual void open(const std::string& filename, const MovieInfo& info = MovieInfo(),
                      const ReadRequest& request = ReadRequest()) = 0;

    virtual bool needsScan() const;
    virtual void scan(int frame);
    virtual float scanProgress() const;
};

class ZAN_API MovieWriter : public Movie
{
  public:
    MovieWriter();
    ~MovieWriter() override;

    virtual void write(Movie* source, const std::string& filename) = 0;
};

} // namespace ZanMovie
