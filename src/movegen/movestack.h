// All move lists of a searcher live in one stack: the list of ply p runs
// from plyEnd[p-1] to plyEnd[p], stacked on its parent's list. Every move
// is scored as it is appended, so the search can pick best-first without
// rescoring.
#pragma once

#include <cstdint>

#include "position/makemove.h"
#include "position/position.h"
#include "position/types.h"

constexpr int MOVE_STACK_SIZE = 64 * 256;
constexpr int MAX_PLY = 64;

// The bands of the ordering scores: the table's move first, then the two
// killers and the counter-move. A history counter is held at or below
// HISTORY_CEILING at its side's shift, so a quiet move scored below it was
// ordered by its history alone. A capture scores its victim plus
// CAPTURE_BASE (less the mover when the target is defended); the one-ply
// search counts the moves below that band as quiet.
constexpr int HASH_MOVE_SCORE = 1000000;
constexpr int KILLER1_SCORE = 149;
constexpr int KILLER2_SCORE = 148;
constexpr int COUNTER_MOVE_SCORE = 147;
constexpr int HISTORY_CEILING = 128;
constexpr int CAPTURE_BASE = 150;

// What move generation works on: one searcher's position, its move lists
// and the ordering memory the scoring rule reads. The search owns and
// writes the memory; the generator only reads it.
struct Generator {
    Position pos;
    // The root is ply 1; make_move(Generator&) steps it.
    int ply = 1;
    Move* plyEnd[128];
    // Per-ply ordering memory.
    Move hashMove[MAX_PLY];
    Move killer1[MAX_PLY];
    Move killer2[MAX_PLY];
    // The counter-move of the opponent's last move (modern style), tried
    // after the killers; the no-move filler otherwise.
    Move counterReply[MAX_PLY];
    // History counters by side, from and to square, read at each side's
    // shift.
    int historyShift[2]{};
    uint32_t history[2][128][128]{};
    Move moveStack[MOVE_STACK_SIZE];

    // Every record starts as the no-move filler, so a stale slot never
    // matches a generated move; the lists are based at the stack's foot.
    Generator();
};

// Plays a move on the generator's position and steps its ply; 0 and
// nothing changed when the move leaves the mover's king attacked.
inline int make_move(Generator& g, const Move& m) {
    const int done = make_move(g.pos, m);
    g.ply += done;
    return done;
}
inline void unmake_move(Generator& g) {
    unmake_move(g.pos);
    --g.ply;
}

inline Move* ply_begin(Generator& g) { return g.plyEnd[g.ply - 1]; }
inline Move* ply_end(Generator& g) { return g.plyEnd[g.ply]; }
inline int ply_count(const Generator& g) { return int(g.plyEnd[g.ply] - g.plyEnd[g.ply - 1]); }

inline void open_ply_list(Generator& g) { g.plyEnd[g.ply] = g.plyEnd[g.ply - 1]; }
// Appends with the ordering score: hash move, killers, counter-move, else
// history + bonus + piece-square gain of the moving piece.
void push_move(Generator& g, int from, int to, int type, int bonus);
// Brings the best-scored move from the cursor on to the cursor; ties go to
// the earliest. Inline, as every move a search tries is picked.
inline void pick_next_move(const Generator& g, Move* cursor) {
    Move* const end = g.plyEnd[g.ply];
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
void sort_moves(Generator& g);
// Sets ply = 1 and the stack empty: the state of a freshly set-up position.
void reset_move_stack(Generator& g);
// Forgets hash moves, killers and counter-move slots of every ply.
void clear_ordering_moves(Generator& g);
// Forgets the history counters and their shifts.
void clear_history(Generator& g);
