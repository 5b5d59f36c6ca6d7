// The search's looks at the world outside it, every poll interval of
// nodes: the clock and the node limit, and for the main thread the input;
// a helper instead publishes its counts and reads the call to stop.
#pragma once

#include <climits>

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

// Gives the running search this allowance and overtime, counted from its
// start: think begins with it, and a ponder search whose expected move came
// goes on as a normal search begun when it began (its thinking so far
// counts; the clock has only run since the move came).
void start_search_clock(Searcher& s, int timeAllowance, int overtime);
// The driver's input side, while the search runs, asks for that clock in
// place of the one the search has (a ponder hit); the main thread's next
// poll takes it.
void ask_search_clock(Searcher& s, int timeAllowance, int overtime);

// Allowances such as the "sd" clock must not wrap the limit around.
inline int add_saturated(int a, int b) {
    const long long sum = static_cast<long long>(a) + b;
    return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}
