// Captures what is written on std::cout while it lives: the plug-in reports
// configuration problems as lines there.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

class StdoutCapture
{
  public:
    StdoutCapture() : m_previous(std::cout.rdbuf(m_text.rdbuf())) {}
    ~StdoutCapture() { std::cout.rdbuf(m_previous); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string text() const { return m_text.str(); }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        std::istringstream in(m_text.str());
        for (std::string line; std::getline(in, line);) {
            result.push_back(line);
        }
        return result;
    }

  private:
    std::ostringstream m_text;
    std::streambuf* m_previous;
};
