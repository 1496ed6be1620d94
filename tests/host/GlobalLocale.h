// Runs a test under a process-wide locale that writes numbers differently
// from the classic one ("1.234.567,5"), and restores the previous locale.
#pragma once

#include <locale>
#include <stdexcept>

class GermanGlobalLocale
{
  public:
    GermanGlobalLocale()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            try {
                m_previous = std::locale::global(std::locale(name));
                m_active = true;
                return;
            } catch (const std::runtime_error&) {
            }
        }
    }
    ~GermanGlobalLocale()
    {
        if (m_active) {
            std::locale::global(m_previous);
        }
    }
    GermanGlobalLocale(const GermanGlobalLocale&) = delete;
    GermanGlobalLocale& operator=(const GermanGlobalLocale&) = delete;

    // False on a machine without a German locale; the test then still runs
    // in the classic one.
    bool active() const { return m_active; }

  private:
    std::locale m_previous;
    bool m_active = false;
};
