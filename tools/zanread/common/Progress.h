// Progress of a long run over frames. On a terminal a bar that redraws in
// place (frames done, frames per second, time left); otherwise nothing
// until finish(), which writes one summary line. A dumb terminal (TERM
// dumb or unset: an editor's shell, a captured console) gets no escape
// sequences, only carriage returns and spaces.
#pragma once

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>

namespace zanread {

// "[#####-----] 12/24 frames  8.3 fps  0:02 left", width characters of bar.
std::string progressBar(int done, int total, double seconds, int width);
// "24 frames written to OUT in 3.2 s (7.5 fps)", then ", 2 of them
// placeholders" when some stand in for frames that failed.
std::string progressSummary(int done, const std::string& what, double seconds, int stoodIn = 0);
// Minutes and seconds, "1:05"; hours when needed, "2:03:04".
std::string formatDuration(double seconds);

class Progress
{
  public:
    // what completes the summary: "written to shot.####.exr".
    Progress(std::ostream& out, bool terminal, int total, std::string what);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    // Ends an unfinished bar's line, so that an error message starts on its own.
    ~Progress();

    // Safe to call from any thread.
    void frameDone();
    // A frame done with, but not written: counted on the bar, not in the summary.
    void frameFailed();
    // A frame written as a stand-in for one that failed: counted as
    // written, and the summary says how many of them stand in.
    void frameStoodIn();
    void finish();

  private:
    using Clock = std::chrono::steady_clock;
    double elapsed() const;
    // The bar drawn over the line before it, erasing what that left.
    void draw(const char* end);

    std::ostream& m_out;
    bool m_terminal;
    bool m_escapes;          // the terminal takes ESC [ K, erase to the end of the line
    std::size_t m_drawn = 0; // the longest bar drawn, which spaces cover
    int m_total;
    std::string m_what;
    Clock::time_point m_start;
    Clock::time_point m_lastDraw;
    std::mutex m_mutex;
    int m_done = 0;
    int m_failed = 0;
    int m_stoodIn = 0;
    bool m_finished = false;
};

} // namespace zanread
