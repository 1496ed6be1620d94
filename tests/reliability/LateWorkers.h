// Holds TBB's worker threads back just after they finish a parallel loop,
// as a busy machine can: see LateWorkers.cpp.
#pragma once

namespace reliability {

// From now on, every thread but the calling one that wakes the caller of a
// TBB parallel loop is held back before it returns into the loop's code,
// until the calling thread next calls awaitLateWorkers (or for a second at
// most, so that nothing can hang on it).
void holdBackWorkers();

// How many times a worker was held back so far.
long workersHeldBack();

// Lets the workers held back so far go on, and waits until they have
// returned into the loop's code. Holding back goes on.
void awaitLateWorkers();

// Stops the holding back and lets every worker go, as awaitLateWorkers does.
void releaseWorkers();

} // namespace reliability
