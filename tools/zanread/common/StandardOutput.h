// Standard output as the commands write their reports to it: buffered,
// written to the descriptor directly, and remembering why a write failed
// (a full disk, a closed descriptor), which a stdio stream forgets.
#pragma once

#include <array>
#include <streambuf>

namespace zanread {

// A standard descriptor the caller left closed (a daemon, a scheduler, a
// `2>&-`) would go to the next file opened, and a message on standard
// error would land in a frame being written. Each closed one of the three
// is held by /dev/null, read-only, so that writes to it fail as they do
// on a closed descriptor and no file can take its place. Called first
// thing in main.
void holdClosedStandardDescriptors();

class StandardOutput : public std::streambuf
{
  public:
    StandardOutput();
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;
    ~StandardOutput() override;

    // The errno of the first write that failed, or 0. Once a write fails
    // the rest is dropped: a report with a hole in it is no report.
    int failure() const noexcept { return m_failure; }

  protected:
    int_type overflow(int_type c) override;
    int sync() override;

  private:
    // Writes what the buffer holds; false once any write has failed.
    bool drain();

    std::array<char, 1 << 16> m_buffer{};
    int m_failure = 0;
};

} // namespace zanread
