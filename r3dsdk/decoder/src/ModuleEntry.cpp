// The module's one exported function and the table behind it. Nothing
// thrown in here may reach the API library: every entry catches everything
// and answers with a status.
#include "DecoderClip.h"
#include "JobValidation.h"

#include <R3DSDK.h>

#include <new>

namespace r3dsdk_detail {
namespace {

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
    if (!handle)
        return R3DSDK::LSUnknownError;
    *handle = nullptr;
    if (!path)
        return R3DSDK::LSPathNotFound;
    try {
        std::unique_ptr<DecoderClip> clip;
        const int status = DecoderClip::open(path, clip);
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
    return *lut ? 0 : 1;
}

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
    loadLut,
};

} // namespace
} // namespace r3dsdk_detail

extern "C" __attribute__((visibility("default"))) const R3DDecoderInterface*
R3DDecoder_GetInterface()
{
    return &r3dsdk_detail::kInterface;
}
