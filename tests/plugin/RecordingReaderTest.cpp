// The reader on clips as a camera records them: a clip in parts is one
// movie whichever part the host opens; markers and sound. Real clips from
// the clip writer, decoded by the stand-in SDK in this process.
#include "DozudI3Z.h"
#include "FrameBuffers.h"
#include "ReaderSupport.h"
#include "StdoutCapture.h"

#include <ZanFB/IOException.h>
#include <r3dclip/ClipSpec.h>
#include <r3dformat/Clip.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using ZanMovie::DozudI3Z;
using ZanMovie::MovieInfo;
using ReadRequest = ZanMovie::Movie::ReadRequest;
using AudioRequest = ZanMovie::Movie::AudioReadRequest;
using AudioBuffer = ZanMovie::Movie::AudioBuffer;

namespace {

// The folder is made once, on the first call, and the same path comes back afterwards. The process
// id in its name keeps test runs going at the same time out of each other's clips.
fs::path scratch()
{
    static const fs::path dir = [] {
        const fs::path d =
            fs::temp_directory_path() / ("roz_recording_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

class CleanUp : public ::testing::Environment
{
  public:
    void TearDown() override
    {
        // With an error code passed in, remove_all reports a failure there instead of throwing, so
        // a folder that can't be removed does not fail the run.
        std::error_code ignored;
        fs::remove_all(scratch(), ignored);
    }
};
// The variable is there so that the registration runs during static initialisation, before the
// tests start. GoogleTest takes ownership of the environment and deletes it itself, so nothing
// here may delete it.
const auto* const cleanUp = ::testing::AddGlobalTestEnvironment(new CleanUp);

// 8 frames, 64 x 34, in 4 parts of 2: host frames 2|3, 4|5 and 6|7 are
// across part boundaries.
r3dclip::ClipSpec partedSpec()
{
    r3dclip::ClipSpec spec;
    spec.width = 64;
    spec.height = 34;
    spec.frames = 8;
    spec.partFrames = 2;
    spec.lossless = true;
    return spec;
}

// The clip in a folder of its own, named as a camera names its first part.
std::string clipIn(const std::string& folder, const r3dclip::ClipSpec& spec)
{
    const fs::path dir = scratch() / folder;
    // Several tests write a clip to the same folder once per case. Emptying it first keeps parts
    // of the previous clip, damaged ones included, from being found beside the new ones. Two clips
    // needed at the same time must therefore have different folder names.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A spec with partFrames 0 is written as one file under a plain name; otherwise the path
    // returned is that of part 1, from which partOf derives the others.
    const std::string path =
        (dir / (spec.partFrames > 0 ? "A003_C007_0620XY_001.R3D" : "whole.r3d")).string();
    r3dclip::writeClip(path, spec);
    return path;
}

// Parts count from 1: the 8 frames of partedSpec in parts of 2 give the numbers 1 to 4.
std::string partOf(const std::string& first, std::uint32_t number)
{
    return r3dformat::partPathOf(first, number);
}

std::string identifierOf(DozudI3Z& reader, int frame)
{
    // Asks the reader directly, so that the answer can be held against the identifier a decoded
    // frame buffer carries. If the reader gives no identifier, at(0) throws and the test fails
    // instead of reading past the end.
    std::vector<std::string> ids;
    ReadRequest request;
    request.frame = frame;
    reader.identifiersAtFrame(request, ids);
    return ids.at(0);
}

// The same spec written as a single file is the reference: each part is opened in turn, and its
// pictures and timecodes must equal those of the unsplit clip.
TEST(Parts, AClipInFourPartsIsOneMovieWhicheverPartItIsOpenedAt)
{
    r3dclip::ClipSpec whole = partedSpec();
    whole.partFrames = 0;
    const std::string first = clipIn("parted", partedSpec());
    // Full resolution is asked for because the fallback mode decodes at a quarter, which would
    // leave most of the recorded detail out of the comparison.
    const Descriptor d({{"VideoDecodeMode", "DECODE_FULL_RES_PREMIUM"},
                        {"VideoPixelType", "PixelType_16Bit_RGB_Interleaved"}});
    const auto single = d.opened(clipIn("whole", whole));
    // A clip of one file carries no part count at all, not a count of 1.
    EXPECT_EQ(attribute(single->movieInfo().proxy, "RED/clip_part_count"), "<absent>");

    for (std::uint32_t part = 1; part <= 4; ++part) {
        const std::string path = partOf(first, part);
        SCOPED_TRACE(path);
        const auto movie = d.opened(path);
        const MovieInfo& info = movie->movieInfo();
        // The range is that of the whole clip, counted from 1 as hosts count, and not the two
        // frames of the part that was opened.
        EXPECT_EQ(info.start, 1);
        EXPECT_EQ(info.end, 8);
        // "File" follows the path the host opened, while the original filename stays that of part
        // 1 whichever part was chosen.
        EXPECT_EQ(attribute(info.proxy, "File"), path);
        EXPECT_EQ(attribute(info.proxy, "RED/clip_part_count"), "4");
        EXPECT_EQ(attribute(info.proxy, "RED/original_filename"), "A003_C007_0620XY_001.R3D");
        // Frame 2 ends part 1 and 3 begins part 2; 6 ends part 3 and 7 begins part 4; 8 is the
        // last of the clip. Each opened part thus has to reach frames kept in other parts.
        for (int frame : {2, 3, 6, 7, 8}) {
            FrameBuffers fbs, expected;
            decode(*movie, frame, fbs);
            decode(*single, frame, expected);
            const ZanFB::FrameBuffer& fb = fbs.front();
            // The sizes must agree before the memcmp, which takes its length from one buffer and
            // would otherwise read past the end of a shorter one.
            ASSERT_EQ(fb.pixelBytes(), expected.front().pixelBytes());
            EXPECT_EQ(std::memcmp(fb.pixels(), expected.front().pixels(), fb.pixelBytes()), 0)
                << "frame " << frame;
            EXPECT_EQ(attribute(fb, "RED/frame/frame_edge_timecode"),
                      attribute(expected.front(), "RED/frame/frame_edge_timecode"));
            EXPECT_EQ(attribute(fb, "RED/clip_part_count"), "4");
            EXPECT_EQ(attribute(fb, "File"), path);
            // The identifier is made of the host frame and the opened path, as in "3:" followed by
            // the path, so the same picture reached through two parts has two identifiers.
            EXPECT_EQ(fb.identifier(), std::to_string(frame) + ":" + path);
            EXPECT_EQ(identifierOf(*movie, frame), fb.identifier());
        }
    }
}

TEST(Parts, AMissingOrForeignPartIsALoadError)
{
    const Descriptor d;
    const std::string first = clipIn("missing", partedSpec());
    // With part 3 gone the clip must be refused from either side of the gap, so it is opened at
    // part 1 and at part 4 below.
    fs::remove(partOf(first, 3));
    const std::string mixed = clipIn("mixed", partedSpec());
    // The foreign part 2 comes from an equal spec and takes over the right file name, so neither
    // its name nor its frame size and count gives it away.
    fs::copy_file(partOf(clipIn("other", partedSpec()), 2), partOf(mixed, 2),
                  fs::copy_options::overwrite_existing);
    for (const std::string& path : {first, partOf(first, 4), mixed}) {
        auto reader = d.reader();
        try {
            reader->open(path, MovieInfo(), ReadRequest());
            // This failure is not fatal, so the remaining paths are still tried after one that
            // opened.
            ADD_FAILURE() << path << " opened";
        } catch (const ZanFB::IOException& error) {
            // The message names the path the host asked for, not the part at fault: opening part 4
            // while part 3 is missing reports part 4.
            EXPECT_EQ(error.message(), "RED: error loading " + path);
        }
    }
}

TEST(Markers, LabelTheClipAndEachFrameInsideOne)
{
    r3dclip::ClipSpec spec = partedSpec();
    // SDK frames: a still frame inside a range, and one of its own.
    spec.markers = {{true, 2, 2}, {false, 4, 6}, {true, 5, 5}};
    const Descriptor d;
    const auto movie = d.opened(clipIn("markers", spec));
    const std::string clipLabel = "still 3; range 5-7; still 6";
    EXPECT_EQ(attribute(movie->movieInfo().proxy, "RED/markers"), clipLabel);
    // Host frames, decoded into one frame buffer in turn: a frame outside
    // the markers loses the label of the one before.
    const char* expected[] = {"<absent>", "<absent>", "still", "<absent>",
                              "range",    "still",    "range", "<absent>"};
    FrameBuffers fbs;
    for (int frame = 1; frame <= 8; ++frame) {
        decode(*movie, frame, fbs);
        EXPECT_EQ(attribute(fbs.front(), "RED/frame/marker"), expected[frame - 1])
            << "frame " << frame;
        // The clip's label is on every frame, also on those outside the markers.
        EXPECT_EQ(attribute(fbs.front(), "RED/markers"), clipLabel);
    }
    spec.markers.clear();
    const auto plain = d.opened(clipIn("no-markers", spec));
    EXPECT_EQ(attribute(plain->movieInfo().proxy, "RED/markers"), "<absent>");
}

// A host hands its frame buffers to whichever clip it reads next: a frame
// of a clip of one file without markers says nothing of the parts or the
// markers of the clip the buffer held before, whether another reader or
// the same one reopened decodes it, and neither does its description when
// the host opens it with the earlier clip's.
TEST(Markers, AFrameBufferReusedForAnotherClipLosesTheEarlierClipsLabels)
{
    r3dclip::ClipSpec parted = partedSpec();
    // SDK frame 2 is host frame 3, the one decoded into the buffer below.
    parted.markers = {{true, 2, 2}};
    r3dclip::ClipSpec plain = partedSpec();
    plain.partFrames = 0;
    const Descriptor d;
    const std::string first = clipIn("reuse-parted", parted);
    const std::string other = clipIn("reuse-plain", plain);
    const char* recordingLabels[] = {"RED/clip_part_count", "RED/markers", "RED/frame/marker"};
    const auto earlier = d.opened(first);
    const auto reopened = d.opened(first);
    // This reader has had the parted clip open and is also handed that clip's description, so old
    // labels could come from its own state or from the argument. Neither may show.
    reopened->open(other, earlier->movieInfo(), ReadRequest());
    const auto later = d.opened(other);
    for (DozudI3Z* reader : {later.get(), reopened.get()}) {
        FrameBuffers fbs;
        decode(*earlier, 3, fbs);
        // Makes sure the buffer really carries the earlier clip's label; without it, the absences
        // checked next would prove nothing.
        ASSERT_EQ(attribute(fbs.front(), "RED/frame/marker"), "still");
        decode(*reader, 3, fbs);
        for (const char* label : recordingLabels) {
            EXPECT_EQ(attribute(fbs.front(), label), "<absent>") << label;
            EXPECT_EQ(attribute(reopened->movieInfo().proxy, label), "<absent>") << label;
        }
    }
}

// ---------------------------------------------------------------------------
// Sound

// The clip in parts with four channels of sound and a clap on frame 5 (SDK).
r3dclip::ClipSpec soundSpec()
{
    r3dclip::ClipSpec spec = partedSpec();
    spec.audioChannels = 4;
    spec.audioClicks = {4};
    return spec;
}

// What the host hears of a recorded sample: its 24-bit code over 2^23.
float heard(const r3dclip::ClipSpec& spec, int channel, std::int64_t sample)
{
    // An integer recording holds the signal times 8388607, rounded and clamped to 24 bits. A
    // signal of 1.0 becomes the code 8388607 and is heard as 8388607 / 8388608, just under 1; a
    // signal of 2.0 is clamped to the same code. A float holds each such quotient exactly, so the
    // tests can compare samples with plain equality.
    const double value = r3dclip::audioSignal(spec, channel, sample);
    // Float sound is neither rounded nor clamped, so values beyond 1 survive.
    if (spec.floatAudio) {
        return float(value);
    }
    return float(std::clamp(std::round(value * 8388607.0), -8388608.0, 8388607.0) / 8388608.0);
}

// Names and values are kept in the buffer's own order, so comparing two results also catches an
// added, missing or reordered label.
std::vector<std::pair<std::string, std::string>> labelsOf(const ZanFB::FrameBuffer& fb)
{
    std::vector<std::pair<std::string, std::string>> labels;
    for (const auto& attribute : fb.attributes()) {
        labels.emplace_back(attribute->name(), attribute->valueAsString());
    }
    return labels;
}

TEST(Sound, WithAudioOffTheReaderIsAsWithoutSound)
{
    const std::string path = clipIn("sound-off", soundSpec());
    const Descriptor off;
    const Descriptor on({{"Audio", "on"}});
    const auto silent = off.opened(path);
    const auto heardReader = on.opened(path);
    EXPECT_EQ(silent->getStringAttribute("Audio"), "off");
    EXPECT_EQ(heardReader->getStringAttribute("Audio"), "on");
    const MovieInfo& info = silent->movieInfo();
    EXPECT_FALSE(info.audio);
    EXPECT_FALSE(silent->hasAudio());
    EXPECT_EQ(info.audioSampleRate, 0.0);
    EXPECT_EQ(info.audioChannels, 0);
    AudioRequest request;
    request.duration = 1.0 / 24;
    AudioBuffer buffer;
    // Contents and a channel count that the clip would not give, so that a buffer left alone can
    // be told from one that was filled or cleared.
    buffer.samples = {1.0f, 2.0f};
    buffer.channels = 7;
    EXPECT_EQ(silent->audioFillBuffer(request, buffer), 0u);
    EXPECT_EQ(buffer.samples, std::vector<float>({1.0f, 2.0f}));
    EXPECT_EQ(buffer.channels, 7);
    // Sound changes no label and no identifier, on or off.
    EXPECT_EQ(labelsOf(info.proxy), labelsOf(heardReader->movieInfo().proxy));
    for (int frame : {1, 5}) {
        FrameBuffers a, b;
        decode(*silent, frame, a);
        decode(*heardReader, frame, b);
        EXPECT_EQ(labelsOf(a.front()), labelsOf(b.front()));
        EXPECT_EQ(a.front().identifier(), b.front().identifier());
    }
}

TEST(Sound, PlaysSampleExactAcrossThePartsFromAnyPart)
{
    const r3dclip::ClipSpec spec = soundSpec();
    const std::string first = clipIn("sound-on", spec);
    const Descriptor d({{"Audio", "on"}});
    // Opened at part 3, the sound must still start at the beginning of the clip, not at that
    // part's first frame.
    for (std::uint32_t part : {1u, 3u}) {
        const auto movie = d.opened(partOf(first, part));
        const MovieInfo& info = movie->movieInfo();
        ASSERT_TRUE(info.audio);
        EXPECT_TRUE(movie->hasAudio());
        EXPECT_FALSE(movie->canConvertAudioRate());
        EXPECT_FALSE(movie->canConvertAudioChannels());
        EXPECT_EQ(info.audioSampleRate, 48000.0);
        EXPECT_EQ(info.audioChannels, 4);
        // Frame after frame, as a host plays it: 2000 samples each, meeting
        // without a gap or a repeat at every part boundary (after 2, 4, 6).
        std::int64_t next = 0;
        // Frames count from 0 here, as they stand for time: frame 3 starts at 3 / 24 = 0.125 s,
        // which is sample 6000 at 48 kHz. One frame is 48000 / 24 = 2000 samples.
        for (int frame = 0; frame < 8; ++frame) {
            AudioRequest request;
            request.startTime = frame / 24.0;
            request.duration = 1 / 24.0;
            AudioBuffer buffer;
            ASSERT_EQ(movie->audioFillBuffer(request, buffer), 2000u) << "frame " << frame;
            ASSERT_EQ(buffer.channels, 4);
            ASSERT_EQ(buffer.rate, 48000.0);
            // The return value counts samples per channel while the vector holds all channels
            // interleaved: 2000 times 4.
            ASSERT_EQ(buffer.samples.size(), 8000u);
            for (std::size_t i = 0; i < buffer.samples.size(); ++i) {
                // Index 7, for example, is the second sample (7 / 4 = 1) of channel 3 (7 % 4).
                const std::int64_t sample = next + std::int64_t(i / 4);
                ASSERT_EQ(buffer.samples[i], heard(spec, int(i % 4), sample))
                    << "sample " << sample << " channel " << i % 4;
            }
            next += 2000;
        }
        EXPECT_EQ(next, 16000);
    }
}

TEST(Sound, RequestsAtTheEdgesOfTheSound)
{
    const r3dclip::ClipSpec spec = soundSpec();
    const Descriptor d({{"Audio", "on"}});
    const auto movie = d.opened(clipIn("sound-edges", spec));
    // The two edges differ: time before 0 is filled with silence, time past the end shortens the
    // result. The clip has 16000 samples, so a start at 7.5 / 24 s, sample 15000, leaves 1000. A
    // start at -0.5 / 24 s, sample -1000, gives 1000 silent samples and then 1000 of sound. A span
    // wholly before 0 still gives its full 2000, all silent.
    const struct
    {
        const char* what;
        double start, duration;
        std::size_t written;
        std::size_t silent; // leading samples before time 0
    } cases[] = {
        {"running past the end", 7.5 / 24, 1.0 / 24, 1000, 0},
        {"starting at the end", 8.0 / 24, 1.0 / 24, 0, 0},
        {"starting before time 0", -0.5 / 24, 1.0 / 24, 2000, 1000},
        {"ending before time 0", -2.0 / 24, 1.0 / 24, 2000, 2000},
        {"of no length", 0.1, 0.0, 0, 0},
        {"of a length that is not a number", 0.1, std::nan(""), 0, 0},
        {"longer than the clip", 0.0, 3600.0, 16000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AudioRequest request;
        request.startTime = c.start;
        request.duration = c.duration;
        AudioBuffer buffer;
        ASSERT_EQ(movie->audioFillBuffer(request, buffer), c.written);
        ASSERT_EQ(buffer.samples.size(), 4 * c.written);
        // Negative for a start before 0: with first at -1000, n = 1000 is the first sample
        // compared with sound, and it is sample 0 of the clip. Rounding absorbs the small error of
        // times such as 1 / 24 s.
        const std::int64_t first = std::llround(c.start * 48000);
        for (std::size_t n = 0; n < c.written; ++n) {
            const float expected = n < c.silent ? 0.0f : heard(spec, 1, first + std::int64_t(n));
            ASSERT_EQ(buffer.samples[4 * n + 1], expected) << "sample " << n;
        }
    }
}

// Damages the bytes of a part's sound block, found through the part's audio
// index (whose offset is the header's u64 at 208), so that its CRC fails.
void damageSoundBlock(const std::string& part, std::uint64_t block)
{
    // Opening for both reading and writing keeps the file's contents; writing alone would truncate
    // it.
    std::fstream file(part, std::ios::in | std::ios::out | std::ios::binary);
    std::uint64_t index = 0, offset = 0;
    file.seekg(208);
    file.read(reinterpret_cast<char*>(&index), 8);
    // Index entries are 16 bytes long and begin with the block's offset in the part file, so block
    // 1 is looked up 16 bytes into the index.
    file.seekg(std::streamoff(index + 16 * block));
    file.read(reinterpret_cast<char*>(&offset), 8);
    file.seekp(std::streamoff(offset + 100));
    file.put('Z');
    // A failed open, seek or read leaves the stream in a failed state, so this one check covers
    // the steps above. The assertion leaves only this function; the calling test goes on.
    ASSERT_TRUE(file.good()) << part;
}

// One block per frame: a damaged block loses its own 2000 samples, however
// the host's spans fall around it, and the good sound after it plays.
TEST(Sound, ADamagedBlockSilencesOnlyItsOwnSamples)
{
    const r3dclip::ClipSpec spec = soundSpec();
    const struct
    {
        std::uint32_t part;
        std::uint64_t block;
        // Worked out from the place of the block in the clip: part 2 block 1 is the fourth frame,
        // 3 * 2000 = 6000, and part 4 block 1 the eighth, 7 * 2000 = 14000.
        std::int64_t lostFrom; // clip samples [lostFrom, lostFrom + 2000)
    } cases[] = {{1, 0, 0}, {2, 1, 6000}, {4, 1, 14000}};
    for (const auto& c : cases) {
        SCOPED_TRACE("part " + std::to_string(c.part) + " block " + std::to_string(c.block));
        // Written afresh for each case, which undoes the damage done for the one before.
        const std::string first = clipIn("sound-damaged", spec);
        damageSoundBlock(partOf(first, c.part), c.block);
        StdoutCapture out;
        const Descriptor d({{"Audio", "on"}});
        const auto movie = d.opened(first);
        // The whole sound in one span, then in spans of 0.15 s.
        for (const double span : {8.0 / 24, 0.15}) {
            std::vector<float> heardSamples;
            // Spans of 0.15 s are 7200 samples, so the fills start at 0, 7200 and 14400 and the
            // last is cut to 1600. The boundary at 7200 falls inside the lost block 6000 to 7999,
            // so two fills meet the same damage. The small margin keeps a rounding error in the
            // sum from adding a fill at the very end.
            for (double start = 0; start < 8.0 / 24 - 1e-9; start += span) {
                AudioRequest request;
                request.startTime = start;
                request.duration = span;
                AudioBuffer buffer;
                movie->audioFillBuffer(request, buffer);
                heardSamples.insert(heardSamples.end(), buffer.samples.begin(),
                                    buffer.samples.end());
            }
            ASSERT_EQ(heardSamples.size(), 4u * 16000) << "spans of " << span;
            for (std::int64_t n = 0; n < 16000; ++n) {
                const bool lost = n >= c.lostFrom && n < c.lostFrom + 2000;
                ASSERT_EQ(heardSamples[4 * n + 2], lost ? 0.0f : heard(spec, 2, n))
                    << "sample " << n << ", spans of " << span;
            }
        }
        // One line in all, although the damaged block is met again by the second round of fills:
        // the reader reports it once.
        EXPECT_EQ(out.lines(),
                  std::vector<std::string>({"DozudI3Z: " + first + " sound unreadable at sample " +
                                            std::to_string(c.lostFrom) + ", error code: 6"}));
    }
}

// The rate is RED's "samplerate" item, which a damaged or crafted clip may
// get wrong: a rate no sound is recorded at gives 48 kHz, the rate of the
// sound the SDK decodes, so that time and the ten-second bound of a fill
// keep their meaning.
TEST(Sound, ARateItemNoSoundIsRecordedAtGives48kHz)
{
    const struct
    {
        const char* item;
        double rate;
    } cases[] = {{"48000", 48000}, {"96000", 96000}, {"1000000000", 48000}, {"-48000", 48000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        r3dclip::ClipSpec spec = soundSpec();
        // Sets the rate item alone; the sound itself is written from the same spec in each case.
        spec.meta = {{"samplerate", c.item}};
        const Descriptor d({{"Audio", "on"}});
        const auto movie = d.opened(clipIn("sound-rate", spec));
        EXPECT_EQ(movie->movieInfo().audioSampleRate, c.rate);
        AudioRequest request;
        request.duration = 0.01;
        AudioBuffer buffer;
        // A hundredth of a second is 480 samples at 48 kHz and 960 at 96 kHz, so the count shows
        // which rate the reader turns time into samples with.
        EXPECT_EQ(movie->audioFillBuffer(request, buffer), std::size_t(c.rate / 100));
        EXPECT_EQ(buffer.rate, c.rate);
    }
}

TEST(Sound, AudioConfigureIsRecordedAndAnotherRateSaidOnce)
{
    StdoutCapture out;
    const std::string path = clipIn("sound-configure", soundSpec());
    const Descriptor d({{"Audio", "on"}});
    const auto movie = d.opened(path);
    ZanMovie::Movie::AudioConfiguration asked;
    asked.rate = 44100;
    asked.channels = 2;
    movie->audioConfigure(asked);
    // Asked a second time with the same values, which must not print the line again.
    movie->audioConfigure(asked);
    EXPECT_EQ(movie->audioConfiguration().rate, 44100);
    EXPECT_EQ(movie->audioConfiguration().channels, 2);
    EXPECT_EQ(out.lines(), std::vector<std::string>({"DozudI3Z: " + path +
                                                     " plays its sound at 48000 Hz, not the "
                                                     "44100 asked for"}));
    // Nothing is converted: the clip's rate and channels come back.
    AudioRequest request;
    request.duration = 0.01;
    AudioBuffer buffer;
    // 0.01 s gives 480 samples, where the 44100 asked for would have given 441.
    EXPECT_EQ(movie->audioFillBuffer(request, buffer), 480u);
    EXPECT_EQ(buffer.rate, 48000.0);
    EXPECT_EQ(buffer.channels, 4);
}

TEST(Sound, TheStartUpOptionTurnsItOn)
{
    ::setenv("DOZUDI3Z_ARGS", "--audio on", 1);
    // The options must be in the environment before init and are removed right after it, so that
    // later tests in this process do not start with sound on.
    ZanMovie::DozudI3ZIO io;
    io.setPluginPath(ROZ_PLUGIN_MODULE);
    io.init();
    ::unsetenv("DOZUDI3Z_ARGS");
    EXPECT_EQ(io.getStringAttribute("Audio"), "on");
    // The caller owns the reader. Declared after io, it is destroyed before it.
    std::unique_ptr<DozudI3Z> movie(static_cast<DozudI3Z*>(io.movieReader()));
    ASSERT_TRUE(movie);
    movie->open(clipIn("sound-startup", soundSpec()), MovieInfo(), ReadRequest());
    EXPECT_TRUE(movie->movieInfo().audio);
    // Switching off works on a clip that is already open: the next fill writes nothing, though the
    // clip was opened with sound.
    movie->setStringAttribute("Audio", "off");
    AudioRequest request;
    request.duration = 0.01;
    AudioBuffer buffer;
    EXPECT_EQ(movie->audioFillBuffer(request, buffer), 0u);
    // A value that is not one of the known names must not turn the sound on.
    movie->setStringAttribute("Audio", "yes");
    EXPECT_EQ(movie->getStringAttribute("Audio"), "off");
}

// The sound's calls are serialised, not the picture's: two threads filling
// and one decoding on one reader all get what they would alone.
TEST(Sound, FillsFromSeveralThreadsBesideThePictures)
{
    const r3dclip::ClipSpec spec = soundSpec();
    const Descriptor d({{"Audio", "on"}});
    const auto movie = d.opened(clipIn("sound-threads", spec));
    FrameBuffers expected;
    decode(*movie, 3, expected);
    // A copy of the picture decoded before any thread starts, as the measure for the decodes made
    // beside the fills.
    std::vector<std::uint8_t> picture(expected.front().pixels(),
                                      expected.front().pixels() + expected.front().pixelBytes());
    // Each thread counts its mismatches in an element of its own, so no lock is needed; the counts
    // are read only after the joins.
    std::vector<int> wrong(3, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // The thread number is captured by value because the loop variable changes and ends while
        // the thread runs. The rest is captured by reference and outlives the threads, which are
        // joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // The two threads ask for neighbouring frames in the same round, and 20 rounds
                // take each of them past the end of the clip and back to its start.
                const int frame = (round + t) % 8;
                AudioRequest request;
                request.startTime = frame / 24.0;
                request.duration = 1 / 24.0;
                AudioBuffer buffer;
                movie->audioFillBuffer(request, buffer);
                // The size is tested first, so a short buffer is counted without being indexed.
                // Element 7999 is the last sample of channel 3, as 4 * 1999 + 3; for frame 2 that
                // is clip sample 5999.
                wrong[t] += buffer.samples.size() != 8000 ||
                            buffer.samples[7999] != heard(spec, 3, frame * 2000 + 1999);
            }
        });
    }
    threads.emplace_back([&] {
        for (int round = 0; round < 10; ++round) {
            FrameBuffers fbs;
            decode(*movie, 3, fbs);
            wrong[2] += std::memcmp(fbs.front().pixels(), picture.data(), picture.size()) != 0;
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(3, 0));
}

#if ROZ_R3DSDK_VERSION_MAJOR > 9 || (ROZ_R3DSDK_VERSION_MAJOR == 9 && ROZ_R3DSDK_VERSION_MINOR >= 1)

TEST(Sound, FloatSoundIsReadAsFloat)
{
    r3dclip::ClipSpec spec = partedSpec();
    spec.partFrames = 0;
    spec.r3dNe = true;
    spec.audioChannels = 2;
    spec.floatAudio = true;
    spec.audioClicks = {1}; // twice full scale
    const fs::path dir = scratch() / "float";
    fs::create_directories(dir);
    const std::string path = (dir / "DSC_0003.R3D").string();
    r3dclip::writeClip(path, spec);
    const Descriptor d({{"Audio", "on"}});
    const auto movie = d.opened(path);
    AudioRequest request;
    // Starts at sample 2000, the frame that holds the click.
    request.startTime = 1 / 24.0;
    request.duration = 1 / 24.0;
    AudioBuffer buffer;
    ASSERT_EQ(movie->audioFillBuffer(request, buffer), 2000u);
    float peak = 0;
    for (std::size_t n = 0; n < 2000; ++n) {
        ASSERT_EQ(buffer.samples[2 * n], heard(spec, 0, 2000 + std::int64_t(n))) << n;
        peak = std::max(peak, std::fabs(buffer.samples[2 * n]));
    }
    // Sound taken through 24-bit codes would stop just below 1, so a peak of exactly 2 shows that
    // the float samples arrive unclipped.
    EXPECT_EQ(peak, 2.0f);
}

#endif

} // namespace
