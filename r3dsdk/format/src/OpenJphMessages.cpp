/*
 * Swaps OpenJPH's process-wide message handlers for ones that drop the text; an error becomes a
 * std::runtime_error holding just its code, which encodeCodestream catches and rewraps.
 */
#include "OpenJphMessages.h"

#include <openjph/ojph_arch.h>
#include <openjph/ojph_message.h>

#include <mutex>
#include <stdexcept>

namespace r3dformat {

namespace {
class QuietError : public ojph::message_error
{
  public:
    void operator()(int code, const char*, int, const char*, ...) override
    {
        throw std::runtime_error("OpenJPH error " + std::to_string(code));
    }
};

class QuietWarning : public ojph::message_warning
{
  public:
    void operator()(int, const char*, int, const char*, ...) override {}
};

class QuietInfo : public ojph::message_info
{
  public:
    void operator()(int, const char*, int, const char*, ...) override {}
};
} // namespace

void silenceOpenJph()
{
    static std::once_flag once;
    // Threads racing on the first call wait here until all three handlers are set.
    std::call_once(once, [] {
        // Static because OpenJPH keeps these pointers after the lambda returns.
        static QuietError error;
        static QuietWarning warning;
        static QuietInfo info;
        ojph::configure_error(&error);
        ojph::configure_warning(&warning);
        ojph::configure_info(&info);
    });
}

} // namespace r3dformat
