// The ordering memory the searches write (history counters with their
// adaptive shift, killers) and the triangular principal variation.
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/search.h"
#include "search/tt.h"

// A row's line starts at column ply and ends before pvLength[ply], so a length equal to the ply
// means an empty line; the root searches at ply 1.
void reset_pv(Searcher& s) {
    for (auto& row : s.pv)
        for (Move& m : row) m = NO_MOVE_FILLER;
    for (int& n : s.pvLength) n = 0;
    s.pvLength[1] = 1;
}

// The child's row must be complete first. At ply 3 with pvLength[4] = 6, m goes to column 3,
// columns 4 and 5 are copied from row 4, and pvLength[3] becomes 6.
void update_pv(Searcher& s, const Move& m) {
    Move* row = s.pv[s.ply];
    const Move* next = s.pv[s.ply + 1];
    row[s.ply] = m;
    for (int j = s.ply + 1; j < s.pvLength[s.ply + 1]; ++j) row[j] = next[j];
    s.pvLength[s.ply] = s.pvLength[s.ply + 1];
}

// A table cut-off returns a score without a line, so this follows exact entries move by move and
// joins the line on the way back through update_pv.
void rebuild_pv(Searcher& s, Move m) {
    Position& p = s.pos;
    s.pvLength[s.ply] = s.ply;
    if (s.ply >= SEARCH_PLY_LIMIT || !move_is_pseudo_legal(s, m)) return;
    // Without this stop, table moves that lead round in a circle would be followed down to the ply
    // limit.
    if (p.fiftyCount > 3 && (p.fiftyCount >= s.drawHalfMoves || is_repetition(s))) return;
    if (!make_move(s, m)) return;
    // Empties the child's row, which update_pv reads even when no exact entry lets the recursion
    // fill it.
    s.pvLength[s.ply] = s.ply;
    if (const HashEntry* e = tt_probe(s.table, p.key); e != nullptr && tt_bound(*e) == BOUND_EXACT)
        rebuild_pv(s, Move{e->from, e->to, e->type, 0, 0});
    unmake_move(s);
    update_pv(s, m);
}

// Whenever a counter outgrows the ceiling at its side's shift, the shift
// grows, so history scores stay below the killers.
void note_good_move(Searcher& s, const Move& m, int bonus) {
    // A node that found no move hands on the no-move filler; it has no
    // counter.
    if (!on_board(m.from) || !on_board(m.to)) return;
    // Call with the move unmade, so that the side to move is the one that played it.
    const int side = s.pos.sideToMove;
    uint32_t& counter = s.history[side][m.from][m.to];
    counter += uint32_t(bonus);
    if ((counter >> s.historyShift[side]) > HISTORY_CEILING) ++s.historyShift[side];
    // A repeat of the first killer changes nothing; otherwise both slots would come to hold the
    // same move.
    if (!same_move(m, s.killer1[s.ply])) {
        s.killer2[s.ply] = s.killer1[s.ply];
        s.killer1[s.ply] = m;
    }
}

namespace {

// Null after a null move, whose record holds the off-board filler. The pointer leads into the game
// record and lasts only until that record is overwritten.
const Move* refuted_move(const Searcher& s) {
    const Position& p = s.pos;
    if (p.historyCount == 0) return nullptr;
    const Move& last = p.history[p.historyCount - 1].move;
    return on_board(last.to) ? &last : nullptr;
}

}  // namespace

void set_counter_reply(Searcher& s) {
    const Move* last = refuted_move(s);
    s.counterReply[s.ply] = last == nullptr ? NO_MOVE_FILLER
                                        : s.counterMoves[s.pos.opponent][s.pos.board[last->to].type][last->to];
}

// Uses the same index as set_counter_reply, so the cutting move must be unmade first; a later cut
// replaces the earlier reply.
void note_counter_move(Searcher& s, const Move& m) {
    if (const Move* last = refuted_move(s))
        s.counterMoves[s.pos.opponent][s.pos.board[last->to].type][last->to] = Move{m.from, m.to, m.type, 0, 0};
}

void clear_counter_replies(Searcher& s) {
    for (Move& m : s.counterReply) m = NO_MOVE_FILLER;
}

void penalise_quiet_moves(Searcher& s, const Move* begin, const Move* cut, int penalty) {
    const int side = s.pos.sideToMove;
    for (const Move* m = begin; m < cut; ++m) {
        if (!is_quiet(*m)) continue;
        uint32_t& counter = s.history[side][m->from][m->to];
        // The counters are unsigned: 20 less a penalty of 36 must stop at 0, not wrap to a huge
        // score.
        counter -= counter < uint32_t(penalty) ? counter : uint32_t(penalty);
    }
}

namespace {

// Rows run from rank 8, unlike square_to_index: h1 = 119 gives (119 + 7) / 2 = 63. Off-board
// squares overrun the table.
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
        // The pull back grows with the entry: a bonus of 4000 takes 0 to 4000, then to 7024, and
        // adds nothing at 16384, so int16_t suffices.
        v = int16_t(v + bonus - v * magnitude / FOLLOW_LIMIT);
    }
}

}  // namespace

// Fetch the rows before the node makes a move; they point into the searcher's tables, so later
// notes write straight through them.
FollowRows follow_rows(Searcher& s) {
    FollowRows rows{{nullptr, nullptr}};
    const Position& p = s.pos;
    const int n = p.historyCount;
    if (n < 1) return rows;
    const int side = p.sideToMove;
    const Move& last = p.history[n - 1].move;
    // A Chess960 castling can leave its recorded target, the rook's start, empty.
    if (!on_board(last.to) || p.board[last.to].type >= EMPTY) return rows;
    rows.after[0] = s.followHistory[0][side][p.board[last.to].type][square64(last.to)];
    if (n < 2) return rows;
    // The side's own man stands where it went unless the reply took it.
    const Move& own = p.history[n - 2].move;
    if (on_board(own.to) && own.to != last.to && p.board[own.to].type < EMPTY)
        rows.after[1] = s.followHistory[1][side][p.board[own.to].type][square64(own.to)];
    return rows;
}

int follow_score(const FollowRows& rows, int type, int to) {
    int sum = 0;
    for (int16_t (*row)[64] : rows.after)
        if (row != nullptr) sum += row[type][square64(to)];
    return sum;
}

void order_by_follow_ups(Searcher& s, const FollowRows& rows) {
    if (rows.after[0] == nullptr) return;
    const Position& p = s.pos;
    for (Move* m = ply_begin(s); m < ply_end(s); ++m) {
        if (!is_quiet(*m) || m->score >= COUNTER_MOVE_SCORE) continue;
        // This s hides the searcher for the rest of the body. Two full entries sum to 32768, so
        // the shift is at most 256.
        const int s = m->score + follow_score(rows, p.board[m->from].type, m->to) / 128;
        // Staying below COUNTER_MOVE_SCORE also keeps the move open to history pruning in search.
        m->score = s >= COUNTER_MOVE_SCORE ? COUNTER_MOVE_SCORE - 1 : s < FOLLOW_FLOOR ? FOLLOW_FLOOR : s;
    }
}

void note_follow_ups(Searcher& s, const FollowRows& rows, const Move* begin, const Move* cut, int depth) {
    if (rows.after[0] == nullptr) return;
    const Position& p = s.pos;
    // Depth 10 gives 3200; the cap keeps the bonus well under FOLLOW_LIMIT, as the gravity needs.
    const int bonus = depth >= 11 ? 4000 : 32 * depth * depth;
    note_follow_up(rows, p.board[cut->from].type, cut->to, bonus);
    for (const Move* m = begin; m < cut; ++m)
        if (is_quiet(*m)) note_follow_up(rows, p.board[m->from].type, m->to, -bonus);
}

// Writes the shift into the counters, so readings stay the same: 300 at shift 2 reads 75, and is
// then stored as 75 at shift 0. New bonuses weigh more against old ones.
void age_history(Searcher& s) {
    for (int side = WHITE; side <= BLACK; ++side) {
        const int shift = s.historyShift[side];
        for (int from = 0; from < 128; ++from) {
            if (!on_board(from)) continue;
            for (int to = 0; to < 128; ++to)
                if (on_board(to)) s.history[side][from][to] >>= shift;
        }
        s.historyShift[side] = 0;
    }
}
