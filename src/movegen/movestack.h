// All move lists live in one stack: the list of ply p runs from plyEnd[p-1]
// to plyEnd[p], stacked on its parent's list. Every move is scored as it is
// appended, so the search can pick best-first without rescoring.
#pragma once

#include "position/types.h"

constexpr int MOVE_STACK_SIZE = 64 * 256;
constexpr int MAX_PLY = 64;

// Each searcher (thread) has its own stack and ordering memory.
extern constinit thread_local Move MoveStack[MOVE_STACK_SIZE];
extern constinit thread_local Move* plyEnd[128];
extern constinit thread_local int ply;

// Per-ply ordering memory, owned by the search; read by the scoring rule.
extern constinit thread_local Move hashMove[MAX_PLY];
extern constinit thread_local Move killer1[MAX_PLY];
extern constinit thread_local Move killer2[MAX_PLY];
// The counter-move of the opponent's last move (modern style), tried after
// the killers; the no-move filler otherwise.
extern constinit thread_local Move counterReply[MAX_PLY];
constexpr int COUNTER_MOVE_SCORE = 147;
extern constinit thread_local int HistoryShift[2];

// Fills the stack with the no-move filler, clears the ordering memory and
// bases the lists at the stack's foot: done for the main thread at start-up
// and by every other searcher before it searches.
void prepare_move_stack();

inline Move* ply_begin() { return plyEnd[ply - 1]; }
inline Move* ply_end() { return plyEnd[ply]; }
inline int ply_count() { return int(plyEnd[ply] - plyEnd[ply - 1]); }

inline void open_ply_list() { plyEnd[ply] = plyEnd[ply - 1]; }
// Appends with the ordering score: hash move, killers, counter-move, else
// history + bonus + piece-square gain of the moving piece.
void push_move(int from, int to, int type, int bonus);
// Brings the best-scored move from the cursor on to the cursor; ties go to
// the earliest. Inline, as every move a search tries is picked.
inline void pick_next_move(Move* cursor) {
    Move* const end = plyEnd[ply];
    if (cursor >= end) return;
    // Two passes: the highest score by a running maximum (one select per
    // move, which no predictor has to learn, and the compiler can widen),
    // then the first move that has it, so that ties still go to the earliest.
    int bestScore = cursor->score;
    for (const Move* m = cursor + 1; m < end; ++m) bestScore = m->score > bestScore ? m->score : bestScore;
    Move* best = cursor;
    while (best->score != bestScore) ++best;
    // A swap with itself changes nothing and needs no test.
    const Move t = *cursor;
    *cursor = *best;
    *best = t;
}
// Stable sort of the current list, highest score first.
void sort_moves();
// Sets ply = 1 and the stack empty: the state of a freshly set-up position.
void reset_move_stack();
// Forgets hash moves and killers of every ply.
void clear_ordering_moves();
