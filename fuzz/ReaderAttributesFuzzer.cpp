// Any sequence of string attribute settings on an opened reader, then a
// request for sound and one for a frame. Input: the first byte picks the
// clip and the frame; the rest is records separated by newlines, each
// "key=value", or a byte below 13 naming one of the six setting keys, the
// six development keys or Look followed by the value. Whatever was set,
// each setting reads back as a value name, the sound comes back as much as
// was asked for at most (the HDRx clip has two channels, opened with
// "Audio" on, and records a look), and the frame request either gives a
// frame shaped as the decode mode says or fails with the reader's decode
// error.
#include "FuzzSupport.h"

#include "DozudI3Z.h"

#include <ZanFB/IOException.h>
#include <r3dclip/ClipSpec.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using ZanMovie::DozudI3Z;
using ZanMovie::DozudI3ZIO;
using ZanMovie::MovieInfo;
using ReadRequest = ZanMovie::Movie::ReadRequest;

namespace {

const int kWidth = 64, kHeight = 34, kFrames = 2;

struct Fixture
{
    Fixture()
    {
        io.setPluginPath(ROZ_PLUGIN_MODULE);
        io.init();
        r3dclip::ClipSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.frames = kFrames;
        clips.push_back(rozfuzz::scratchDir() + "/plain.r3d");
        r3dclip::writeClip(clips.back(), spec);
        spec.hdrx = true;
        spec.audioChannels = 2;
        spec.cdl = {1.05f, 1, 0.92f, 0.01f, 0, -0.01f, 1, 1.1f, 1, 0.9f};
        spec.lookLut = rozfuzz::scratchDir() + "/look.cube";
        std::ofstream(spec.lookLut) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n"
                                       "0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
        clips.push_back(rozfuzz::scratchDir() + "/hdrx.r3d");
        r3dclip::writeClip(clips.back(), spec);
    }
    DozudI3ZIO io;
    std::vector<std::string> clips;
};

const Fixture& fixture()
{
    static const auto* made = new Fixture();
    return *made;
}

// Picture size divisor of each decode mode's value name; any other name
// reads back as the fallback, quarter resolution.
int divisorOf(const std::string& modeName)
{
    static const std::map<std::string, int> divisors = {
        {"DECODE_FULL_RES_PREMIUM", 1},  {"DECODE_HALF_RES_PREMIUM", 2},
        {"DECODE_HALF_RES_GOOD", 2},     {"DECODE_QUARTER_RES_GOOD", 4},
        {"DECODE_EIGHT_RES_GOOD", 8},    {"DECODE_SIXTEENTH_RES_GOOD", 16},
        {"DECODE_ROCKET_CUSTOM_RES", 1},
    };
    const auto found = divisors.find(modeName);
    rozfuzz::check(found != divisors.end(), "decode mode reads back as " + modeName);
    return found->second;
}

struct FrameBuffers
{
    ~FrameBuffers()
    {
        for (ZanFB::FrameBuffer* fb : list) {
            delete fb;
        }
    }
    std::vector<ZanFB::FrameBuffer*> list;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fixture& f = fixture();
    if (size == 0) {
        return 0;
    }
    const std::uint8_t pick = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::unique_ptr<DozudI3Z> reader(static_cast<DozudI3Z*>(f.io.movieReader()));
    rozfuzz::check(reader != nullptr, "the SDK did not start");
    rozfuzz::QuietStdout quiet;
    reader->setStringAttribute(rozfuzz::kAudioKey, "on");
    reader->open(f.clips[pick & 1], MovieInfo(), ReadRequest());

    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string record = text.substr(start, end - start);
        start = end + 1;
        std::string key, value;
        if (!record.empty() && std::uint8_t(record[0]) < 13) {
            const std::uint8_t index = std::uint8_t(record[0]);
            key = index < 6    ? rozfuzz::kSettingKeys[index]
                  : index < 12 ? rozfuzz::kDevelopmentKeys[index - 6]
                               : rozfuzz::kLookKey;
            value = record.substr(1);
        } else {
            const std::size_t equals = record.find('=');
            key = record.substr(0, equals);
            value = equals == std::string::npos ? std::string() : record.substr(equals + 1);
        }
        reader->setStringAttribute(key, value);
        (void)reader->getStringAttribute(key);
    }
    for (const char* key : rozfuzz::kSettingKeys) {
        rozfuzz::check(!reader->getStringAttribute(key).empty(),
                       std::string("no value name for ") + key);
    }
    const std::string look = reader->getStringAttribute(rozfuzz::kLookKey);
    rozfuzz::check(look == "AsShot" || look == "None", "Look reads back as " + look);

    // A span of sound from before the clip to past its end, as long as the
    // records were many.
    ZanMovie::Movie::AudioReadRequest listen;
    listen.startTime = (int(pick >> 1) - 64) / 24.0;
    listen.duration = double(text.size() % 97) / 24.0;
    ZanMovie::Movie::AudioBuffer sound;
    const std::size_t heard = reader->audioFillBuffer(listen, sound);
    rozfuzz::check(heard <= std::size_t(std::max(listen.duration, 0.0) * 48000 + 1),
                   "more sound than was asked for");
    rozfuzz::check(heard == 0 || sound.samples.size() == heard * std::size_t(sound.channels),
                   "sound of another length than said");

    const int divisor = divisorOf(reader->getStringAttribute("VideoDecodeMode"));
    FrameBuffers fbs;
    ReadRequest request;
    request.frame = int(pick >> 1) - 64; // below, inside and past the range
    try {
        reader->imagesAtFrame(request, fbs.list);
    } catch (const ZanFB::IOException& error) {
        rozfuzz::check(error.message().rfind("RED: decode failed at frame ", 0) == 0,
                       "unexpected decode error: " + error.message());
        return 0;
    }
    rozfuzz::check(fbs.list.size() == 1, "a request gave no single frame buffer");
    const ZanFB::FrameBuffer& fb = *fbs.list.front();
    rozfuzz::check(fb.width() == kWidth / divisor && fb.height() == kHeight / divisor,
                   "frame size does not follow the decode mode");
    std::vector<std::string> ids;
    reader->identifiersAtFrame(request, ids);
    rozfuzz::check(ids.size() == 1 && ids.front() == fb.identifier(),
                   "frame identifier differs from identifiersAtFrame");
    return 0;
}
