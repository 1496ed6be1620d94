/*
 * Runs one command over the clips found and gathers what became of each. A single clip runs
 * directly on the caller's thread, with its exceptions left to pass. Several are handed out in
 * order to one or more lanes, where runOne gives each a ClipTask and turns its failure into a
 * status and a held message. Lanes share the progress line and the Taken record, which grants
 * output paths in clip order. Once the lanes have joined, run writes the messages and the table in
 * that same order.
 */
#include "DayRun.h"

#include "Interrupt.h"
#include "SdkStatus.h"
#include "UsageError.h"

#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <iomanip>
#include <iostream>
#include <locale>
#include <optional>
#include <thread>

#include <unistd.h>

namespace zanread {
namespace {

bool standardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) != 0;
}

// Each line of a failure's message, and below a status number what it
// means (the report of failed frames says so itself).
void writeExplained(std::ostream& out, const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        out << line << '\n';
        if (const auto explanation = explainStatusLine(line)) {
            out << *explanation << '\n';
        }
    }
}

} // namespace

ClipTask::ClipTask(const FoundClip& clip, std::size_t index, const OutputTemplate* output,
                   bool alone, Progress* day, Taken& taken, int jobs)
    : m_clip(clip), m_index(index), m_output(output), m_alone(alone), m_day(day), m_taken(taken),
      m_jobs(jobs)
{}

// Clips may settle out of order: with 0 and 2 settled firstUnsettled stays at 1, and when 1
// settles it moves to 3. Settling a clip twice does no harm, and happens whenever outputFor has
// run before the lane's own guard.
void ClipTask::Taken::settle(std::size_t index)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        settled[index] = true;
        while (firstUnsettled < settled.size() && settled[firstUnsettled]) {
            ++firstUnsettled;
        }
    }
    // Wakes every waiter, since each waits for an index of its own and a single wake-up could
    // reach one whose turn has not come.
    turn.notify_all();
}

Progress& ClipTask::progress(int frames, const std::string& what)
{
    if (!m_alone && m_day != nullptr) {
        return *m_day;
    }
    // Made at the first call; later calls get the same object and their arguments are ignored.
    if (!m_own) {
        m_own.emplace(std::cerr, m_alone && standardErrorIsTerminal(), frames, what);
    }
    return *m_own;
}

void ClipTask::finishProgress()
{
    // A clip among several has a progress of its own when the day counts no frames; that one is
    // not asked for a summary.
    if (m_own && m_alone) {
        m_own->finish();
    }
}

std::ostream& ClipTask::report()
{
    if (m_alone) {
        return std::cerr;
    }
    return m_report;
}

// Call it once per clip: a second call would find the clip's own path taken and throw.
std::string ClipTask::outputFor(const ZanFB::FrameBuffer& clipItems)
{
    const std::string path = m_output->expand(m_clip.name, clipItems);
    bool taken = false;
    {
        std::unique_lock<std::mutex> lock(m_taken.mutex);
        // Clip 2 waits here until 0 and 1 have both settled. The wait ends because clips are
        // handed out in ascending order, so the earlier ones are already running or done.
        m_taken.turn.wait(lock, [&] { return m_taken.firstUnsettled >= m_index; });
        taken = !m_taken.paths.insert(path).second;
    }
    // Called once the lock above is released, as settle locks the same mutex. It comes before the
    // throw, so later clips go on even when this one is refused.
    m_taken.settle(m_index);
    if (taken) {
        throw std::runtime_error(m_clip.path + " would write " + path +
                                 ", as another clip of the day does: name each clip's output "
                                 "with a token such as {clip}");
    }
    return path;
}

std::string ClipTask::shownOutputFor(const ZanFB::FrameBuffer& clipItems) const
{
    return m_output->expand(m_clip.name, clipItems, "{frame}");
}

DayRun::DayRun(const FoundSources& sources, const OutputTemplate* output,
               std::vector<int> clipFrames, std::string what, int jobs)
    : m_sources(sources), m_output(output), m_clipFrames(std::move(clipFrames)),
      m_what(std::move(what)), m_jobs(std::max(1, jobs))
{}

// A clip done with: its row, and what it has to say at the end.
struct DayRun::Finished
{
    DayRow row;
    std::string report;
};

DayRun::Finished DayRun::runOne(const ClipCommand& command, std::size_t index, Progress* day,
                                ClipTask::Taken& taken, int jobs) const
{
    const FoundClip& clip = m_sources.clips[index];
    ClipTask task(clip, index, m_output, false, day, taken, jobs);
    Finished done;
    done.row.clip = clip.name;
    const auto started = std::chrono::steady_clock::now();
    std::string failure;
    try {
        done.row.outcome = command(task);
    } catch (const Interrupted&) {
        // Passed on to the lane, which stops the day; the handlers below would make it one clip's
        // failure.
        throw;
    } catch (const UsageError& error) {
        done.row.outcome.status = 2;
        failure = error.what();
    } catch (const std::exception& error) {
        done.row.outcome.status = 1;
        failure = error.what();
    }
    done.row.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The table takes the first line only; the whole message goes into the report below. Without a
    // newline, find gives npos and substr keeps all of it.
    done.row.error = failure.substr(0, failure.find('\n'));
    const std::string report = task.m_report.str();
    if (!report.empty() || !failure.empty()) {
        std::ostringstream text;
        text << "zanread: " << clip.name << " (" << clip.path << "):\n" << report;
        writeExplained(text, failure);
        done.report = text.str();
    }
    return done;
}

int DayRun::run(const ClipCommand& command, std::ostream& err, bool table, bool sideBySide)
{
    const std::vector<FoundClip>& clips = m_sources.clips;
    ClipTask::Taken taken(clips.size());
    if (m_sources.folders && m_sources.passedOver > 0) {
        err << "zanread: " << m_sources.passedOver
            << (m_sources.passedOver == 1 ? " file" : " files") << " passed over (not clips)\n"
            << std::flush;
    }
    // A folder that could not be read, or a clip that lost a part, fails
    // the day whatever its clips do.
    int incomplete = 0;
    for (const std::string& unreadable : m_sources.unreadable) {
        err << "zanread: " << unreadable << " (its clips are left out)\n";
        incomplete = 1;
    }
    for (const FoundClip& clip : clips) {
        for (const std::string& part : missingPartsOf(clip)) {
            err << "zanread: " << part << " is missing: the clip " << clip.name
                << " is not all there\n";
            incomplete = 1;
        }
    }
    err.flush();
    // Returns before the lanes and the table, and without a handler, so a failure reaches the
    // caller as it was thrown.
    if (clips.size() == 1) {
        ClipTask task(clips.front(), 0, m_output, true, nullptr, taken, m_jobs);
        return std::max(incomplete, command(task).status);
    }

    int frames = 0;
    int largest = 0;
    for (int count : m_clipFrames) {
        frames += count;
        largest = std::max(largest, count);
    }
    std::optional<Progress> day;
    if (frames > 0) {
        day.emplace(err, standardErrorIsTerminal(), frames,
                    m_what + " for " + std::to_string(clips.size()) + " clips");
    }
    // Clips that would leave jobs idle run side by side, each with its
    // share. Larger ones run two at a time, sharing the jobs: a clip alone
    // leaves threads idle while it opens, and while its last frames finish
    // each on one thread, some 70 ms a clip on 15 cores, which the other
    // clip fills. TBB shares its workers between the two clips' arenas as
    // they ask. The lanes' own two threads and the workers together are
    // the jobs; each clip asks for no more workers than that leaves (TBB
    // warns of a request over its limit).
    int lanes = 1;
    int jobs = m_jobs;
    std::optional<tbb::global_control> sharedJobs;
    if (sideBySide && largest > 0) {
        // With 16 jobs, a largest clip of 4 frames and 10 clips, 4 lanes get 4 jobs each; with
        // only 3 clips, 3 lanes get 5. A largest clip of 100 frames gives 0, raised to 1, and so
        // takes the branch for two lanes.
        const int small = std::clamp(m_jobs / largest, 1, static_cast<int>(clips.size()));
        if (small > 1) {
            lanes = small;
            jobs = std::max(1, m_jobs / lanes);
        } else if (m_jobs >= 2) {
            lanes = 2;
            jobs = m_jobs - 1;
            // With 16 jobs each clip may ask for 15, and 15 is also the limit for both together.
            // The limit holds until sharedJobs is destroyed when run returns, after the lanes have
            // joined.
            sharedJobs.emplace(tbb::global_control::max_allowed_parallelism,
                               static_cast<std::size_t>(jobs));
        }
    }

    // Sized before the lanes start, so each writes to the slot of its own clip without a lock and
    // the results stay in clip order.
    std::vector<Finished> finished(clips.size());
    std::atomic<std::size_t> next{0};
    std::exception_ptr stopped;
    std::mutex stopping;
    const auto lane = [&] {
        for (std::size_t i = next++; i < clips.size(); i = next++) {
            // A clip that ends without taking an output, whatever ended it,
            // lets the later ones take theirs.
            struct Settle
            {
                ClipTask::Taken& taken;
                std::size_t index;
                ~Settle() { taken.settle(index); }
            } settle{taken, i};
            try {
                checkInterrupt();
                finished[i] = runOne(command, i, day ? &*day : nullptr, taken, jobs);
            } catch (...) {
                // Nothing may escape here, as an exception leaving a std::thread ends the program.
                // The first one is kept, and moving next to the end keeps further clips from
                // starting; those already running finish. The guard above settles this clip
                // afterwards, so no lane is left waiting.
                const std::lock_guard<std::mutex> lock(stopping);
                if (!stopped) {
                    stopped = std::current_exception();
                }
                next = clips.size();
            }
        }
    };
    std::vector<std::thread> others;
    for (int i = 1; i < lanes; ++i) {
        others.emplace_back(lane);
    }
    // The calling thread is a lane too, which is why the loop above starts at 1.
    lane();
    // Joined before anything is rethrown: the lanes use this function's locals, and destroying a
    // thread still joinable would end the program.
    for (std::thread& other : others) {
        other.join();
    }
    if (stopped) {
        std::rethrow_exception(stopped);
    }

    if (day) {
        day->finish();
    }
    std::vector<DayRow> rows;
    int worst = incomplete;
    for (Finished& done : finished) {
        err << done.report;
        // The highest status wins, so a usage error (2) outranks a failed clip (1), and missing
        // parts or unreadable folders make it at least 1.
        worst = std::max(worst, done.row.outcome.status);
        rows.push_back(std::move(done.row));
    }
    if (table) {
        writeDayTable(err, rows);
    }
    err.flush();
    return worst;
}

void writeDayTable(std::ostream& out, const std::vector<DayRow>& rows)
{
    std::size_t nameWidth = 4;
    for (const DayRow& row : rows) {
        nameWidth = std::max(nameWidth, row.clip.size());
    }
    // Built apart so that the classic locale and the alignment flags do not touch out, and numbers
    // get no digit grouping.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    // Each heading after the name fills 9 characters, matching the setw(9) of the rows below;
    // change them together.
    text << std::left << std::setw(static_cast<int>(nameWidth)) << "clip" << std::right
         << "  written  missing     time  output\n";
    int missing = 0;
    int failed = 0;
    for (const DayRow& row : rows) {
        const ClipOutcome& outcome = row.outcome;
        text << std::left << std::setw(static_cast<int>(nameWidth)) << row.clip << std::right
             << std::setw(9) << outcome.written << std::setw(9) << outcome.missing << std::setw(9)
             << formatDuration(row.seconds) << "  ";
        if (!row.error.empty()) {
            text << "failed: " << row.error;
        } else {
            text << (outcome.output.empty() ? "-" : outcome.output)
                 << (outcome.replaced ? " (replaced)" : "");
            if (outcome.present > 0) {
                text << " (" << outcome.present << " already present)";
            }
        }
        text << '\n';
        // Counts clips, not frames: a clip with 12 frames missing adds one.
        missing += outcome.missing > 0 ? 1 : 0;
        failed += row.error.empty() ? 0 : 1;
    }
    text << "zanread: " << rows.size() << " clips, " << missing
         << (missing == 1 ? " with frames missing, " : " with frames missing, ") << failed
         << " failed\n";
    out << text.str();
}

} // namespace zanread
