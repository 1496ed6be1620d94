#include "DayRun.h"

#include "Interrupt.h"
#include "SdkStatus.h"
#include "UsageError.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <locale>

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

ClipTask::ClipTask(const FoundClip& clip, const OutputTemplate* output, bool alone, Progress* day,
                   std::set<std::string>& taken)
    : m_clip(clip), m_output(output), m_alone(alone), m_day(day), m_taken(taken)
{}

Progress& ClipTask::progress(int frames, const std::string& what)
{
    if (!m_alone && m_day != nullptr) {
        return *m_day;
    }
    if (!m_own) {
        m_own.emplace(std::cerr, m_alone && standardErrorIsTerminal(), frames, what);
    }
    return *m_own;
}

void ClipTask::finishProgress()
{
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

std::string ClipTask::outputFor(const ZanFB::FrameBuffer& clipItems)
{
    const std::string path = m_output->expand(m_clip.name, clipItems);
    if (!m_taken.insert(path).second) {
        throw std::runtime_error(m_clip.path + " would write " + path +
                                 ", as a clip before it did: name each clip's output with a "
                                 "token such as {clip}");
    }
    return path;
}

DayRun::DayRun(const FoundSources& sources, const OutputTemplate* output, int frames,
               std::string what)
    : m_sources(sources), m_output(output), m_frames(frames), m_what(std::move(what))
{}

int DayRun::run(const ClipCommand& command, std::ostream& err, bool table)
{
    std::set<std::string> taken;
    if (m_sources.folders && m_sources.passedOver > 0) {
        err << "zanread: " << m_sources.passedOver
            << (m_sources.passedOver == 1 ? " file" : " files") << " passed over (not clips)\n"
            << std::flush;
    }
    if (m_sources.clips.size() == 1) {
        ClipTask task(m_sources.clips.front(), m_output, true, nullptr, taken);
        return command(task).status;
    }

    const int clips = static_cast<int>(m_sources.clips.size());
    std::optional<Progress> day;
    if (m_frames > 0) {
        day.emplace(err, standardErrorIsTerminal(), m_frames,
                    m_what + " for " + std::to_string(clips) + " clips");
    }
    std::vector<DayRow> rows;
    std::vector<std::string> reports;
    int worst = 0;
    for (const FoundClip& clip : m_sources.clips) {
        checkInterrupt();
        ClipTask task(clip, m_output, false, day ? &*day : nullptr, taken);
        DayRow row;
        row.clip = clip.name;
        const auto started = std::chrono::steady_clock::now();
        std::string failure;
        try {
            row.outcome = command(task);
        } catch (const Interrupted&) {
            throw;
        } catch (const UsageError& error) {
            row.outcome.status = 2;
            failure = error.what();
        } catch (const std::exception& error) {
            row.outcome.status = 1;
            failure = error.what();
        }
        row.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        row.error = failure.substr(0, failure.find('\n'));
        const std::string report = task.m_report.str();
        if (!report.empty() || !failure.empty()) {
            std::ostringstream text;
            text << "zanread: " << clip.name << " (" << clip.path << "):\n" << report;
            writeExplained(text, failure);
            reports.push_back(text.str());
        }
        worst = std::max(worst, row.outcome.status);
        rows.push_back(std::move(row));
    }
    if (day) {
        day->finish();
    }
    for (const std::string& report : reports) {
        err << report;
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
    std::ostringstream text;
    text.imbue(std::locale::classic());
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
        }
        text << '\n';
        missing += outcome.missing > 0 ? 1 : 0;
        failed += row.error.empty() ? 0 : 1;
    }
    text << "zanread: " << rows.size() << " clips, " << missing
         << (missing == 1 ? " with frames missing, " : " with frames missing, ") << failed
         << " failed\n";
    out << text.str();
}

} // namespace zanread
