/*
 * Stores an error message; what() points into it while the exception lives.
 */
#include <ZanExc/Exception.h>

namespace ZanExc {

Exception::Exception(std::string message) : m_message(std::move(message))
{}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    return m_message.c_str();
}

} // namespace ZanExc
