// The R3D movie plug-in: the format descriptor DozudI3ZIO, which the host
// makes through the module's create function, and the reader DozudI3Z, one
// per opened clip, which decodes frames through the R3D SDK straight into the
// host's frame buffers and labels them.
#pragma once

#include "ClipSound.h"
#include "ColorVersions.h"
#include "Development.h"
#include "Look.h"

#include <R3DSDK.h>
#include <ZanFB/FrameBuffer.h>
#include <ZanMovie/Movie.h>
#include <ZanMovie/MovieIO.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ZanMovie {

// Frame labels: attribute names and their texts, in order.
using ItemLabels = std::vector<std::pair<std::string, std::string>>;

class DozudI3ZIO : public MovieIO
{
  public:
    DozudI3ZIO();
    ~DozudI3ZIO() override;

    // Records the decode settings of DOZUDI3Z_ARGS and starts the SDK.
    void init() override;
    std::string about() const override;
    // Null until the SDK has started.
    MovieReader* movieReader() const override;
    MovieWriter* movieWriter() const override;
    // Leaves info untouched until the SDK has started.
    void getMovieInfo(const std::string& filename, MovieInfo& info) const override;

  private:
    bool m_sdkReady;
};

class DozudI3Z : public MovieReader
{
  public:
    explicit DozudI3Z(const DozudI3ZIO* io);
    ~DozudI3Z() override;

    void imagesAtFrame(const ReadRequest& request, std::vector<ZanFB::FrameBuffer*>& fbs) override;
    void identifiersAtFrame(const ReadRequest& request, std::vector<std::string>& ids) override;
    std::size_t audioFillBuffer(const AudioReadRequest& request, AudioBuffer& buffer) override;
    void audioConfigure(const AudioConfiguration& configuration) override;
    void flush() override;
    Movie* clone() const override;

    // Only string attributes reach the decode settings; the others know no key.
    bool getBoolAttribute(const std::string& name) const override;
    void setBoolAttribute(const std::string& name, bool value) override;
    int getIntAttribute(const std::string& name) const override;
    void setIntAttribute(const std::string& name, int value) override;
    std::string getStringAttribute(const std::string& name) const override;
    void setStringAttribute(const std::string& name, const std::string& value) override;
    double getDoubleAttribute(const std::string& name) const override;

    void open(const std::string& filename, const MovieInfo& info,
              const ReadRequest& request) override;

    // Writes the identifier of frame, brought into the movie's range, to out.
    void identifier(int frame, std::ostream& out) const;
    // Labels fb with "File", its colour description and the decode settings.
    void setAttributes(ZanFB::FrameBuffer* fb);

    const MovieInfo& movieInfo() const { return m_info; }
    // What the host last asked of the sound (audioConfigure).
    AudioConfiguration audioConfiguration() const { return m_sound.configuration(); }

  private:
    int clampedFrame(int frame) const;
    // The setting's value as getStringAttribute gives it by its key.
    std::string settingText(DecodeSetting setting) const;
    ColorRequest colorRequest() const;
    void labelColor(ZanFB::FrameBuffer& fb, const AppliedColor& color);
    void labelDevelopment(ZanFB::FrameBuffer& fb, const AppliedColor& color);
    void labelLook(ZanFB::FrameBuffer& fb, const AppliedColor& color);
    void noticeIgnoredDevelopment(const AppliedColor& color);
    void noticeLook(const AppliedColor& color);

    R3DSDK::Clip m_clip;
    // The clip's items as the labels every frame gets ("RED/" and the key,
    // and the text), made once at open: the clip's store does not change
    // while the clip is open, and remaking 200 of them for every frame
    // cost as much as writing them.
    ItemLabels m_clipLabels;
    // The decoded frame's items, delivered by the decode itself; kept
    // between frames so that refilling it allocates nothing.
    R3DSDK::Metadata m_frameItems;
    // The clip's own default settings, and those a decode runs with.
    R3DSDK::ImageProcessingSettings m_clipSettings;
    R3DSDK::ImageProcessingSettings m_imageSettings;
    std::uint32_t m_decodeMode;
    std::uint32_t m_pixelType;
    std::int32_t m_gammaCurve;
    std::int32_t m_colorSpace;
    std::uint32_t m_hdrBlend;
    float m_hdrBias;
    Development m_development;
    bool m_isHdrx;
    bool m_colorSpaceSet;
    ClipColor m_clipColor;   // the opened clip's colour versions and own curve and space
    bool m_colorNoticeGiven; // the line about a replaced curve or space was printed
    // The development settings whose being ignored has been told, by bit of
    // their place in the vocabulary.
    unsigned int m_ignoredDevelopmentTold;
    // The look: lookAsShot or lookNone, whether it was set, what the opened
    // clip records, and whether its one line (the look ignored, or a LUT not
    // loaded) was printed.
    std::int32_t m_look;
    bool m_lookSet;
    RecordedLook m_recordedLook;
    bool m_lookNoticeGiven;
    // The clip's markers.
    std::vector<R3DSDK::Marker> m_markers;
    // Whether the host asked for sound ("Audio"), and the clip's.
    bool m_audioOn;
    ClipSound m_sound;
    const DozudI3ZIO* m_io;
};

// The clip's items as string attributes: "RED/" and each key, and its text,
// in the clip's order; then what it records beyond them (its parts and
// markers, ClipRecording.h).
ItemLabels clipItemLabels(const R3DSDK::Clip& clip);
// Writes the clip's labels, then the frame's items, then the SDK version,
// onto fb as string attributes.
void writeItemLabels(const ItemLabels& clipLabels, ZanFB::FrameBuffer* fb,
                     const R3DSDK::Metadata& frameItems);

// Copies the clip's metadata, then the metadata of the given SDK frame, then
// the SDK version, onto fb as string attributes. The SDK reads the frame
// from the file for its metadata.
void readAttrs(R3DSDK::Clip& clip, ZanFB::FrameBuffer* fb, std::size_t frame);

} // namespace ZanMovie
