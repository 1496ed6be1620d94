/*
 * Turns stream output into string appends, with overflow() taking single characters and xsputn()
 * whole runs.
 */
#include "IdentifierStream.h"

#include <locale>

namespace ZanFB {

StringAppendBuffer::int_type StringAppendBuffer::overflow(int_type character)
{
    // An eof argument carries no character, so nothing is appended and a non-eof value reports
    // success.
    if (traits_type::eq_int_type(character, traits_type::eof())) {
        return traits_type::not_eof(character);
    }
    m_target->push_back(traits_type::to_char_type(character));
    return character;
}

std::streamsize StringAppendBuffer::xsputn(const char* text, std::streamsize count)
{
    m_target->append(text, static_cast<std::size_t>(count));
    return count;
}

FrameBuffer::IdentifierStream::IdentifierStream(std::string& identifier)
    : StringAppendBuffer(identifier), std::ostream(static_cast<StringAppendBuffer*>(this))
{
    std::ostream::imbue(std::locale::classic());
}

} // namespace ZanFB
