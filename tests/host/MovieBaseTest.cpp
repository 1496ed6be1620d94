/*
 * Checks what the ZanMovie base classes do when a plug-in adds almost nothing. A reader that
 * overrides just clone and open shows the defaults: no audio, no scan, no frames, and attribute
 * lookups that fall back to an empty value. The second test uses a bare MovieIO and checks that
 * registered types keep their fields and their order, and that a repeated attribute name replaces
 * the old value.
 */
#include <ZanMovie/Movie.h>
#include <ZanMovie/MovieIO.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using ZanMovie::Movie;
using ZanMovie::MovieInfo;
using ZanMovie::MovieIO;

// The least a reader must provide; everything else comes from the bases.
class PlainReader final : public ZanMovie::MovieReader
{
  public:
    Movie* clone() const override { return new PlainReader; }
    void open(const std::string& filename, const MovieInfo&, const ReadRequest&) override
    {
        m_filename = filename;
        // hasVideo() in the base reads this flag, so it turns true once open has run. The
        // MovieInfo passed in is ignored.
        m_info.video = true;
    }
};

TEST(MovieBase, DefaultsAndAttributeStores)
{
    PlainReader reader;
    EXPECT_FALSE(reader.hasVideo());
    reader.open("a.r3d", MovieInfo(), Movie::ReadRequest());
    EXPECT_TRUE(reader.hasVideo()) << "follows the movie description";
    EXPECT_FALSE(reader.hasAudio());
    EXPECT_EQ(reader.filename(), "a.r3d");
    EXPECT_FALSE(reader.needsScan());
    EXPECT_FLOAT_EQ(reader.scanProgress(), 1.0f);

    std::vector<ZanFB::FrameBuffer*> frames;
    std::vector<std::string> ids;
    // PlainReader does not override these calls, so the base versions run and must leave both
    // lists as empty as they came.
    reader.imagesAtFrame(Movie::ReadRequest(), frames);
    reader.identifiersAtFrame(Movie::ReadRequest(), ids);
    EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(ids.empty());
    Movie::AudioBuffer sound;
    EXPECT_EQ(reader.audioFillBuffer(Movie::AudioReadRequest(), sound), 0u);

    EXPECT_FALSE(reader.getBoolAttribute("never"));
    EXPECT_EQ(reader.getIntAttribute("never"), 0);
    EXPECT_EQ(reader.getStringAttribute("never"), "");
    EXPECT_EQ(reader.getDoubleAttribute("never"), 0.0);
    reader.setBoolAttribute("b", true);
    reader.setIntAttribute("i", -3);
    reader.setStringAttribute("s", "text");
    // The cast makes the call go through a const Movie, which compiles only while
    // setDoubleAttribute is a const member.
    static_cast<const Movie&>(reader).setDoubleAttribute("d", 0.25);
    // A second write under the same name must replace the first, so "i" goes from -3 to 4.
    reader.setIntAttribute("i", 4);
    EXPECT_TRUE(reader.getBoolAttribute("b"));
    EXPECT_EQ(reader.getIntAttribute("i"), 4);
    EXPECT_EQ(reader.getStringAttribute("s"), "text");
    EXPECT_EQ(reader.getDoubleAttribute("d"), 0.25);
    EXPECT_EQ(reader.getIntAttribute("s"), 0) << "each type has its own store";
}

TEST(MovieIOBase, RegisteredTypesAndAttributes)
{
    MovieIO io("Plain", "v2");
    EXPECT_EQ(io.name(), "Plain");
    EXPECT_EQ(io.version(), "v2");
    EXPECT_EQ(io.movieReader(), nullptr);
    EXPECT_EQ(io.movieWriter(), nullptr);
    EXPECT_EQ(io.about(), "");

    io.addType("r3d", "RED Movie", 149, {}, {{"h264", "H.264"}}, {},
               {{"speed", "how fast", "r3d"}});
    // A second type shows that types() keeps the order of registration: "r3d" stays at index 0
    // with its own codecs and parameters.
    io.addType("mov", "Other", 1, {}, {}, {}, {});
    ASSERT_EQ(io.types().size(), 2u);
    const MovieIO::MovieTypeInfo& type = io.types()[0];
    EXPECT_EQ(type.extension, "r3d");
    EXPECT_EQ(type.description, "RED Movie");
    EXPECT_EQ(type.capabilities, 149u);
    ASSERT_EQ(type.videoCodecs.size(), 1u);
    EXPECT_EQ(type.videoCodecs[0].second, "H.264");
    ASSERT_EQ(type.decodeParameters.size(), 1u);
    EXPECT_EQ(type.decodeParameters[0].codec, "r3d");

    EXPECT_EQ(io.getStringAttribute("VideoDecodeMode"), "");
    io.setStringAttribute("VideoDecodeMode", "DECODE_HALF_RES_GOOD");
    io.setStringAttribute("VideoDecodeMode", "DECODE_FULL_RES_PREMIUM");
    EXPECT_EQ(io.getStringAttribute("VideoDecodeMode"), "DECODE_FULL_RES_PREMIUM");
    EXPECT_EQ(io.stringAttributes().size(), 1u);

    io.setPluginPath("/opt/plugins/x.so");
    EXPECT_EQ(io.pluginPath(), "/opt/plugins/x.so");
}

} // namespace
