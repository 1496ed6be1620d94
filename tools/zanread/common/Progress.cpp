/*
 * Formats progress as text and keeps a run's counts behind one mutex. Threads report each frame
 * through frameDone, frameFailed or frameStoodIn; the latter two raise their own count and then go
 * through frameDone, which redraws the bar at intervals. finish draws the last bar or, off a
 * terminal, writes the summary. The text functions work from their arguments alone.
 */
#include "Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>

namespace zanread {
namespace {

// Whether the terminal is one that takes escape sequences.
bool terminalTakesEscapes()
{
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

std::ostringstream classicStream()
{
    // The classic locale keeps numbers ungrouped and the decimal mark a dot, whatever global
    // locale is set.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

} // namespace

std::string formatDuration(double seconds)
{
    // Rounded before it is split, so that 59.6 s reads 1:00 and not 0:60. 3725 s gives 1 hour, 62
    // % 60 = 2 minutes and 5 seconds: "1:02:05".
    long total = std::lround(std::max(0.0, seconds));
    const long hours = total / 3600;
    const long minutes = (total / 60) % 60;
    const long secs = total % 60;
    std::ostringstream out = classicStream();
    out << std::setfill('0');
    if (hours > 0) {
        out << hours << ':' << std::setw(2) << minutes;
    } else {
        out << minutes;
    }
    out << ':' << std::setw(2) << secs;
    return out.str();
}

std::string progressBar(int done, int total, double seconds, int width)
{
    // An empty run counts as complete. Relies on 0 <= done <= total, which keeps both string
    // lengths below from going negative: 12 of 24 at width 30 gives 15 marks and 15 dashes.
    const double fraction = total > 0 ? static_cast<double>(done) / total : 1.0;
    const int filled = static_cast<int>(fraction * width);
    std::ostringstream out = classicStream();
    out << '[' << std::string(static_cast<std::size_t>(filled), '#')
        << std::string(static_cast<std::size_t>(width - filled), '-') << "] " << done << '/'
        << total << " frames";
    // There is no rate before the first frame or at time zero; the line then ends at the count. 12
    // of 24 frames in 1.5 s is 8 fps, and the 12 left need 1.5 s, shown as 0:02.
    if (done > 0 && seconds > 0) {
        const double fps = done / seconds;
        out << "  " << std::fixed << std::setprecision(1) << fps << " fps";
        if (done < total) {
            out << "  " << formatDuration((total - done) / fps) << " left";
        } else {
            out << "  " << formatDuration(seconds);
        }
    }
    return out.str();
}

std::string progressSummary(int done, const std::string& what, double seconds, int stoodIn)
{
    std::ostringstream out = classicStream();
    out << done << (done == 1 ? " frame " : " frames ") << what << " in " << std::fixed
        << std::setprecision(1) << seconds << " s";
    if (seconds > 0) {
        out << " (" << done / seconds << " fps)";
    }
    if (stoodIn > 0) {
        out << ", " << stoodIn
            << (stoodIn == 1 ? " of them a placeholder" : " of them placeholders");
    }
    return out.str();
}

Progress::Progress(std::ostream& out, bool terminal, int total, std::string what)
    : m_out(out), m_terminal(terminal), m_escapes(terminal && terminalTakesEscapes()),
      m_total(total), m_what(std::move(what)), m_start(Clock::now()), m_lastDraw(m_start)
{
    if (m_terminal) {
        draw("");
    }
}

Progress::~Progress()
{
    if (m_terminal && !m_finished) {
        m_out << '\n' << std::flush;
    }
}

// Reads the counts without locking: callers hold m_mutex, except the constructor, which runs
// before another thread can have the object.
void Progress::draw(const char* end)
{
    const std::string bar = progressBar(m_done, m_total, elapsed(), 30);
    m_out << '\r' << bar;
    if (m_escapes) {
        m_out << "\x1b[K"; // what a longer earlier line left behind
    } else if (bar.size() < m_drawn) {
        // A bar of 40 characters after one of 45 is followed by 5 spaces.
        m_out << std::string(m_drawn - bar.size(), ' ');
    }
    m_drawn = std::max(m_drawn, bar.size());
    m_out << end << std::flush;
}

double Progress::elapsed() const
{
    return std::chrono::duration<double>(Clock::now() - m_start).count();
}

void Progress::frameDone()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_done;
    if (!m_terminal) {
        return;
    }
    const Clock::time_point now = Clock::now();
    // The last frame is drawn however soon it follows the one before, so that the bar reaches its
    // total.
    if (m_done < m_total && now - m_lastDraw < std::chrono::milliseconds(100)) {
        return;
    }
    m_lastDraw = now;
    draw("");
}

void Progress::frameFailed()
{
    {
        // The inner block lets go of the mutex before frameDone locks it again; std::mutex is not
        // recursive, so holding it across the call would deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_failed;
    }
    frameDone();
}

void Progress::frameStoodIn()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_stoodIn;
    }
    frameDone();
}

void Progress::finish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished = true;
    if (m_terminal) {
        draw("\n");
    } else {
        m_out << progressSummary(m_done - m_failed, m_what, elapsed(), m_stoodIn) << '\n'
              << std::flush;
    }
}

} // namespace zanread
