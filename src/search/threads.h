// The pool of searchers: the main thread's and the helpers' of the shared
// table (lazy) parallel search. While the main thread thinks, each helper
// searches the same root on its own copy of the position with its own
// searcher, at staggered depths and without output; what they find reaches
// the main thread through the shared transposition table. The main thread
// alone reads the clock and the input, reports, and decides the move. The
// helpers and their searchers live from move to move, so that what they
// learnt serves the next search; a new game clears it on every searcher.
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

// Searches the position of the main thread's searcher and returns the best
// move with its score for the side to move; to = NO_SQUARE when there is no
// legal move. Times in read_clock milliseconds; depthLimit is the last
// iteration index to start (60 plays at full depth); expectedMoves is the
// SAN text of the wanted moves of a test position, or nullptr.
Move think(Searcher& s, int timeAllowance, int overtime, int depthLimit, const char* expectedMoves);

// Start the helpers on the searcher's position, once its search is set up
// (a generation begun, the table sized), as many as the thread count asks
// for; and stop them, waiting until they have. Stopping when none run does
// nothing.
void start_helpers(Searcher& s);
void stop_helpers();

// Sets the searcher's board from FEN text (see read_fen) and readies it for
// that position: the draw counter, ply 1 with its list generated and, for
// a new game, the memory cleared. A refused text changes nothing.
bool set_up(Searcher& s, const char* fen, SearchMemory memory = SearchMemory::CLEAR);
// The same readying for a position put on the board some other way.
void position_changed(Searcher& s, SearchMemory memory);
// Clears the shared table, the searcher's pawn caches and what it learnt;
// for the main thread's searcher, the helpers' too (each before its next
// search).
void clear_search_memory(Searcher& s);
