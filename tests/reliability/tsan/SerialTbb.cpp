// Preloaded into the concurrency tests under ThreadSanitizer: limits TBB to
// the threads that call it, so that each decode's parallel loops run on the
// host thread that asked for the frame.
//
// Debian's TBB library is not built with ThreadSanitizer, so the sanitizer
// cannot see the synchronisation inside TBB's scheduler and reports every
// access made by a parallel loop's body on a worker as a race. With no
// workers, those false reports go, while the threads the tests start
// themselves -- readers, descriptors, probes -- still race for real if the
// plug-in, the SDK or the decoder let them.
#include <tbb/global_control.h>

namespace {

const tbb::global_control serial(tbb::global_control::max_allowed_parallelism, 1);

} // namespace
