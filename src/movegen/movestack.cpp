/*
 * Appends scored moves to the current ply's list, sorts it, and empties the stack and the ordering
 * memory. push_move only advances plyEnd[ply], so a list must be opened before its first move.
 * Scores are fixed at the append, so hash move, killers and counter-move must be in place before
 * generation.
 */
#include "movegen/movestack.h"

#include "position/tables.h"

Generator::Generator() {
    init_position(pos);
    for (Move& m : moveStack) m = NO_MOVE_FILLER;
    clear_ordering_moves(*this);
    plyEnd[0] = moveStack;
    plyEnd[1] = moveStack;
}

void push_move(Generator& g, int from, int to, int type, int bonus) {
    const int ply = g.ply;
    Move* m = g.plyEnd[ply];
    m->from = uint8_t(from);
    m->to = uint8_t(to);
    m->type = uint8_t(type);
    m->spare = 0;
    // The first match wins: a hash move that is also a killer keeps the hash score, and a matched
    // move takes no bonus.
    if (same_move(*m, g.hashMove[ply])) {
        m->score = HASH_MOVE_SCORE;
    } else if (same_move(*m, g.killer1[ply])) {
        m->score = KILLER1_SCORE;
    } else if (same_move(*m, g.killer2[ply])) {
        m->score = KILLER2_SCORE;
    } else if (same_move(*m, g.counterReply[ply])) {
        m->score = COUNTER_MOVE_SCORE;
    } else {
        const int side = g.pos.sideToMove;
        const int piece = g.pos.board[from].type;
        m->score = int(g.history[side][from][to] >> g.historyShift[side]) + bonus +
                   pieceSquare[piece][side][to] - pieceSquare[piece][side][from];
    }
    g.plyEnd[ply] = m + 1;
}

void sort_moves(Generator& g) {
    Move* begin = g.plyEnd[g.ply - 1];
    Move* end = g.plyEnd[g.ply];
    for (Move* i = begin + 1; i < end; ++i) {
        const Move m = *i;
        Move* j = i;
        // Strictly less, so equal scores keep their order: 5, 9, 5 becomes 9, 5, 5 with the
        // earlier 5 still first.
        while (j > begin && (j - 1)->score < m.score) {
            *j = *(j - 1);
            --j;
        }
        *j = m;
    }
}

void reset_move_stack(Generator& g) {
    g.ply = 1;
    g.plyEnd[0] = g.moveStack;
    g.plyEnd[1] = g.plyEnd[0];
}

void clear_ordering_moves(Generator& g) {
    for (int p = 0; p < MAX_PLY; ++p) {
        g.hashMove[p] = NO_MOVE_FILLER;
        g.killer1[p] = NO_MOVE_FILLER;
        g.killer2[p] = NO_MOVE_FILLER;
        g.counterReply[p] = NO_MOVE_FILLER;
    }
}

void clear_history(Generator& g) {
    for (auto& side : g.history)
        for (auto& from : side)
            for (uint32_t& h : from) h = 0;
    // Counters are read through the shift: 640 at shift 3 counts 80.
    g.historyShift[0] = g.historyShift[1] = 0;
}
