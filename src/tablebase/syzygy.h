// Syzygy endgame tables, read through the Fathom probing library where the
// build found it: the ranking of the root moves by the tables (DTZ where
// present, else WDL) and the win/draw/loss probe of the search. Without the
// library, or with no tables loaded, nothing is ever probed.
#pragma once

#include <atomic>
#include <string>

#include "position/position.h"
#include "position/types.h"

// The settings both protocols offer: probe in the search only at this
// depth or deeper, honour the fifty-move rule (a win it spoils counts as a
// draw), and probe positions of at most this many men.
extern int syzygyProbeDepth;
extern bool syzygyFiftyMoveRule;
extern int syzygyProbeLimit;

// The most men the loaded tables hold, within the limit, as of the start
// of the search; 0 = probe nothing.
extern int syzygyMen;
// Probes that answered since the search began, over all its threads.
extern std::atomic<long> syzygyHits;

// A tablebase win scores this less the ply: below every mate, above every
// evaluation.
constexpr int TABLEBASE_WIN = 9000;

// Whether this build can read the tables at all.
bool syzygy_available();

// Loads the tables of the ':'-separated folders ("" or "<empty>" unloads
// them) and answers in lines of text, one per folder that does not exist,
// and one that tells what was found. Not while a search runs.
std::string syzygy_set_path(const std::string& path);

// Before each search, on its main thread: takes up the limit and clears
// the count of hits.
void syzygy_new_search();

// Every man on the board, kings included.
inline int men_on_board(const Position& p) {
    int n = 2;
    for (int t = QUEEN; t <= PAWN; ++t) n += p.menCount[WHITE][t] + p.menCount[BLACK][t];
    return n;
}

// In the search: the last move was a capture or a pawn move, the men are
// down to what the tables hold, the node is deep enough, and no castling
// is left. Cheap, as it runs at every node.
inline bool syzygy_probe_due(const Position& p, int depth) {
    return syzygyMen > 0 && p.fiftyCount == 0 && depth >= syzygyProbeDepth && p.castling % 16 == 0 &&
           men_on_board(p) <= syzygyMen;
}

// The WDL verdict for the side to move as a search score at this ply; false
// when the probe misses (no such table, or a file unreadable).
bool syzygy_probe_wdl(const Position& p, int ply, int& score);

// At the root, with the men down to what the tables hold and no castling
// left: the moves of [begin, end) that keep the tables' best result stay,
// in their order, at the front; returns the new end (end itself when the
// tables do not know the position). The list may hold illegal moves; they
// go.
Move* syzygy_filter_root(Position& p, Move* begin, Move* end);
