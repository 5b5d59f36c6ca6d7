// The ordering memory the searches write (history counters with their
// adaptive shift, killers) and the triangular principal variation.
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/search.h"
#include "search/tt.h"

constinit thread_local Move pv[64][64]{};
constinit thread_local int pvLength[64]{};

void reset_pv() {
    for (auto& row : pv)
        for (Move& m : row) m = NO_MOVE_FILLER;
    for (int& n : pvLength) n = 0;
    pvLength[1] = 1;
}

void update_pv(const Move& m) {
    Move* row = pv[ply];
    const Move* next = pv[ply + 1];
    row[ply] = m;
    for (int j = ply + 1; j < pvLength[ply + 1]; ++j) row[j] = next[j];
    pvLength[ply] = pvLength[ply + 1];
}

void rebuild_pv(Move m) {
    Position& p = position;
    pvLength[ply] = ply;
    if (ply >= SEARCH_PLY_LIMIT || !move_is_pseudo_legal(m)) return;
    if (p.fiftyCount > 3 && (p.fiftyCount >= drawHalfMoves || is_repetition())) return;
    if (!make_move(p, m)) return;
    pvLength[ply] = ply;
    if (const HashEntry* e = tt_probe(p.key); e != nullptr && tt_bound(*e) == BOUND_EXACT)
        rebuild_pv(Move{e->from, e->to, e->type, 0, 0});
    unmake_move(p);
    update_pv(m);
}

// Whenever a counter outgrows 128 at its side's shift, the shift grows, so
// history scores stay at about the killers' 148 and below.
void note_good_move(const Move& m, int bonus) {
    // A node that found no move hands on the no-move filler; it has no
    // counter.
    if (!on_board(m.from) || !on_board(m.to)) return;
    const int side = position.sideToMove;
    uint32_t& counter = HistoryTable[side][m.from][m.to];
    counter += uint32_t(bonus);
    if ((counter >> HistoryShift[side]) > 128) ++HistoryShift[side];
    if (!same_move(m, killer1[ply])) {
        killer2[ply] = killer1[ply];
        killer1[ply] = m;
    }
}

namespace {

const Move* refuted_move() {
    const Position& p = position;
    if (p.historyCount == 0) return nullptr;
    const Move& last = p.history[p.historyCount - 1].move;
    return on_board(last.to) ? &last : nullptr;
}

}  // namespace

void set_counter_reply() {
    const Move* last = refuted_move();
    counterReply[ply] = last == nullptr ? NO_MOVE_FILLER
                                        : CounterMoves[position.opponent][position.board[last->to].type][last->to];
}

void note_counter_move(const Move& m) {
    if (const Move* last = refuted_move())
        CounterMoves[position.opponent][position.board[last->to].type][last->to] = Move{m.from, m.to, m.type, 0, 0};
}

void clear_counter_replies() {
    for (Move& m : counterReply) m = NO_MOVE_FILLER;
}

void penalise_quiet_moves(const Move* begin, const Move* cut, int penalty) {
    const int side = position.sideToMove;
    for (const Move* m = begin; m < cut; ++m) {
        if (!is_quiet(*m)) continue;
        uint32_t& counter = HistoryTable[side][m->from][m->to];
        counter -= counter < uint32_t(penalty) ? counter : uint32_t(penalty);
    }
}

void age_history() {
    for (int side = WHITE; side <= BLACK; ++side) {
        const int shift = HistoryShift[side];
        for (int from = 0; from < 128; ++from) {
            if (!on_board(from)) continue;
            for (int to = 0; to < 128; ++to)
                if (on_board(to)) HistoryTable[side][from][to] >>= shift;
        }
        HistoryShift[side] = 0;
    }
}
