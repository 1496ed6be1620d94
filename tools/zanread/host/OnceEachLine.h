// Where zanread sends what the plug-in writes on std::cout: standard error,
// each distinct line once. The plug-in says a thing once for each reader
// (a setting a clip's decode ignores, a look it cannot show), and zanread
// opens a reader for each of its jobs: the same line would come once a job.
#pragma once

#include <mutex>
#include <set>
#include <streambuf>
#include <string>

namespace zanread {

// Any thread may write to it, several at once: each thread's text is
// gathered into whole lines of its own, and a line goes on to the target,
// whole, the first time it comes. What the thread that ends the buffer had
// not ended with a line break goes on as it is.
class OnceEachLine : public std::streambuf
{
  public:
    // target must outlive the buffer.
    explicit OnceEachLine(std::streambuf& target);
    OnceEachLine(const OnceEachLine&) = delete;
    OnceEachLine& operator=(const OnceEachLine&) = delete;
    ~OnceEachLine() override;

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    void pass(const std::string& line);

    std::streambuf& m_target;
    std::mutex m_lock;
    std::set<std::string> m_said;
};

} // namespace zanread
