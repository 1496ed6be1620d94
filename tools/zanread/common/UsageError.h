// A command line that cannot be obeyed as written. main answers it with the
// usage text and exit status 2, unlike failures of the work itself (status 1).
#pragma once

#include <stdexcept>
#include <string>

namespace zanread {

class UsageError : public std::runtime_error
{
  public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace zanread
