// The host's exception base. A message is built by streaming text and
// numbers into the exception, which is then thrown by value:
//
//     throw ZanFB::IOException("cannot read ") << path << ", frame " << n;
#pragma once

#include <ZanExc/Api.h>

#include <exception>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace ZanExc {

class ZAN_API Exception : public std::exception
{
  public:
    Exception() = default;
    explicit Exception(std::string message);
    ~Exception() override;

    const char* what() const noexcept override;
    const std::string& message() const noexcept { return m_message; }

    // Appends text to the message; numbers are written in the classic
    // locale whatever locale the host process runs in.
    void append(const std::string& text) { m_message += text; }
    template <class T> void appendValue(const T& value);

  private:
    std::string m_message;
};

template <class T> void Exception::appendValue(const T& value)
{
    if constexpr (std::is_convertible_v<const T&, const char*>) {
        m_message += static_cast<const char*>(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        m_message += value;
    } else {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << value;
        m_message += out.str();
    }
}

// Streaming keeps the exception's own type, so that the result of a chain
// of << on an IOException is still thrown and caught as an IOException.
template <class E, class T,
          std::enable_if_t<std::is_base_of_v<Exception, std::decay_t<E>>, int> = 0>
E&& operator<<(E&& exception, const T& value)
{
    exception.appendValue(value);
    return std::forward<E>(exception);
}

} // namespace ZanExc
