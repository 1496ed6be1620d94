// Holds TBB's worker threads back just after they finish a parallel loop,
// as a busy machine can: see LateWorkers.cpp.
#pragma once

#include <chrono>

namespace reliability {

// From now on, every thread but the calling one pauses for `pause` each time
// it has woken the caller of a TBB parallel loop, before it returns into the
// loop's code. A zero pause stops the holding back.
void holdBackWorkers(std::chrono::microseconds pause);

// How many times a worker was held back so far.
long workersHeldBack();

// Stops the holding back and waits until every worker held back has
// returned into the loop's code.
void releaseWorkers();

} // namespace reliability
