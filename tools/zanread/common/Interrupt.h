// Ctrl-C during a long run: the signal only raises a flag; work in progress
// checks it between frames and stops, so that temporary files are removed
// and readers are released in order.
#pragma once

#include <stdexcept>

namespace zanread {

class Interrupted : public std::runtime_error
{
  public:
    Interrupted() : std::runtime_error("interrupted") {}
};

// Installs the handler for SIGINT, SIGTERM and SIGHUP.
void catchInterrupts();
bool interruptRequested() noexcept;
// Throws Interrupted when a signal came.
void checkInterrupt();

} // namespace zanread
