// The module's one exported function and the table behind it. Nothing
// thrown in here may reach the API library: every entry catches everything
// and answers with a status.
#include "DecoderClip.h"
#include "JobValidation.h"

#include <R3DSDK.h>

#include <new>
#include <optional>

namespace r3dsdk_detail {
namespace {

// A handle is the address of a DecoderClip under another type, made by the reverse cast in
// openClip. Casting back is valid only for a pointer that came from there and has not been through
// closeClip. The const overload keeps the reading entries on the clip's const methods.
DecoderClip* clipOf(R3DDecoderClip* handle)
{
    return reinterpret_cast<DecoderClip*>(handle);
}
const DecoderClip* clipOf(const R3DDecoderClip* handle)
{
    return reinterpret_cast<const DecoderClip*>(handle);
}

int openClip(const char* path, R3DDecoderClip** handle)
{
    // Without a place for the handle nothing is opened. Once there is one, it is set to null
    // before any other step can fail, so every failure leaves null behind.
    if (!handle)
        return R3DSDK::LSUnknownError;
    *handle = nullptr;
    if (!path)
        return R3DSDK::LSPathNotFound;
    try {
        std::unique_ptr<DecoderClip> clip;
        const int status = DecoderClip::open(path, clip);
        // Ownership moves to the caller only on LSClipLoaded. With any other status, or an
        // exception, the unique_ptr frees whatever open had put in it.
        if (status == R3DSDK::LSClipLoaded)
            *handle = reinterpret_cast<R3DDecoderClip*>(clip.release());
        return status;
    } catch (const std::bad_alloc&) {
        return R3DSDK::LSOutOfMemory;
    } catch (...) {
        return R3DSDK::LSUnknownError;
    }
}

// Ownership of the clip came across the boundary with openClip and ends here.
void closeClip(R3DDecoderClip* handle)
{
    // Deletes the clip when the pointer goes out of scope; a null handle deletes nothing. The
    // handle dangles afterwards, so no other call may still be using it.
    std::unique_ptr<DecoderClip> clip(clipOf(handle));
}

void clipInfo(const R3DDecoderClip* handle, R3DDecoderClipInfo* info)
{
    if (handle && info)
        *info = clipOf(handle)->info();
}

int clipItems(const R3DDecoderClip* handle, void* context, R3DDecoderItemSink sink)
{
    if (!handle || !sink)
        return 1;
    try {
        return clipOf(handle)->clipItems(context, sink);
    } catch (...) {
        return 1;
    }
}

int frameItems(const R3DDecoderClip* handle, std::size_t frame, void* context,
               R3DDecoderItemSink sink)
{
    if (!handle || !sink)
        return R3DSDK::DSNoClipOpen;
    try {
        return clipOf(handle)->frameItems(frame, context, sink);
    } catch (const std::bad_alloc&) {
        return R3DSDK::DSOutOfMemory;
    } catch (...) {
        return R3DSDK::DSUnknownError;
    }
}

int decodeFrame(const R3DDecoderClip* handle, std::int64_t track, std::size_t frame,
                const R3DDecoderJob* job)
{
    if (!handle)
        return R3DSDK::DSNoClipOpen;
    if (!job)
        return R3DSDK::DSInvalidParameter;
    try {
        return clipOf(handle)->decodeFrame(track, frame, *job);
    } catch (const std::bad_alloc&) {
        return R3DSDK::DSOutOfMemory;
    } catch (...) {
        return R3DSDK::DSUnknownError;
    }
}

int checkFrame(const R3DDecoderClip* handle, std::size_t frame)
{
    if (!handle)
        return R3DSDK::DSNoClipOpen;
    try {
        return clipOf(handle)->checkFrame(frame);
    } catch (const std::bad_alloc&) {
        return R3DSDK::DSOutOfMemory;
    } catch (...) {
        return R3DSDK::DSUnknownError;
    }
}

void clipAudio(const R3DDecoderClip* handle, R3DDecoderAudioInfo* info)
{
    if (!handle || !info)
        return;
    // An exception resets the caller's struct to zeroed values, since this entry has no status to
    // report it with.
    try {
        *info = clipOf(handle)->audio();
    } catch (...) {
        *info = R3DDecoderAudioInfo{};
    }
}

// Exceptions out of a sound call, as statuses.
template <class Call> int audioCall(const R3DDecoderClip* handle, Call call)
{
    // Checked before the call runs, so the lambdas below can take the clip by reference. They
    // capture their arguments by reference too, which holds because the call finishes before this
    // function returns.
    if (!handle)
        return R3DSDK::DSNoClipOpen;
    try {
        return call(*clipOf(handle));
    } catch (const std::bad_alloc&) {
        return R3DSDK::DSOutOfMemory;
    } catch (...) {
        return R3DSDK::DSUnknownError;
    }
}

int decodeAudioBlock(const R3DDecoderClip* handle, std::size_t block, int asFloat, void* buffer,
                     std::size_t* bufferSize)
{
    return audioCall(handle, [&](const DecoderClip& clip) {
        // Any nonzero asFloat selects float samples; buffer and bufferSize are passed on as given.
        return clip.decodeAudioBlock(block, asFloat != 0, buffer, bufferSize);
    });
}

int decodeAudio(const R3DDecoderClip* handle, std::uint64_t firstSample, std::size_t* samples,
                int asFloat, void* buffer, std::size_t bufferSize)
{
    return audioCall(handle, [&](const DecoderClip& clip) {
        return clip.decodeAudio(firstSample, samples, asFloat != 0, buffer, bufferSize);
    });
}

std::size_t markerCount(const R3DDecoderClip* handle)
{
    // With a count of 0 for a null handle, a loop over the markers ends before it starts.
    return handle ? clipOf(handle)->markerCount() : 0;
}

int marker(const R3DDecoderClip* handle, std::size_t index, R3DDecoderMarker* out)
{
    return handle && out ? clipOf(handle)->marker(index, *out) : 1;
}

std::size_t fileCount(const R3DDecoderClip* handle)
{
    return handle ? clipOf(handle)->fileCount() : 0;
}

int file(const R3DDecoderClip* handle, std::size_t index, R3DDecoderFile* out)
{
    return handle && out ? clipOf(handle)->file(index, *out) : 1;
}

// RED's file identification numbers are the container's file kinds.
int identifyFile(const char* path)
{
    if (!path)
        return 0;
    try {
        // The namespace is needed: unqualified, the name would find this very function and
        // recurse. 0 is free to mean "not a clip" because FileKind starts at 1; a Nikon R3D NE
        // file, for instance, answers 4.
        const std::optional<r3dformat::FileKind> kind = r3dformat::identifyFile(path);
        return kind ? static_cast<int>(*kind) : 0;
    } catch (...) {
        return 0;
    }
}

int loadLut(R3DDecoderClip* handle, const char* path, const R3DDecoderLut** lut)
{
    if (!lut)
        return 1;
    *lut = nullptr;
    if (!handle || !path)
        return 1;
    try {
        *lut = handleOf(clipOf(handle)->loadLut(path));
    } catch (...) {
        *lut = nullptr;
    }
    // The status follows from the pointer, so a null result and an exception both give 1, and 0
    // always comes with a usable pointer.
    return *lut ? 0 : 1;
}

// Filled by position, so the order must be that of the fields in R3DDecoderInterface. Swapping two
// entries of the same signature, such as markerCount and fileCount, would still compile.
const R3DDecoderInterface kInterface = {
    R3DDECODER_INTERFACE_VERSION,
    sizeof(R3DDecoderInterface),
    openClip,
    closeClip,
    clipInfo,
    clipItems,
    frameItems,
    decodeFrame,
    checkFrame,
    clipAudio,
    decodeAudioBlock,
    decodeAudio,
    markerCount,
    marker,
    fileCount,
    file,
    identifyFile,
    loadLut,
};

} // namespace
} // namespace r3dsdk_detail

// C linkage keeps the symbol's name unmangled for a lookup by name, and default visibility exports
// it even when the rest is built hidden. The table is static: the caller never frees it, and it
// lasts as long as the module stays loaded.
extern "C" __attribute__((visibility("default"))) const R3DDecoderInterface*
R3DDecoder_GetInterface()
{
    return &r3dsdk_detail::kInterface;
}
