#include <ZanFB/IOException.h>

namespace ZanFB {

// Out of line: the destructor is the key function, so the type information
// lives here once and a module's throw is caught by type in the host.
IOException::~IOException() = default;

} // namespace ZanFB
