// The stream behind FrameBuffer::idstream(): every character written to it
// lands at the end of the frame buffer's identifier at once, so the
// identifier is current without a flush.
#pragma once

#include <ZanFB/FrameBuffer.h>

#include <ostream>
#include <streambuf>
#include <string>

namespace ZanFB {

// Unbuffered: the text goes straight into the string.
class StringAppendBuffer : public std::streambuf
{
  public:
    explicit StringAppendBuffer(std::string& target) : m_target(&target) {}

  protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

  private:
    std::string* m_target;
};

// The buffer is a base, not a member, so that it exists before the
// std::ostream that is handed a pointer to it.
class FrameBuffer::IdentifierStream : private StringAppendBuffer, public std::ostream
{
  public:
    // Numbers are written in the classic locale, whatever the process runs in.
    explicit IdentifierStream(std::string& identifier);
};

} // namespace ZanFB
