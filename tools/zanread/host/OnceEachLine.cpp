/*
 * Gathers characters into lines per thread and forwards a line only if no equal one went before.
 * Text in progress lives in a thread-local map keyed by buffer, so gathering takes no lock; m_lock
 * guards the target and the set of lines already passed on. overflow feeds xsputn, which hands
 * each finished line to pass.
 */
#include "OnceEachLine.h"

#include <map>

namespace zanread {
namespace {

// The lines this thread is writing, by buffer.
std::map<const OnceEachLine*, std::string>& pendingLines()
{
    thread_local std::map<const OnceEachLine*, std::string> pending;
    return pending;
}

} // namespace

OnceEachLine::OnceEachLine(std::streambuf& target) : m_target(target)
{}

OnceEachLine::~OnceEachLine()
{
    const auto rest = pendingLines().find(this);
    if (rest != pendingLines().end()) {
        if (!rest->second.empty()) {
            pass(rest->second);
        }
        pendingLines().erase(rest);
    }
    m_target.pubsync();
}

OnceEachLine::int_type OnceEachLine::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char character = traits_type::to_char_type(c);
    xsputn(&character, 1);
    return c;
}

std::streamsize OnceEachLine::xsputn(const char* text, std::streamsize count)
{
    std::string& line = pendingLines()[this];
    for (std::streamsize i = 0; i < count; ++i) {
        line += text[i];
        if (text[i] == '\n') {
            pass(line);
            line.clear();
        }
    }
    return count;
}

int OnceEachLine::sync()
{
    // Text without its line break yet stays pending: a flush in mid-line must not split the line.
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_target.pubsync();
}

void OnceEachLine::pass(const std::string& line)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    // The line break is part of what is compared, so "a" left unfinished and "a\n" count as two
    // lines.
    if (m_said.insert(line).second) {
        m_target.sputn(line.data(), static_cast<std::streamsize>(line.size()));
        m_target.pubsync();
    }
}

} // namespace zanread
