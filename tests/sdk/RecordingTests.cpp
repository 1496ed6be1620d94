// A clip as the camera records it, through the SDK's API: the parts of a
// clip loaded as one from any of them, its files, and what kind of file a
// path is. In both API shapes.
#include "SdkTestSupport.h"

#include <gtest/gtest.h>

#include <r3dformat/Clip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace R3DSDK;
using namespace sdktest;
namespace fs = std::filesystem;

namespace {

// 10 frames in parts of 4: the boundaries fall after frames 3 and 7.
r3dclip::ClipSpec partedSpec()
{
    // The ten frames give three files of 4, 4 and 2 frames. Tests that want a single file set
    // partFrames to 0 on their copy.
    r3dclip::ClipSpec spec;
    spec.width = 64;
    spec.height = 34;
    spec.frames = 10;
    spec.partFrames = 4;
    spec.lossless = true;
    return spec;
}

// A folder of its own per clip, in the test process's scratch folder.
std::string clipFolder(const std::string& name)
{
    // The folder is emptied first because parts left from an earlier call would otherwise lie
    // beside the new ones, and a part a test expects to be missing could be found. A second call
    // with the same name therefore deletes the first clip.
    const std::string folder = scratchFile(name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Returns the path of part 1, from which part() derives the paths of the others.
std::string writeParted(const std::string& name)
{
    const std::string first = clipFolder(name) + "/A002_C004_0101AA_001.R3D";
    r3dclip::writeClip(first, partedSpec());
    return first;
}

// Part numbers count from 1, while the index FileList takes counts from 0, hence the p - 1 in the
// tests.
std::string part(const std::string& first, std::uint32_t number)
{
    return r3dformat::partPathOf(first, number);
}

// The same frames are written once as one file and once in parts, so the single file serves as the
// reference for pictures and metadata whichever part the other clip was opened from.
TEST(ClipInParts, LoadsAsOneClipFromAnyPartAndDecodesAsTheClipInOneFile)
{
    startSdk();
    r3dclip::ClipSpec whole = partedSpec();
    whole.partFrames = 0;
    const std::string single = clipFolder("whole") + "/whole.r3d";
    r3dclip::writeClip(single, whole);
    const std::string first = writeParted("parted");
    Clip reference(single.c_str());
    ASSERT_EQ(reference.Status(), LSClipLoaded);
    EXPECT_EQ(reference.FileListCount(), 1u);

    for (std::uint32_t named = 1; named <= 3; ++named) {
        SCOPED_TRACE("loaded from part " + std::to_string(named));
        Clip clip(part(first, named).c_str());
        ASSERT_EQ(clip.Status(), LSClipLoaded);
        EXPECT_EQ(clip.VideoFrameCount(), 10u);
        ASSERT_EQ(clip.FileListCount(), 3u);
        // The list must come in part order and start with part 1, even when the clip was opened
        // from part 2 or 3.
        for (std::uint32_t p = 1; p <= 3; ++p) {
            std::string path;
            EXPECT_EQ(clip.FileList(p - 1, path), FileType_Clip);
            EXPECT_EQ(path, part(first, p));
        }
        // Index 3 is one past the last file. The string starts out filled so that the check can
        // tell a cleared string from an untouched one.
        std::string none = "kept?";
        EXPECT_EQ(int(clip.FileList(3, none)), 0);
        EXPECT_EQ(none, "");
        // Each side of both boundaries, pictures and the items of the frame.
        for (std::size_t frame : {0, 3, 4, 7, 8, 9}) {
            // Both decodes share one request, and only the metadata pointer changes between them,
            // so the two clips are asked for exactly the same frame.
            Metadata items, expectedItems;
            DecodeRequest request;
            request.frame = frame;
            request.frameMetadata = &items;
            const Decoded decoded = decode(clip, request);
            request.frameMetadata = &expectedItems;
            const Decoded expected = decode(reference, request);
            ASSERT_EQ(decoded.status, DSDecodeOK) << "frame " << frame;
            EXPECT_EQ(decoded.packed(), expected.packed()) << "frame " << frame;
            // This has to stop the test on a mismatch, since the loop below uses one clip's count
            // to index the items of both.
            ASSERT_EQ(items.MetadataCount(), expectedItems.MetadataCount());
            for (std::size_t i = 0; i < items.MetadataCount(); ++i) {
                EXPECT_EQ(items.MetadataItemAsString(i), expectedItems.MetadataItemAsString(i))
                    << items.MetadataItemKey(i) << " of frame " << frame;
            }
        }
        // Frames count from 0, so 10 is the first number out of range.
        DecodeRequest past;
        past.frame = 10;
        EXPECT_EQ(decode(clip, past).status, DSRequestOutOfRange);
    }
}

TEST(ClipInParts, AMissingOrForeignPartIsRefusedWithRedsStatus)
{
    startSdk();
    const std::string first = writeParted("missing");
    // With the middle part gone, opening must fail from either side of the gap, even though the
    // file named in each call exists.
    fs::remove(part(first, 2));
    EXPECT_EQ(Clip(first.c_str()).Status(), LSFailedToOpenFile);
    EXPECT_EQ(Clip(part(first, 3).c_str()).Status(), LSFailedToOpenFile);

    const std::string mixed = writeParted("mixed");
    // Part 3 of another clip, written from the same settings under the same file name, takes the
    // place of this clip's own. The file opens, so the expected status differs from that of a
    // missing part. Without overwrite_existing the copy would throw, as the target is already
    // there.
    fs::copy_file(part(writeParted("other"), 3), part(mixed, 3),
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(Clip(mixed.c_str()).Status(), LSNotAnR3DFile);
}

TEST(Markers, ReadBackInTheOrderOfTheirFirstFramesFromEveryPart)
{
    startSdk();
    r3dclip::ClipSpec spec = partedSpec();
    // The markers are given out of order, with first frames 8, 2, 0 and 7, and must come back as
    // 0, 2, 7 and 8. The ranges 2 to 5 and 7 to 9 each cross a part boundary.
    spec.markers = {{true, 8, 8}, {false, 2, 5}, {true, 0, 0}, {false, 7, 9}};
    const std::string first = clipFolder("markers") + "/A002_C005_0101AA_001.R3D";
    r3dclip::writeClip(first, spec);
    Clip clip(part(first, 3).c_str());
    ASSERT_EQ(clip.Status(), LSClipLoaded);
    const struct
    {
        MarkerType type;
        std::size_t start, end;
    } expected[] = {{MarkerStillFrame, 0, 0},
                    {MarkerSubClip, 2, 5},
                    {MarkerSubClip, 7, 9},
                    {MarkerStillFrame, 8, 8}};
    ASSERT_EQ(clip.MarkerCount(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        Marker marker{};
        ASSERT_TRUE(clip.GetMarker(i, marker));
        EXPECT_EQ(marker.Type, expected[i].type) << i;
        EXPECT_EQ(marker.StartFrameNumber, expected[i].start) << i;
        EXPECT_EQ(marker.EndFrameNumber, expected[i].end) << i;
    }
    // Index 4 is one past the last marker. The values of 99 show that a refused call leaves the
    // caller's marker as it was.
    Marker none{MarkerSubClip, 99, 99};
    EXPECT_FALSE(clip.GetMarker(4, none));
    EXPECT_EQ(none.StartFrameNumber, 99u);
    EXPECT_EQ(Clip(writeParted("no-markers").c_str()).MarkerCount(), 0u);
}

// ---------------------------------------------------------------------------
// Sound

constexpr std::size_t kAlignment = 512;

// Memory aligned as the sound calls want it, optionally offset from it.
struct SoundBuffer
{
    // aligned_alloc wants a size that is a multiple of the alignment, so size must be a multiple
    // of 512. The extra 512 bytes keep data(offset) plus size bytes inside the allocation for
    // offsets up to 512; the size member doesn't count them.
    explicit SoundBuffer(std::size_t size)
        : memory(static_cast<std::uint8_t*>(std::aligned_alloc(kAlignment, size + kAlignment)),
                 &std::free),
          size(size)
    {}
    // The offset is in bytes. One that is not a multiple of 512 gives a misaligned pointer that
    // still points into owned memory, which the refusal tests need.
    std::uint8_t* data(std::size_t offset = 0) const { return memory.get() + offset; }
    // Memory from aligned_alloc must go back through free, so the default deleter would be wrong
    // here.
    std::unique_ptr<std::uint8_t, decltype(&std::free)> memory;
    std::size_t size;
};

// Builds the word from its bytes, so the result doesn't depend on the machine's byte order: 12 34
// 56 00 in hex becomes 0x12345600, whose top 24 bits are the code 0x123456.
std::uint32_t bigEndianWord(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The 24-bit code of a value, as docs/clip-format.md states it.
std::int32_t code24(double value)
{
    // 1.0 becomes 8388607 and 0.5 becomes 4194304, since round takes the tie 4194303.5 away from
    // zero. 2.0 is clamped to 8388607, and -2.0 to -8388608, one step further down than -1.0
    // reaches.
    return std::int32_t(std::clamp(std::round(value * 8388607.0), -8388608.0, 8388607.0));
}

// Each word of a decode of samples [first, first + count) holds the clip's
// recorded sample of its channel, 24 bits at the top of the word (float
// sound scaled by gain).
::testing::AssertionResult holdsTheRecordedSound(const r3dclip::ClipSpec& spec,
                                                 const std::uint8_t* words, std::uint64_t first,
                                                 std::size_t count, double gain = 1.0)
{
    const int channels = spec.audioChannels;
    for (std::size_t n = 0; n < count; ++n) {
        for (int c = 0; c < channels; ++c) {
            // Channels are interleaved in words of 4 bytes: with four channels, sample 1 of
            // channel 2 is word 6, at byte 24. The index counts from the start of the buffer,
            // while the signal below is asked for by its place in the clip, first + n.
            const std::uint32_t word = bigEndianWord(words + 4 * (n * channels + c));
            double value = r3dclip::audioSignal(spec, c, std::int64_t(first + n));
            if (spec.floatAudio) {
                value = double(float(value)); // as recorded, then scaled
            }
            const std::int32_t expected = code24(gain * value);
            // The code is made unsigned before the shift, so -1 becomes 0xFFFFFF00. Comparing the
            // whole word also requires its lowest byte to be zero.
            if (word != std::uint32_t(expected) << 8) {
                return ::testing::AssertionFailure()
                       << "sample " << first + n << " of channel " << c << " is " << std::hex
                       << word << ", not " << (std::uint32_t(expected) << 8);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

r3dclip::ClipSpec soundSpec()
{
    r3dclip::ClipSpec spec = partedSpec();
    spec.audioChannels = 4;
    spec.audioClicks = {5};
    return spec;
}

TEST(Sound, PlaysTheRecordedSamplesAcrossThePartsWithoutAGapOrARepeat)
{
    startSdk();
    const r3dclip::ClipSpec spec = soundSpec();
    const std::string first = clipFolder("sound") + "/A002_C006_0101AA_001.R3D";
    r3dclip::writeClip(first, spec);
    Clip clip(part(first, 2).c_str());
    ASSERT_EQ(clip.Status(), LSClipLoaded);
    EXPECT_EQ(clip.AudioChannelCount(), 4u);
    EXPECT_EQ(clip.AudioSampleCount(), 20000u); // 10 frames of 2000 at 24 fps
    EXPECT_EQ(clip.MetadataItemAsInt("samplerate"), 48000u);
    EXPECT_EQ(clip.MetadataItemAsInt("sample_size"), 24u);
    EXPECT_EQ(clip.MetadataItemAsInt("channel_mask"), 15u);
    EXPECT_EQ(clip.MetadataItemAsInt("audio_format"), 0u);

    // In chunks that straddle both part boundaries (samples 8000, 16000).
    const std::size_t chunk = 1504; // 16 bytes a sample: 47 x 512 bytes
    // 24064 bytes hold one chunk. The sixth chunk covers samples 7520 to 9023 and the eleventh
    // 15040 to 16543, so each of them spans a boundary between files.
    SoundBuffer buffer(chunk * 16);
    std::uint64_t next = 0;
    while (next < clip.AudioSampleCount()) {
        // The count goes in as the samples wanted and comes back as the samples given, so it is
        // set anew each round.
        std::size_t count = chunk;
        ASSERT_EQ(clip.DecodeAudio(next, &count, buffer.data(), buffer.size), DSDecodeOK);
        // After thirteen full chunks, 19552 samples, the last request gets only 448. This check
        // also keeps the loop moving, since a count of 0 would otherwise repeat it forever.
        ASSERT_EQ(count, std::min<std::uint64_t>(chunk, 20000 - next)) << "from " << next;
        ASSERT_TRUE(holdsTheRecordedSound(spec, buffer.data(), next, count));
        next += count;
    }
    EXPECT_EQ(next, 20000u);

    // Block by block: one a frame, its sound.
    std::size_t largest = 0;
    ASSERT_EQ(clip.AudioBlockCountAndSize(&largest), 10u);
    EXPECT_EQ(largest, 32256u); // 2000 x 4 x 4 bytes, rounded up to 512
    SoundBuffer block(largest);
    for (std::size_t b = 0; b < 10; ++b) {
        // The size goes in as the room in the buffer and comes back as the bytes of sound, 32000,
        // without the rounding. It must be reset before each call, or the next block would be
        // offered too little room.
        std::size_t size = largest;
        ASSERT_EQ(clip.DecodeAudioBlock(b, block.data(), &size), DSDecodeOK);
        EXPECT_EQ(size, 32000u);
        // Block b starts at sample 2000 * b of the clip, so blocks 4 and 8 are the first of the
        // second and third files.
        EXPECT_TRUE(holdsTheRecordedSound(spec, block.data(), 2000 * b, 2000)) << "block " << b;
    }
}

TEST(Sound, RefusesWhatRedsSdkRefuses)
{
    startSdk();
    const r3dclip::ClipSpec spec = soundSpec();
    const std::string first = clipFolder("sound-refusals") + "/A002_C007_0101AA_001.R3D";
    r3dclip::writeClip(first, spec);
    Clip clip(first.c_str());
    ASSERT_EQ(clip.Status(), LSClipLoaded);
    SoundBuffer buffer(64 * 1024);
    const struct
    {
        const char* what;
        unsigned long long start;
        std::size_t samples;
        std::size_t offset, size;
        DecodeStatus status;
        // The sample count expected back through the in-out argument; a refused request must set
        // it to 0. At 16 bytes a sample, 512 bytes hold 32 samples, so a request for 33 is one too
        // many.
        std::size_t written;
    } cases[] = {
        {"a request past the end gives the samples there are", 19000, 3000, 0, 64 * 1024,
         DSDecodeOK, 1000},
        {"the last sample", 19999, 1, 0, 512, DSDecodeOK, 1},
        {"nothing asked for", 100, 0, 0, 512, DSDecodeOK, 0},
        {"a start at the end", 20000, 1, 0, 512, DSRequestOutOfRange, 0},
        {"a start far past the end", 1ull << 40, 1, 0, 512, DSRequestOutOfRange, 0},
        {"a buffer 16 bytes off 512", 0, 10, 16, 1024, DSOutputBufferInvalid, 0},
        {"a size not a multiple of 512", 0, 10, 0, 1000, DSOutputBufferInvalid, 0},
        {"a size of 0", 0, 0, 0, 0, DSOutputBufferInvalid, 0},
        {"more samples than the buffer holds", 0, 33, 0, 512, DSOutputBufferInvalid, 0},
    };
    for (const auto& c : cases) {
        std::size_t samples = c.samples;
        EXPECT_EQ(clip.DecodeAudio(c.start, &samples, buffer.data(c.offset), c.size), c.status)
            << c.what;
        EXPECT_EQ(samples, c.written) << c.what;
    }
    // The buffer still holds the sample from the row that reads 19999, because the rows after it
    // deliver none. A row added below that one that delivers samples would break this check.
    EXPECT_TRUE(holdsTheRecordedSound(spec, buffer.data(), 19999, 1));
    EXPECT_EQ(clip.DecodeAudio(0, nullptr, buffer.data(), 512), DSInvalidParameter);
    std::size_t samples = 1;
    EXPECT_EQ(clip.DecodeAudio(0, &samples, nullptr, 512), DSOutputBufferInvalid);

    std::size_t size = 32256;
    EXPECT_EQ(clip.DecodeAudioBlock(10, buffer.data(), &size), DSRequestOutOfRange);
    // 31744 bytes is 62 x 512, less than the 32000 bytes of sound in the block.
    size = 31744; // one 512 short of the block
    EXPECT_EQ(clip.DecodeAudioBlock(0, buffer.data(), &size), DSOutputBufferInvalid);
    size = 32256;
    EXPECT_EQ(clip.DecodeAudioBlock(0, buffer.data(8), &size), DSOutputBufferInvalid);
    EXPECT_EQ(clip.DecodeAudioBlock(0, buffer.data(), nullptr), DSInvalidParameter);

    // A clip without sound has none to give.
    Clip silent(writeParted("silent").c_str());
    // Starts at 7 so that the check below shows the call writes a 0 even when there are no blocks.
    std::size_t largest = 7;
    EXPECT_EQ(silent.AudioChannelCount(), 0u);
    EXPECT_EQ(silent.AudioSampleCount(), 0u);
    EXPECT_EQ(silent.AudioBlockCountAndSize(&largest), 0u);
    EXPECT_EQ(largest, 0u);
    // With no samples in the clip, even a start of 0 is past the end.
    samples = 1;
    EXPECT_EQ(silent.DecodeAudio(0, &samples, buffer.data(), 512), DSRequestOutOfRange);
    EXPECT_FALSE(silent.MetadataExists("samplerate"));
    // A Clip made without a path has nothing open, which gets a status of its own rather than the
    // out-of-range one of the silent clip.
    Clip none;
    EXPECT_EQ(none.DecodeAudio(0, &samples, buffer.data(), 512), DSNoClipOpen);
}

TEST(Sound, ABlockWhoseBytesAreDamagedFailsAlone)
{
    startSdk();
    const r3dclip::ClipSpec spec = soundSpec();
    const std::string first = clipFolder("sound-damage") + "/A002_C008_0101AA_001.R3D";
    r3dclip::writeClip(first, spec);
    // The second file's second block (the clip's sixth), through its audio index
    // entry: the index offset is the header's u64 at 208.
    const std::string second = part(first, 2);
    // Opening for both reading and writing keeps the existing bytes; opening for output alone
    // would empty the file.
    std::fstream file(second, std::ios::in | std::ios::out | std::ios::binary);
    std::uint64_t index = 0, block = 0;
    file.seekg(208);
    file.read(reinterpret_cast<char*>(&index), 8);
    // Index entries take 16 bytes and begin with the offset of their block, so the second entry
    // starts at index + 16.
    file.seekg(std::streamoff(index + 16));
    file.read(reinterpret_cast<char*>(&block), 8);
    // Replaces one byte within the block's 32000 bytes of sound and leaves the index as it was, so
    // the block is still found but its contents have changed.
    file.seekp(std::streamoff(block + 100));
    file.put('Z');
    // The file must be closed before the clip is opened, or the changed byte could still be
    // waiting in the stream's buffer.
    file.close();

    Clip clip(first.c_str());
    ASSERT_EQ(clip.Status(), LSClipLoaded);
    SoundBuffer buffer(32256);
    std::size_t size = buffer.size;
    EXPECT_EQ(clip.DecodeAudioBlock(5, buffer.data(), &size), DSDecodeFailed);
    size = buffer.size;
    EXPECT_EQ(clip.DecodeAudioBlock(4, buffer.data(), &size), DSDecodeOK);
    std::size_t samples = 100;
    // Block 5 holds samples 10000 to 11999, so this request falls inside it. The next one takes
    // 9900 to 9999 and ends just before it, which shows that the failure doesn't spread to the
    // neighbouring block.
    EXPECT_EQ(clip.DecodeAudio(10050, &samples, buffer.data(), buffer.size), DSDecodeFailed);
    samples = 100;
    EXPECT_EQ(clip.DecodeAudio(9900, &samples, buffer.data(), buffer.size), DSDecodeOK);
}

#if !ROZ_STANDIN_SDK_API_84

TEST(Sound, FloatSoundAsRecordedOrScaledInto24Bits)
{
    startSdk();
    r3dclip::ClipSpec spec = partedSpec();
    spec.partFrames = 0;
    spec.frames = 3;
    spec.r3dNe = true;
    spec.audioChannels = 2;
    spec.floatAudio = true;
    spec.audioClicks = {1}; // at twice full scale
    const std::string path = clipFolder("float") + "/DSC_0002.R3D";
    r3dclip::writeClip(path, spec);
    Clip clip(path.c_str());
    ASSERT_EQ(clip.Status(), LSClipLoaded);
    EXPECT_EQ(clip.MetadataItemAsInt("audio_format"), 1u);
    EXPECT_EQ(clip.MetadataItemAsInt("sample_size"), 32u);
    // A peak of 2.0 goes with a gain of 0.5, which brings the loudest sample back to full scale.
    EXPECT_EQ(clip.GetFloatAudioPeakAmplitude(0), 2.0f);
    EXPECT_EQ(clip.GetFloatAudioDefaultConversionGain(1), 0.5f);
    // Channels count from 0, so 2 is one past the last. It answers with a peak of 0 and a gain of
    // 1, which changes nothing.
    EXPECT_EQ(clip.GetFloatAudioPeakAmplitude(2), 0.0f); // no such channel
    EXPECT_EQ(clip.GetFloatAudioDefaultConversionGain(2), 1.0f);

    // Two channels of 4 bytes make 8 bytes a sample. The 6000 samples need 48000 bytes, which is
    // not a multiple of 512, so the buffer has room for 6144.
    SoundBuffer buffer(6144 * 8); // 96 x 512 bytes
    std::size_t samples = 6000;
    ASSERT_EQ(clip.DecodeFloatAudio(0, &samples, buffer.data(), buffer.size), DSDecodeOK);
    ASSERT_EQ(samples, 6000u);
    for (std::size_t n = 0; n < samples; ++n) {
        for (int c = 0; c < 2; ++c) {
            const std::uint32_t word = bigEndianWord(buffer.data(8 * n + 4 * std::size_t(c)));
            const float expected = float(r3dclip::audioSignal(spec, c, std::int64_t(n)));
            // Float sound is compared by its bit pattern, with no tolerance, since it must come
            // back exactly as recorded.
            std::uint32_t bits;
            std::memcpy(&bits, &expected, 4);
            ASSERT_EQ(word, bits) << "sample " << n << " of channel " << c;
        }
    }
    std::size_t size = buffer.size;
    ASSERT_EQ(clip.DecodeFloatAudioBlock(2, buffer.data(), &size), DSDecodeOK);
    EXPECT_EQ(size, 16000u);
    // The 24-bit calls scale each channel by its gain.
    samples = 6000;
    ASSERT_EQ(clip.DecodeAudio(0, &samples, buffer.data(), buffer.size), DSDecodeOK);
    // At a gain of 0.5 a sample of 2.0 becomes 1.0, code 8388607, so the peak fits without being
    // clipped.
    EXPECT_TRUE(holdsTheRecordedSound(spec, buffer.data(), 0, samples, 0.5));

    // Integer sound has no float calls.
    const std::string integerPath = clipFolder("integer-sound") + "/A002_C009_0101AA_001.R3D";
    r3dclip::writeClip(integerPath, soundSpec());
    Clip integerClip(integerPath.c_str());
    samples = 10;
    EXPECT_EQ(integerClip.DecodeFloatAudio(0, &samples, buffer.data(), buffer.size),
              DSUnsupportedClipFormat);
    size = buffer.size;
    EXPECT_EQ(integerClip.DecodeFloatAudioBlock(0, buffer.data(), &size), DSUnsupportedClipFormat);
    EXPECT_EQ(integerClip.GetFloatAudioPeakAmplitude(0), 0.0f);
}

// What IdentifyFile answers for each kind of file; R3D NE files load as
// clips of their own in this shape.
TEST(IdentifyFile, AnswersTheKindOfCameraFile)
{
    startSdk();
    const std::string folder = clipFolder("identify");
    r3dclip::ClipSpec spec = partedSpec();
    spec.partFrames = 0;
    r3dclip::writeClip(folder + "/red.r3d", spec);
    // Written from the same settings as red.r3d with only the path changed, yet it must be
    // identified as a different kind.
    r3dclip::writeClip(folder + "/nikon.nev", spec);
    // Set only after the first two files are written. The file that follows also ends in R3D, so
    // the ending alone can't tell it from a RED clip.
    spec.r3dNe = true;
    r3dclip::writeClip(folder + "/DSC_0001.R3D", spec);
    writeText(folder + "/text.r3d", "not a clip");
    const std::string parted = writeParted("identify-parts");
    const struct
    {
        std::string path;
        FileId id;
    } cases[] = {
        {folder + "/red.r3d", FileId_R3D},
        {part(parted, 2), FileId_R3D},
        {folder + "/nikon.nev", FileId_NEV_NRAW},
        {folder + "/DSC_0001.R3D", FileId_R3D_NE},
        {folder + "/text.r3d", FileId_Unknown},
        {folder + "/missing.r3d", FileId_Unknown},
        {folder, FileId_Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IdentifyFile(c.path.c_str()), c.id) << c.path;
    }
    EXPECT_EQ(IdentifyFile(nullptr), FileId_Unknown);
    Clip nikon((folder + "/DSC_0001.R3D").c_str());
    ASSERT_EQ(nikon.Status(), LSClipLoaded);
    EXPECT_EQ(nikon.MetadataItemAsString("redcode"), "R3D NE");
}

// RED's IdentifyFile crashes unless the SDK is started; this one answers 0.
TEST(IdentifyFile, AnswersUnknownWhileTheSdkIsNotStarted)
{
    // The threadsafe style runs the test program afresh for the child process, which therefore
    // reaches this test without a started SDK. A plain fork would inherit the state left by
    // earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = scratchFile("unstarted.r3d");
    r3dclip::ClipSpec spec = partedSpec();
    spec.partFrames = 0;
    r3dclip::writeClip(path, spec);
    // The answer travels in the exit code, because a failed expectation inside the child would not
    // count in the parent.
    EXPECT_EXIT(std::exit(IdentifyFile(path.c_str()) == FileId_Unknown ? 0 : 1),
                testing::ExitedWithCode(0), "");
}

#else

TEST(IdentifyFile, NikonsR3dNeIsNotReadBefore91)
{
    startSdk();
    r3dclip::ClipSpec spec = partedSpec();
    spec.partFrames = 0;
    spec.r3dNe = true;
    const std::string path = clipFolder("r3d-ne") + "/DSC_0001.R3D";
    r3dclip::writeClip(path, spec);
    // The other API shape loads this kind of file as a clip; here it must be refused when opened.
    EXPECT_EQ(Clip(path.c_str()).Status(), LSNotAnR3DFile);
}

#endif

} // namespace
