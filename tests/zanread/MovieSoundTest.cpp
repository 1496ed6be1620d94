// Movies carry the clip's sound: a clip in parts with a clap, exported as
// zanread's users do, read back by ffprobe and ffmpeg, which we did not
// write. Run in make test where FFmpeg's tools are on the path (skipped
// otherwise), and by make test-interop, which installs them.
#include "ImageReadBack.h"
#include "MovieReadBack.h"
#include "RunProgram.h"
#include "ZanreadProgram.h"

#include <r3dclip/ClipSpec.h>
#include <r3dformat/Clip.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

using namespace zanread_test;

constexpr int kFrames = 12;
constexpr int kSamplesPerFrame = 2000; // 48 kHz at 24 fps
// The clap is on the first frame of the second part (SDK frame 4, the
// host's 5): the part boundary is just before it.
constexpr int kClapFrame = 4;
constexpr int kFirstExported = 3; // the host's frame number

class MovieSound : public ZanreadProgram
{
  protected:
    void SetUp() override
    {
        ZanreadProgram::SetUp();
        if (findProgram("ffprobe").empty() || findProgram("ffmpeg").empty()) {
#if ROZ_FFMPEG_TOOLS_REQUIRED
            FAIL() << "FFmpeg's tools are not installed (make test-interop installs ffmpeg)";
#else
            GTEST_SKIP() << "FFmpeg's tools are not on the path";
#endif
        }
    }

    static r3dclip::ClipSpec spec()
    {
        r3dclip::ClipSpec s;
        s.width = 256; // DNxHR takes nothing smaller than 256x120
        s.height = 136;
        s.frames = kFrames;
        s.partFrames = 4;
        s.audioChannels = 2;
        s.audioClicks = {kClapFrame};
        s.lossless = true;
        return s;
    }

    // The clip in three parts, opened at its second.
    static std::string partedClip()
    {
        static const std::string second = [] {
            const std::string first =
                freshDirectory("movie-sound-clip") + "/A001_C004_0620XY_001.R3D";
            r3dclip::writeClip(first, spec());
            return r3dformat::partPathOf(first, 2);
        }();
        return second;
    }
};

// ffprobe's answers for one stream of the movie.
std::map<std::string, std::string> probeStream(const std::string& movie, const char* stream)
{
    return probeValues(
        movie,
        {"-select_streams", stream, "-show_entries",
         "stream=codec_name,sample_rate,channels,channel_layout,bits_per_raw_sample,duration,"
         "nb_frames",
         "-of", "default=noprint_wrappers=1"});
}

// The movie's sound as ffmpeg decodes it: interleaved floats.
std::vector<float> decodedSound(const std::string& movie)
{
    const std::string raw = movie + ".f32";
    const ProgramResult ffmpeg =
        runProgram(findProgram("ffmpeg"), {"-v", "error", "-y", "-i", movie, "-map", "0:a:0", "-f",
                                           "f32le", "-c:a", "pcm_f32le", raw});
    EXPECT_EQ(ffmpeg.exitCode, 0) << ffmpeg.err;
    const std::vector<unsigned char> bytes = readBytes(raw);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// The movie frame whose sound is loudest: where the clap is.
int loudestFrame(const std::vector<float>& sound, int channels)
{
    int loudest = -1;
    double most = 0;
    const std::size_t perFrame = std::size_t(kSamplesPerFrame) * std::size_t(channels);
    for (std::size_t frame = 0; frame * perFrame < sound.size(); ++frame) {
        double energy = 0;
        for (std::size_t i = frame * perFrame; i < std::min(sound.size(), (frame + 1) * perFrame);
             ++i) {
            energy += double(sound[i]) * sound[i];
        }
        if (energy > most) {
            most = energy;
            loudest = int(frame);
        }
    }
    return loudest;
}

TEST_F(MovieSound, EveryMovieCarriesTheSoundInSyncFromTheFirstFrameExported)
{
    const std::string out = freshDirectory("movie-sound");
    const double pictureSeconds = double(kFrames - kFirstExported + 1) / 24;
    const struct
    {
        const char* file;
        std::vector<std::string> options;
        const char* codec;
    } cases[] = {
        {"prores.mov", {}, "pcm_s24le"},
        {"dnxhr.mov", {"--codec", "dnxhr"}, "pcm_s24le"},
        {"h264.mp4", {}, "aac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string movie = out + "/" + c.file;
        std::vector<std::string> command = {"export", partedClip(), movie, "--frames",
                                            std::to_string(kFirstExported) + "-"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const ProgramResult result = zanread(command);
        ASSERT_EQ(result.exitCode, 0) << result.err;

        std::map<std::string, std::string> sound = probeStream(movie, "a:0");
        EXPECT_EQ(sound["codec_name"], c.codec);
        EXPECT_EQ(sound["sample_rate"], "48000");
        EXPECT_EQ(sound["channels"], "2");
        if (std::string(c.codec) == "pcm_s24le") {
            EXPECT_EQ(sound["bits_per_raw_sample"], "24");
        }
        // As long as the pictures, within a frame.
        EXPECT_NEAR(std::stod(sound["duration"]), pictureSeconds, 1.0 / 24);
        EXPECT_NEAR(std::stod(probeStream(movie, "v:0")["duration"]), pictureSeconds, 1.0 / 24);

        // The clap within a frame of the frame it was recorded on.
        const std::vector<float> decoded = decodedSound(movie);
        const int clapInMovie = kClapFrame + 1 - kFirstExported;
        EXPECT_NEAR(loudestFrame(decoded, 2), clapInMovie, 1);
    }
}

// PCM keeps every sample: the movie's sound is the recorded one from the
// first exported frame's start, across both part boundaries, without a gap
// or a repeated sample.
TEST_F(MovieSound, APcmMovieHoldsTheRecordedSamplesExactly)
{
    const std::string movie = freshDirectory("movie-sound-exact") + "/exact.mov";
    const ProgramResult result =
        zanread({"export", partedClip(), movie, "--frames", std::to_string(kFirstExported) + "-"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<float> decoded = decodedSound(movie);
    const std::int64_t first = std::int64_t(kFirstExported - 1) * kSamplesPerFrame;
    ASSERT_EQ(decoded.size(), std::size_t(kFrames - kFirstExported + 1) * kSamplesPerFrame * 2);
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const std::int64_t sample = first + std::int64_t(i / 2);
        const double code =
            std::round(r3dclip::audioSignal(spec(), int(i % 2), sample) * 8388607.0);
        ASSERT_EQ(decoded[i], float(code / 8388608.0))
            << "sample " << sample << " channel " << i % 2;
    }
}

TEST_F(MovieSound, AMovieGivesTheMicrophonesNoSurroundPositions)
{
    // FFmpeg's default layouts would make a third channel the LFE of a
    // 2.1 and four channels a 4.0; in a .mov the clip's channels stay side
    // by side. AAC places channels by their count.
    const std::string out = freshDirectory("movie-sound-layout");
    const struct
    {
        int channels;
        const char* movie;
        const char* layout;
    } cases[] = {
        {1, "mono.mov", "mono"},    {2, "two.mov", "stereo"}, {3, "three.mov", "unknown"},
        {4, "four.mov", "unknown"}, {4, "four.mp4", "4.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.movie);
        r3dclip::ClipSpec clip = smallClip(2);
        clip.audioChannels = c.channels;
        const std::string path = out + "/" + std::to_string(c.channels) + ".r3d";
        r3dclip::writeClip(path, clip);
        const std::string movie = out + "/" + c.movie;
        const ProgramResult result = zanread({"export", path, movie});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::map<std::string, std::string> sound = probeStream(movie, "a:0");
        EXPECT_EQ(sound["channels"], std::to_string(c.channels));
        EXPECT_EQ(sound["channel_layout"], c.layout);
    }
}

TEST_F(MovieSound, NoAudioLeavesItOut)
{
    const std::string movie = freshDirectory("movie-no-sound") + "/silent.mov";
    const ProgramResult result = zanread({"export", partedClip(), movie, "--no-audio"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(probeStream(movie, "a").empty());
    EXPECT_EQ(probeStream(movie, "v:0")["nb_frames"], std::to_string(kFrames));
}

} // namespace
