#include "SteadyAllocations.h"

#include "AllocationCounter.h"

#include <sstream>

namespace rozbench {

namespace {

// Allocations per call of step, over `frames` calls after a first one that
// is not counted.
template <class Step> double perCall(int frames, Step step)
{
    step(1);
    AllocationScope scope;
    for (int i = 0; i < frames; ++i) {
        step(i + 2);
    }
    return static_cast<double>(scope.count()) / frames;
}

double readerAllocations(const FixtureClips& clips, const Settings& settings, int frames)
{
    auto reader = openReader(clips.oneTrack, settings);
    HostFrameBuffers fbs;
    ZanMovie::Movie::ReadRequest request;
    return perCall(frames, [&](int n) {
        request.frame = (n - 1) % clips.benchFrames + 1;
        reader->imagesAtFrame(request, fbs.list());
    });
}

std::string number(double value)
{
    std::ostringstream text;
    text.precision(3);
    text << value;
    return text.str();
}

} // namespace

std::vector<Figure> measureSteadyAllocations(const FixtureClips& clips, int frames)
{
    Figure quarter;
    quarter.name = "steady_allocs";
    Figure full;
    full.name = "steady_allocs_full_planar16";
    if (!allocationCountingAvailable()) {
        quarter.note = full.note = "built without the allocation hook (sanitizer build)";
        return {quarter, full};
    }

    quarter.value = readerAllocations(clips, quarterDefaults(), frames);
    full.value = readerAllocations(clips, fullPlanar16(), frames);

    // The same road in pieces: the SDK's decode alone, the labelling alone,
    // and the identifier; what is left is the shaping of the frame buffer.
    DirectDecode direct(clips.oneTrack, quarterDefaults());
    const double decode = perCall(frames, [&](int n) {
        direct.decode(static_cast<std::size_t>((n - 1) % clips.benchFrames));
    });

    auto reader = openReader(clips.oneTrack, quarterDefaults());
    HostFrameBuffers fbs;
    ZanMovie::Movie::ReadRequest request;
    request.frame = 1;
    reader->imagesAtFrame(request, fbs.list());
    // The labelling from the items the direct decode handed out last.
    const ZanMovie::ItemLabels clipLabels = ZanMovie::clipItemLabels(direct.clip());
    const double label = perCall(
        frames, [&](int) { labelFrame(*reader, clipLabels, fbs.front(), direct.frameItems()); });
    const double identifier = perCall(frames, [&](int n) {
        fbs.front().setIdentifier("");
        reader->identifier(n, fbs.front().idstream());
    });
    const double rest = *quarter.value - decode - label - identifier;

    quarter.note = "SDK decode " + number(decode) + ", labelling " + number(label) +
                   ", identifier " + number(identifier) + ", frame buffer shaping " + number(rest);
    full.note = "the same at full resolution, 16-bit planar";
    return {quarter, full};
}

} // namespace rozbench
