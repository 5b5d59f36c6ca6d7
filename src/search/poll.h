// The search's looks at the world outside it, every poll interval of
// nodes: the clock and the node limit, and for the main thread the input;
// a helper instead publishes its counts and reads the call to stop.
#pragma once

#include "search/searcher.h"

// Every poll interval: time up (and, for the interior search, input waiting)
// sets stopSearch. True when the node must return. The test of the counter
// is inline, as every node makes it; the rest only every poll interval.
bool clock_out(Searcher& s);
bool clock_or_input_out(Searcher& s);
inline bool poll_due(Searcher& s, long counter) {
    // Both masks are a power of two less one: the smaller one decides.
    const long mask = s.activePollMask & s.pollMask;
    return (counter & mask) == mask;
}
inline bool poll_clock(Searcher& s, long counter) { return poll_due(s, counter) && clock_out(s); }
inline bool poll_clock_and_input(Searcher& s, long counter) { return poll_due(s, counter) && clock_or_input_out(s); }
// Chooses the poll interval for a search of this allowance (ms).
void set_poll_interval(Searcher& s, int timeAllowance);
