/*
 * Registers the timing loops with Google Benchmark and keeps the reader and bare-SDK decodes
 * callable one frame at a time. Each loop owns a state through a shared Lazy, made when the loop
 * or its step first runs, so registering opens no clip. registerDecode ties a loop and a FrameStep
 * to the same state, and frameStep looks that step up by name. registerBenchmarks therefore has to
 * run before frameStep, which throws for a name it does not find.
 */
#include "ReaderBenchmarks.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace rozbench {

namespace {

// Benchmark state is made on the first run and kept for the later ones, so
// that opening clips and the first frame's allocations stay out of every
// measurement and the two sides of a pair keep their warm buffers.
template <class State> class Lazy
{
  public:
    // Only the recipe is stored here, so a benchmark that a filter leaves out never opens its
    // clip.
    explicit Lazy(std::function<std::unique_ptr<State>()> make) : m_make(std::move(make)) {}
    State& get()
    {
        // If the recipe throws, m_state stays empty and the next call tries again. There is no
        // lock, so calls must come from one thread at a time.
        if (!m_state) {
            m_state = m_make();
        }
        return *m_state;
    }

  private:
    std::function<std::unique_ptr<State>()> m_make;
    std::unique_ptr<State> m_state;
};

// The constructor's decode uses up one step of the cycle. DirectState does the same with a cycle
// of the same length, so neither side of a pair starts a frame ahead.
struct ReaderState
{
    ReaderState(const std::string& clip, const Settings& settings, int frames)
        : reader(openReader(clip, settings)), cycle(frames)
    {
        // The host's frame buffer exists from the first frame on.
        decode();
    }
    void decode()
    {
        request.frame = cycle.next();
        reader->imagesAtFrame(request, fbs.list());
    }
    std::unique_ptr<ZanMovie::DozudI3Z> reader;
    HostFrameBuffers fbs;
    FrameCycle cycle;
    ZanMovie::Movie::ReadRequest request;
};

struct DirectState
{
    DirectState(const std::string& clip, const Settings& settings, int frames)
        : direct(clip, settings), cycle(frames)
    {
        decode();
    }
    // The cycle counts frames from 1 and the SDK from 0, so frame 1 of the cycle is decoded as 0.
    void decode() { direct.decode(static_cast<std::size_t>(cycle.next() - 1)); }
    DirectDecode direct;
    FrameCycle cycle;
};

// A copy's check of a clip: every frame's checksums, nothing decoded.
struct CheckState
{
    CheckState(const std::string& clip, int frames) : cycle(frames)
    {
        descriptor(); // the SDK started
        checked = std::make_unique<R3DSDK::Clip>(clip.c_str());
        if (checked->Status() != R3DSDK::LSClipLoaded) {
            throw std::runtime_error("cannot load " + clip);
        }
    }
    void check()
    {
        const auto frame = static_cast<std::size_t>(cycle.next() - 1);
        // A failed check throws instead of being timed, since a check that gives up early would
        // pass for a fast one.
        if (checked->CheckFrame(frame) != R3DSDK::DSDecodeOK) {
            throw std::runtime_error("frame " + std::to_string(frame) + " does not check");
        }
    }
    // Held by pointer because a plain member would be constructed before the constructor's body,
    // and so before descriptor() has started the SDK.
    std::unique_ptr<R3DSDK::Clip> checked;
    FrameCycle cycle;
};

struct CopyState
{
    CopyState(const std::string& clip, const Settings& settings, int frames)
        : copying(clip, settings), cycle(frames)
    {
        decode();
    }
    void decode() { copying.imagesAtFrame(cycle.next(), fbs.list()); }
    CopyingReader copying;
    HostFrameBuffers fbs;
    FrameCycle cycle;
};

struct LabelState
{
    LabelState(const std::string& clip, int frames)
        : decoded(clip, quarterDefaults(), frames), sdkClip(clip.c_str()), cycle(frames)
    {
        // Each frame's items, as its decode hands them out.
        for (int frame = 0; frame < frames; ++frame) {
            // Filled in frame order from 0, so the items of the cycle's frame n are at index n -
            // 1. The pointers keep each Metadata in place while the vector grows.
            frameItems.push_back(std::make_unique<R3DSDK::Metadata>());
            sdkClip.GetFrameMetadata(*frameItems.back(), static_cast<std::size_t>(frame));
        }
    }
    ReaderState decoded; // a reader and a frame buffer it has labelled before
    R3DSDK::Clip sdkClip;
    // Must stay declared after sdkClip: members are initialised in the order of declaration, and
    // this one reads the clip.
    ZanMovie::ItemLabels clipLabels = ZanMovie::clipItemLabels(sdkClip);
    std::vector<std::unique_ptr<R3DSDK::Metadata>> frameItems;
    FrameCycle cycle;
};

// One frame's worth of sound after another, as a host playing the clip
// asks for it.
struct SoundState
{
    SoundState(const std::string& clip, int frames)
        : reader(openReader(clip, {{"Audio", "on"}})), cycle(frames)
    {
        fill();
    }
    void fill()
    {
        // Frame 1 starts at 0 seconds. At 24 frames a second, frame 13 starts at 12 / 24 = 0.5 and
        // lasts 1 / 24.
        request.startTime = (cycle.next() - 1) / double(reader->movieInfo().fps);
        request.duration = 1 / double(reader->movieInfo().fps);
        reader->audioFillBuffer(request, buffer);
    }
    std::unique_ptr<ZanMovie::DozudI3Z> reader;
    FrameCycle cycle;
    ZanMovie::Movie::AudioReadRequest request;
    ZanMovie::Movie::AudioBuffer buffer;
};

struct IdentifierState
{
    explicit IdentifierState(const std::string& clip) : reader(openReader(clip, quarterDefaults()))
    {
        ids.reserve(1024);
    }
    std::unique_ptr<ZanMovie::DozudI3Z> reader;
    std::vector<std::string> ids;
};

template <class State, class Step>
void registerLoop(const std::string& name, double minTime, std::shared_ptr<Lazy<State>> lazy,
                  Step step)
{
    // The state is fetched before the timed loop starts, which keeps its making out of the figure.
    // Real time is used because Google Benchmark otherwise goes by the CPU time of the benchmark's
    // own thread, which misses work done on other threads.
    benchmark::RegisterBenchmark(name.c_str(),
                                 [lazy, step](benchmark::State& s) {
                                     State& state = lazy->get();
                                     for (auto _ : s) {
                                         step(state);
                                     }
                                 })
        ->UseRealTime()
        ->MinTime(minTime)
        ->Unit(benchmark::kMicrosecond);
}

// Arguments are taken and captured by value, because the state is made long after the caller's
// locals, such as the settings in the loop over the modes, are gone.
template <class State, class... Args> std::shared_ptr<Lazy<State>> lazyState(Args... args)
{
    return std::make_shared<Lazy<State>>([=] { return std::make_unique<State>(args...); });
}

std::map<std::string, FrameStep>& frameSteps()
{
    static std::map<std::string, FrameStep> steps;
    return steps;
}

// Registered, and kept as a step on the same state.
template <class State>
void registerDecode(const std::string& name, double minTime, std::shared_ptr<Lazy<State>> lazy)
{
    registerLoop(name, minTime, lazy, [](State& s) { s.decode(); });
    // The step shares ownership of the state, so whichever runs first, loop or step, makes it and
    // the other finds it warm.
    frameSteps()[name] = [lazy] { lazy->get().decode(); };
}

// The suffix "quarter" gives reader/quarter, sdk/quarter and copy/quarter. The copy is registered
// as a loop only, so frameStep does not know it.
void registerDecodes(const std::string& suffix, const std::string& clip, const Settings& settings,
                     int frames, double minTime)
{
    registerDecode("reader/" + suffix, minTime, lazyState<ReaderState>(clip, settings, frames));
    registerDecode("sdk/" + suffix, minTime, lazyState<DirectState>(clip, settings, frames));
    registerLoop("copy/" + suffix, minTime, lazyState<CopyState>(clip, settings, frames),
                 [](CopyState& s) { s.decode(); });
}

// Each name is both the VideoDecodeMode value and the tail of two benchmark names. main.cpp spells
// some of those names out, so a change here has to be made there too.
const char* const decodeModes[] = {
    "DECODE_FULL_RES_PREMIUM", "DECODE_HALF_RES_PREMIUM", "DECODE_HALF_RES_GOOD",
    "DECODE_QUARTER_RES_GOOD", "DECODE_EIGHT_RES_GOOD",   "DECODE_SIXTEENTH_RES_GOOD",
};

} // namespace

FrameStep frameStep(const std::string& name)
{
    const auto found = frameSteps().find(name);
    if (found == frameSteps().end()) {
        throw std::invalid_argument("no decode benchmark named " + name);
    }
    return found->second;
}

const std::vector<ModeBenchmark>& modeBenchmarks()
{
    static const std::vector<ModeBenchmark> modes = [] {
        std::vector<ModeBenchmark> made;
        for (const char* mode : decodeModes) {
            made.push_back(
                {mode, std::string("sdk/mode/") + mode, std::string("sdk/hdrx/") + mode});
        }
        return made;
    }();
    return modes;
}

void registerBenchmarks(const FixtureClips& clips, double minTime)
{
    // A reference, but the lambdas below that capture clip copy the string itself and do not
    // depend on clips staying alive.
    const std::string& clip = clips.oneTrack;
    const int frames = clips.benchFrames;

    registerDecodes("quarter", clip, quarterDefaults(), frames, minTime);
    registerDecodes("full_planar16", clip, fullPlanar16(), frames, minTime);
    registerDecodes("quarter_hdrx", clips.hdrx, quarterDefaults(), frames, minTime);
    registerDecodes("parts", clips.parted, quarterDefaults(), frames, minTime);
    registerDecodes("one_file", clips.partedWhole, quarterDefaults(), frames, minTime);
    registerLoop("audio_fill", minTime, lazyState<SoundState>(clips.parted, frames),
                 [](SoundState& s) { s.fill(); });

    // Nothing is decoded in this loop: the one frame buffer filled when the state was made is
    // labelled again and again, with the items of a different frame as the cycle moves on.
    registerLoop("label", minTime, lazyState<LabelState>(clip, frames), [](LabelState& s) {
        labelFrame(*s.decoded.reader, s.clipLabels, s.decoded.fbs.front(),
                   *s.frameItems[static_cast<std::size_t>(s.cycle.next() - 1)]);
    });

    registerLoop("identifier", minTime, lazyState<IdentifierState>(clip), [](IdentifierState& s) {
        // Emptied when exactly full, since clear() keeps the capacity and the list then need not
        // grow inside the measurement.
        if (s.ids.size() == s.ids.capacity()) {
            s.ids.clear();
        }
        ZanMovie::Movie::ReadRequest request;
        // The list's length picks the frame: 0 gives frame 1, 23 gives 24, and 24 starts again at
        // 1.
        request.frame = static_cast<int>(s.ids.size() % 24) + 1;
        s.reader->identifiersAtFrame(request, s.ids);
    });

    struct ProbeState
    {
        ZanMovie::MovieInfo info;
    };
    registerLoop("probe", minTime,
                 std::make_shared<Lazy<ProbeState>>([] { return std::make_unique<ProbeState>(); }),
                 [clip](ProbeState& s) { descriptor().getMovieInfo(clip, s.info); });
    // Carries nothing; registerLoop needs a state, and making this one is the chance to start the
    // SDK before the clock runs.
    struct NoState
    {
    };
    registerLoop("load", minTime, std::make_shared<Lazy<NoState>>([] {
                     descriptor(); // the SDK started
                     return std::make_unique<NoState>();
                 }),
                 [clip](NoState&) {
                     R3DSDK::Clip loaded(clip.c_str());
                     // Keeps the status in use, so the compiler cannot drop the work behind it.
                     // The clip is opened and closed in each iteration, so both are timed.
                     benchmark::DoNotOptimize(loaded.Status());
                     loaded.Close();
                 });
    // The same and the first frame's items, which a description carries:
    // the SDK's share of a probe (RED's SDK reads the frame for them).
    registerLoop("load_frame_items", minTime, std::make_shared<Lazy<NoState>>([] {
                     descriptor();
                     return std::make_unique<NoState>();
                 }),
                 [clip](NoState&) {
                     R3DSDK::Clip loaded(clip.c_str());
                     // Made anew each time, so filling an empty item list is part of the cost.
                     R3DSDK::Metadata items;
                     benchmark::DoNotOptimize(loaded.GetFrameMetadata(items, 0));
                     loaded.Close();
                 });

    registerLoop("sdk/check", minTime, lazyState<CheckState>(clip, frames),
                 [](CheckState& s) { s.check(); });

    for (const ModeBenchmark& mode : modeBenchmarks()) {
        const Settings settings = {{"VideoDecodeMode", mode.mode}};
        registerLoop(mode.oneTrack, minTime, lazyState<DirectState>(clip, settings, frames),
                     [](DirectState& s) { s.decode(); });
        registerLoop(mode.hdrx, minTime, lazyState<DirectState>(clips.hdrx, settings, frames),
                     [](DirectState& s) { s.decode(); });
    }
}

} // namespace rozbench
