// A shoot day end to end, once: a camera card in a temporary folder (clips
// at 23.976, 24, 25, 29.97 drop-frame and 59.94, one in two parts, one with
// a frame the camera dropped and one with a damaged frame) made into proxies, plates
// and an ALE by zanread, its outputs read back by programs we did not
// write: ffprobe (Debian's ffmpeg) and OpenImageIO's iinfo. Run by
// `make test-interop`, which installs them.

#include "AleRead.h"
#include "ImageReadBack.h"
#include "MovieReadBack.h"
#include "RunProgram.h"
#include "ZanreadProgram.h"

#include <r3dclip/ClipSpec.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace zanread_test;

// ffprobe's answers about every stream and the container, the keys prefixed
// by the section's stream index ("0:" "1:") or "format:".
std::map<std::string, std::string> probeAll(const std::string& movie)
{
    return probeValues(movie, {"-count_packets", "-show_entries",
                               "stream=index,codec_type,r_frame_rate,nb_read_packets,width,height:"
                               "stream_tags=timecode,reel_name:format_tags=reel_name",
                               "-of", "flat"});
}

// iinfo -v's "    name: value" for one file.
std::map<std::string, std::string> imageInfo(const std::string& path)
{
    const ProgramResult result = runProgram(findProgram("iinfo"), {"-v", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, std::string> values;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(": ");
        if (line.rfind("    ", 0) == 0 && colon != std::string::npos) {
            values[line.substr(4, colon - 4)] = line.substr(colon + 2);
        }
    }
    return values;
}

TEST_F(ZanreadProgram, ACameraCardBecomesProxiesPlatesAndAnAleInOneRun)
{
    ASSERT_FALSE(findProgram("ffprobe").empty() || findProgram("iinfo").empty())
        << "ffprobe and iinfo are not installed (make test-interop installs them)";
    const std::string card = freshDirectory("interop-card");
    const std::string reel = card + "/A001_0514AB.RDM";
    const struct
    {
        const char* clip;
        float fps;
        const char* start; // as the camera labels the first frame
        std::vector<int> dropped, damaged;
        const char* rate;  // ffprobe's
        const char* track; // the timecode track's first label
    } clips[] = {
        {"A001_C001_0514AB", 23.976f, "01:00:00:00", {}, {}, "24000/1001", "01:00:00:00"},
        {"A001_C002_0514AB", 24, "02:00:00:00", {2}, {}, "24/1", "02:00:00:00"},
        {"A001_C003_0514AB", 25, "03:00:00:00", {}, {4}, "25/1", "03:00:00:00"},
        {"A001_C004_0514AB", 29.97f, "00:59:59;28", {}, {}, "30000/1001", "00:59:59;28"},
        // RED's half-rate pair label: the movie counts 60 a second.
        {"A001_C005_0514AB", 59.94f, "15:20:00;05", {}, {}, "60000/1001", "15:20:00;10"},
    };
    constexpr int kFrames = 6;
    for (const auto& c : clips) {
        const std::string folder = reel + "/" + c.clip + ".RDC";
        std::filesystem::create_directories(folder);
        r3dclip::ClipSpec spec;
        spec.width = 128;
        spec.height = 68;
        spec.frames = kFrames;
        spec.fps = c.fps;
        spec.edgeTimecode = spec.absoluteTimecode = c.start;
        spec.droppedFrames = c.dropped;
        spec.corruptFrames = c.damaged;
        // The first clip as a camera writes a long one: in parts.
        spec.partFrames = &c == &clips[0] ? 4 : 0;
        r3dclip::writeClip(folder + "/" + c.clip + "_001.R3D", spec);
        std::ofstream(folder + "/" + c.clip + ".RMD") << "<rmd/>"; // a sidecar
    }

    const std::string out = freshDirectory("interop-day");
    const ProgramResult proxies =
        zanread({"export", card, out + "/proxies/{clip}.mov", "--width", "64", "--burn-in"});
    EXPECT_EQ(proxies.exitCode, 1); // the worst of the clips: two miss a frame
    for (const std::string& line :
         {"zanread: 1 of 6 frames failed: 3 (kept in " + out +
              "/proxies/A001_C002_0514AB.mov by placeholders)",
          "zanread: 1 of 6 frames failed: 5 (kept in " + out +
              "/proxies/A001_C003_0514AB.mov by placeholders)",
          std::string("zanread: 5 files passed over (not clips)"),
          std::string("zanread: 5 clips, 2 with frames missing, 0 failed")}) {
        EXPECT_NE(proxies.err.find(line), std::string::npos) << line << "\n" << proxies.err;
    }
    for (const auto& c : clips) {
        SCOPED_TRACE(c.clip);
        const std::map<std::string, std::string> movie =
            probeAll(out + "/proxies/" + c.clip + ".mov");
        EXPECT_EQ(movie.at("streams.stream.0.codec_type"), "video");
        EXPECT_EQ(movie.at("streams.stream.0.nb_read_packets"), std::to_string(kFrames));
        EXPECT_EQ(movie.at("streams.stream.0.width"), "64");
        EXPECT_EQ(movie.at("streams.stream.0.r_frame_rate"), c.rate);
        EXPECT_EQ(movie.at("streams.stream.0.tags.timecode"), c.track);
        EXPECT_EQ(movie.at("streams.stream.1.codec_type"), "data"); // the timecode track
        EXPECT_EQ(movie.at("streams.stream.1.tags.reel_name"), "A001");
        EXPECT_EQ(movie.at("format.tags.reel_name"), "A001");
    }

    // Plates: a folder a clip, each frame that decodes as OpenEXR with its
    // own timecode; the dropped frame's file is missing and named.
    const ProgramResult plates = zanread(
        {"export", card, out + "/plates/{clip}/{clip}.####.exr", "--frames", "2-3", "-j", "2"});
    EXPECT_EQ(plates.exitCode, 1);
    EXPECT_NE(plates.err.find("zanread: 1 of 2 frames failed: 3"), std::string::npos) << plates.err;
    for (const auto& c : clips) {
        const std::string folder = out + "/plates/" + c.clip;
        EXPECT_EQ(listDirectory(folder).size(), c.dropped.empty() ? 2u : 1u) << c.clip;
    }
    const std::map<std::string, std::string> plate =
        imageInfo(out + "/plates/A001_C004_0514AB/A001_C004_0514AB.0003.exr");
    EXPECT_EQ(plate.at("smpte:TimeCode"), "01:00:00:00"); // 00:59:59;28 two frames on
    EXPECT_EQ(plate.at("framesPerSecond"), "30000/1001 (29.97)");

    // The ALE: a row a clip, with the proxies' timecodes.
    const ProgramResult report = zanread({"report", card, "--ale", out + "/day.ale"});
    EXPECT_EQ(report.exitCode, 0) << report.err;
    const std::vector<unsigned char> bytes = readBytes(out + "/day.ale");
    const AleFile ale = parseAle(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(ale.rows.size(), std::size(clips));
    for (std::size_t i = 0; i < ale.rows.size(); ++i) {
        EXPECT_EQ(ale.rows[i].at("Name"), clips[i].clip);
        EXPECT_EQ(ale.rows[i].at("Start"), clips[i].track);
    }
}

} // namespace
