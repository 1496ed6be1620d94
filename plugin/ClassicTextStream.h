// A text stream that appends to a string the caller holds, writing numbers
// in the classic locale. Cheaper to make than a std::ostringstream imbued
// with the classic locale -- no buffer of its own to copy out, and the
// locale is set only when the process' global one differs -- which matters
// where a stream is made for every short text, as for frame identifiers.
#pragma once

#include <locale>
#include <ostream>
#include <streambuf>
#include <string>

namespace ZanMovie {

class StringAppender : public std::streambuf
{
  public:
    explicit StringAppender(std::string& target) : m_target(&target) {}

  protected:
    int_type overflow(int_type character) override
    {
        if (!traits_type::eq_int_type(character, traits_type::eof())) {
            m_target->push_back(traits_type::to_char_type(character));
        }
        return traits_type::not_eof(character);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        m_target->append(text, static_cast<std::size_t>(count));
        return count;
    }

  private:
    std::string* m_target;
};

// The buffer is a base, not a member, so that it exists before the
// std::ostream that is handed a pointer to it.
class ClassicTextStream : private StringAppender, public std::ostream
{
  public:
    explicit ClassicTextStream(std::string& target)
        : StringAppender(target), std::ostream(static_cast<StringAppender*>(this))
    {
        if (!(std::ostream::getloc() == std::locale::classic())) {
            std::ostream::imbue(std::locale::classic());
        }
    }
};

} // namespace ZanMovie
