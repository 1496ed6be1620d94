// A command run over the clips of its sources. Where the command lets
// clips run side by side, clips too small to keep the jobs busy run as
// many at once as the jobs hold the largest clip's frames, each with its
// share of the jobs; larger clips two at a time, both with all the jobs
// and the two together held to them, so that the next clip starts while
// the last frames of one finish, and takes their threads as they end.
// Otherwise clips run one after another, each with all the jobs. One clip runs as a
// command of one clip always has: its own progress and summary line, its
// messages as they come, its failure thrown on. Several share one progress
// line for the whole day; each clip's messages wait for the end, where a
// table gives each clip's frames written, frames missing, time and output,
// in the clips' order. The exit status is the worst of the clips'; an
// interruption stops the day.
#pragma once

#include "ClipSources.h"
#include "OutputTemplate.h"
#include "Progress.h"

#include <ZanFB/FrameBuffer.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zanread {

// What became of one clip.
struct ClipOutcome
{
    int status = 0;  // as the command's exit status
    int written = 0; // frames (or rows) written
    int missing = 0; // frames that did not decode
    std::string output;
    bool replaced = false; // an existing file was replaced by it
    int present = 0;       // frames whose files were there already (--skip-existing)
};

// One clip's share of the day, as its command sees it.
class ClipTask
{
  public:
    const FoundClip& clip() const noexcept { return m_clip; }
    bool alone() const noexcept { return m_alone; }
    // The decoding jobs this clip has.
    int jobs() const noexcept { return m_jobs; }

    // Where the clip counts its frames: the day's progress, or its own,
    // made now for frames, its summary completed by what ("written to X").
    Progress& progress(int frames, const std::string& what);
    // The clip's own progress writes its summary; the day's goes on.
    void finishProgress();
    // Where the clip names its failed frames: standard error when alone;
    // else kept for the end of the day.
    std::ostream& report();

    // The clip's output from the command's template, taken for this clip:
    // throws std::runtime_error when an earlier clip of the day has it.
    // Clips side by side take their outputs in the day's order, each once
    // every clip before it has taken its own or ended, so that of two
    // clips that would write one file the earlier always has it.
    std::string outputFor(const ZanFB::FrameBuffer& clipItems);
    // That output as the user reads it: {frame} as written, not as "%d".
    std::string shownOutputFor(const ZanFB::FrameBuffer& clipItems) const;

  private:
    friend class DayRun;
    // The outputs the day's clips have taken, and which clips are done
    // taking: settled[i] once clip i has its output or has ended.
    struct Taken
    {
        explicit Taken(std::size_t clips) : settled(clips, false) {}
        // Marks a clip settled and wakes the clips waiting on it.
        void settle(std::size_t index);

        std::mutex mutex;
        std::condition_variable turn;
        std::set<std::string> paths;
        std::vector<bool> settled;
        std::size_t firstUnsettled = 0;
    };
    ClipTask(const FoundClip& clip, std::size_t index, const OutputTemplate* output, bool alone,
             Progress* day, Taken& taken, int jobs);

    const FoundClip& m_clip;
    std::size_t m_index; // the clip's place in the day
    const OutputTemplate* m_output;
    bool m_alone;
    Progress* m_day; // null when the day counts no frames
    Taken& m_taken;
    int m_jobs;
    std::optional<Progress> m_own;
    std::ostringstream m_report;
};

using ClipCommand = std::function<ClipOutcome(ClipTask& task)>;

class DayRun
{
  public:
    // output: the command's output template, or null. clipFrames: the
    // frames each clip will count, for the day's progress line (empty: no
    // line) and for running small clips side by side; what completes the
    // line's summary ("written"). jobs: the command's.
    DayRun(const FoundSources& sources, const OutputTemplate* output, std::vector<int> clipFrames,
           std::string what, int jobs);

    // Runs command on every clip; returns the worst status. With several
    // clips, the table is written to err when table is set. sideBySide:
    // whether the command may run clips at once (each writes files of its
    // own, nothing to standard output).
    int run(const ClipCommand& command, std::ostream& err, bool table, bool sideBySide);

  private:
    struct Finished;
    Finished runOne(const ClipCommand& command, std::size_t index, Progress* day,
                    ClipTask::Taken& taken, int jobs) const;

    const FoundSources& m_sources;
    const OutputTemplate* m_output;
    std::vector<int> m_clipFrames;
    std::string m_what;
    int m_jobs;
};

// The end-of-day table: a row a clip, then a line that counts them.
struct DayRow
{
    std::string clip;
    ClipOutcome outcome;
    double seconds = 0;
    std::string error; // the first line of why the clip failed, or empty
};
void writeDayTable(std::ostream& out, const std::vector<DayRow>& rows);

} // namespace zanread
