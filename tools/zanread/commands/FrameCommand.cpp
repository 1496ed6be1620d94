#include "AtomicFile.h"
#include "Commands.h"
#include "Description.h"
#include "DisplayPicture.h"
#include "FrameDecoder.h"
#include "ImageFile.h"
#include "Interrupt.h"
#include "LookSource.h"
#include "ReaderSettings.h"
#include "UsageError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace zanread {
namespace {

// The frame buffer's pixel memory exactly as the decoder wrote it, row
// padding included.
void writeRaw(const ZanFB::FrameBuffer& frame, const std::string& path)
{
    // Declared before the stream so that, when an exception unwinds, the stream is closed before
    // this object is destroyed.
    AtomicFile file(path);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(
        std::fopen(file.temporaryPath().c_str(), "wb"), std::fclose);
    const auto fail = [&] {
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    };
    if (!out) {
        fail();
    }
    // A buffer without bytes skips fwrite and still gives an empty file.
    if (frame.pixelBytes() > 0 &&
        std::fwrite(frame.pixels(), 1, frame.pixelBytes(), out.get()) != frame.pixelBytes()) {
        fail();
    }
    // The pointer is released so that the deleter does not close it twice. The result matters
    // because buffered bytes may fail to reach the disk only now, for example when it is full.
    if (std::fclose(out.release()) != 0) {
        fail();
    }
    // Reached only once every byte is written and the stream is closed.
    file.commit();
}

// What a frame is decoded to when a curve is asked for and no pixel type.
constexpr const char* kCurvePixelType = "PixelType_16Bit_RGB_Interleaved";

bool asksForACurve(const Settings& settings)
{
    const char* const linear = "ImageGammaLinear";
    bool curve = false;
    for (const auto& [key, value] : settings) {
        if (key == "ImageGammaCurve") {
            curve = value != linear;
        }
    }
    return curve;
}

} // namespace

int runFrame(const Invocation& invocation, const PluginSession& plugin, std::ostream& out)
{
    const std::string& clip = invocation.arguments[0];
    const int frame = parseInteger(invocation.arguments[1], "FRAME");
    Settings defaults = {{kDecodeModeKey, kFullResolution}};
    if (!invocation.imagePath.empty()) {
        defaults =
            imageDefaults(invocation, imageFormatOf(invocation.imagePath), invocation.imagePath);
    } else if (invocation.colour.anyGiven()) {
        throw UsageError("--ocio-config, --colorspace, --display and --view apply to --image");
    } else if (asksForACurve(invocation.settings)) {
        // The default half-float decode is always linear: a curve asked for
        // is decoded on integer samples, as an image of it would be.
        defaults.emplace_back(kPixelTypeKey, kCurvePixelType);
    }
    checkStillColour(invocation.colour);

    catchInterrupts();
    // The raw memory is the decode's as the settings ask: only an image alone
    // is decoded at the size it is written.
    Settings readerSettings = commandSettings(invocation, plugin, defaults);
    std::unique_ptr<ZanMovie::MovieReader> reader = plugin.openReader(clip, readerSettings);
    if (invocation.colour.namesOutput()) {
        reader = readerShowingLook(std::move(reader), invocation, plugin, clip, defaults,
                                   readerSettings);
    }
    Framing framing;
    if (invocation.rawPath.empty() && !invocation.imagePath.empty()) {
        FramedReader opened =
            openFramed(invocation, plugin, clip, std::move(reader), readerSettings,
                       {invocation.outputSize, invocation.desqueeze, false});
        reader = std::move(opened.reader);
        framing = opened.framing;
    } else {
        framing = framingOf(invocation, reader->info());
    }
    FrameDecoder decoder(std::move(reader));
    const ZanMovie::MovieInfo& info = decoder.reader().info();
    if (frame < info.start || frame > info.end) {
        throw UsageError(frameOutsideMessage(std::to_string(frame), false,
                                             FrameRange{info.start, info.end}, clip));
    }
    ImageSettings settings = imageSettings(invocation, info, invocation.imagePath);
    settings.frame = frame;
    if ((invocation.outputSize || invocation.desqueeze) && invocation.imagePath.empty()) {
        throw UsageError("--resize, --fit, --fill, --width and --desqueeze apply to --image");
    }
    // A folder at an output's name is refused before the decode, and
    // before the other output is written.
    for (const std::string* path : {&invocation.rawPath, &invocation.imagePath}) {
        if (!path->empty()) {
            refuseFolderAt(*path);
        }
    }
    const ZanFB::FrameBuffer& decoded = decoder.decode(frame);
    checkInterrupt(); // before any file is begun
    if (!invocation.rawPath.empty()) {
        writeRaw(decoded, invocation.rawPath);
    }
    if (!invocation.imagePath.empty()) {
        writeOutputImage(invocation, decoded, framing, invocation.imagePath, settings);
    }
    checkInterrupt(); // the files written are whole; the report is not given
    report(out, invocation, describeFrame(frame, decoded));
    return 0;
}

} // namespace zanread
