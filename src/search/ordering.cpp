// The ordering memory the searches write (history counters with their
// adaptive shift, killers) and the triangular principal variation.
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/search.h"
#include "search/tt.h"

void reset_pv(Searcher& s) {
    for (auto& row : s.pv)
        for (Move& m : row) m = NO_MOVE_FILLER;
    for (int& n : s.pvLength) n = 0;
    s.pvLength[1] = 1;
}

void update_pv(Searcher& s, const Move& m) {
    Move* row = s.pv[ply];
    const Move* next = s.pv[ply + 1];
    row[ply] = m;
    for (int j = ply + 1; j < s.pvLength[ply + 1]; ++j) row[j] = next[j];
    s.pvLength[ply] = s.pvLength[ply + 1];
}

void rebuild_pv(Searcher& s, Move m) {
    Position& p = position;
    s.pvLength[ply] = ply;
    if (ply >= SEARCH_PLY_LIMIT || !move_is_pseudo_legal(m)) return;
    if (p.fiftyCount > 3 && (p.fiftyCount >= drawHalfMoves || is_repetition())) return;
    if (!make_move(p, m)) return;
    s.pvLength[ply] = ply;
    if (const HashEntry* e = tt_probe(p.key); e != nullptr && tt_bound(*e) == BOUND_EXACT)
        rebuild_pv(s, Move{e->from, e->to, e->type, 0, 0});
    unmake_move(p);
    update_pv(s, m);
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

namespace {

constexpr int square64(int sq) { return (sq + (sq & 7)) >> 1; }
// Entries stay within this by the gravity of note_follow_up.
constexpr int FOLLOW_LIMIT = 16384;
// Quiet moves keep above the captures that lose (about -600 and below).
constexpr int FOLLOW_FLOOR = -500;

void note_follow_up(const FollowRows& rows, int type, int to, int bonus) {
    const int magnitude = bonus < 0 ? -bonus : bonus;
    for (int16_t (*row)[64] : rows.after) {
        if (row == nullptr) continue;
        int16_t& v = row[type][square64(to)];
        v = int16_t(v + bonus - v * magnitude / FOLLOW_LIMIT);
    }
}

}  // namespace

FollowRows follow_rows() {
    FollowRows rows{{nullptr, nullptr}};
    const Position& p = position;
    const int n = p.historyCount;
    if (n < 1) return rows;
    const int side = p.sideToMove;
    const Move& last = p.history[n - 1].move;
    if (!on_board(last.to) || p.board[last.to].type >= EMPTY) return rows;
    rows.after[0] = FollowHistory[0][side][p.board[last.to].type][square64(last.to)];
    if (n < 2) return rows;
    // The side's own man stands where it went unless the reply took it.
    const Move& own = p.history[n - 2].move;
    if (on_board(own.to) && own.to != last.to && p.board[own.to].type < EMPTY)
        rows.after[1] = FollowHistory[1][side][p.board[own.to].type][square64(own.to)];
    return rows;
}

int follow_score(const FollowRows& rows, int type, int to) {
    int sum = 0;
    for (int16_t (*row)[64] : rows.after)
        if (row != nullptr) sum += row[type][square64(to)];
    return sum;
}

void order_by_follow_ups(const FollowRows& rows) {
    if (rows.after[0] == nullptr) return;
    const Position& p = position;
    for (Move* m = ply_begin(); m < ply_end(); ++m) {
        if (!is_quiet(*m) || m->score >= COUNTER_MOVE_SCORE) continue;
        const int s = m->score + follow_score(rows, p.board[m->from].type, m->to) / 128;
        m->score = s >= COUNTER_MOVE_SCORE ? COUNTER_MOVE_SCORE - 1 : s < FOLLOW_FLOOR ? FOLLOW_FLOOR : s;
    }
}

void note_follow_ups(const FollowRows& rows, const Move* begin, const Move* cut, int depth) {
    if (rows.after[0] == nullptr) return;
    const Position& p = position;
    const int bonus = depth >= 11 ? 4000 : 32 * depth * depth;
    note_follow_up(rows, p.board[cut->from].type, cut->to, bonus);
    for (const Move* m = begin; m < cut; ++m)
        if (is_quiet(*m)) note_follow_up(rows, p.board[m->from].type, m->to, -bonus);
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
