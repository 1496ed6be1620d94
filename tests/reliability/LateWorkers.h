// Makes TBB's worker threads late out of the decoder's parallel loops, by
// construction rather than by waiting for a busy machine: see
// LateWorkers.cpp.
#pragma once

namespace reliability {

// From now on, in every round:
// - the calling thread (the host), once it has handed a task of one of the
//   decoder's parallel loops to TBB, waits until a worker has finished one;
// - every worker that finishes a task of the decoder's loops is held back
//   just before it returns into the decoder's code, until the host calls
//   awaitLateWorkers.
void holdBackWorkers();

// Ends the round: lets the workers held back go, waits until each of them
// has checked that the code it returns into is still mapped (the process
// aborts, saying so, when it is not), and answers how many there were: 0
// when one of them has not come back within the wait's bound.
int awaitLateWorkers();

// Stops the holding back and ends the round as awaitLateWorkers does.
void releaseWorkers();

} // namespace reliability
