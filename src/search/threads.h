// Helper searchers: the shared-table (lazy) parallel search. While the
// main thread thinks, each helper searches the same root on its own copy
// of the position, with its own stacks, ordering memory and pawn caches
// (the thread-local state of the search), at staggered depths and without
// output; what they find reaches the main thread through the shared
// transposition table. The main thread alone reads the clock and the
// input, reports, and decides the move.
#pragma once

#include "search/searcher.h"

// The searchers a search uses, the main thread among them.
constexpr int MAX_SEARCH_THREADS = 256;
extern int searchThreads;
// The highest count offered: the processors of this machine (at least 1).
int max_search_threads();

// The main thread's searcher: the one the command loop and the tools
// search with, and whose position the helpers copy.
Searcher& main_searcher();

// Start the helpers on the position on the board, once the main thread's
// search is set up (a generation begun, the table sized); and stop them,
// waiting until they have. Stopping when none run does nothing.
void start_helpers(Searcher& s);
void stop_helpers();

// At a helper's poll: publishes its node count and tells whether the main
// thread has called it off.
bool helper_poll_stops(Searcher& s);
// The nodes the helpers of the search under way have counted so far, and
// the table slots they have made current.
long helper_nodes();
long helper_slots_made();
