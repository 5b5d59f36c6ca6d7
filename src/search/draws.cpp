#include "search/draws.h"

#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/position.h"

namespace {

// How often the position stood before with the same side to move, counted
// up to 'most': only every second record can hold it, and no position
// before the last irreversible move can come back.
int earlier_occurrences(const Position& p, int most) {
    const int oldest = p.historyCount - p.fiftyCount;
    int earlier = 0;
    for (int i = p.historyCount - 4; i >= oldest && i >= 0 && earlier < most; i -= 2)
        if (key_equal(p.key, p.history[i].key)) ++earlier;
    return earlier;
}

}  // namespace

bool is_repetition(Searcher& s) { return earlier_occurrences(s.pos, 1) > 0; }

// A position met once inside the search is met again only by choice, so it
// is a draw; a position from the game before the root needs to have come up
// twice before it does, or the engine would shy away from positions that
// merely occurred once.
bool is_repetition_in_search(Searcher& s) {
    if (s.ply > 4) return is_repetition(s);
    const Position& p = s.pos;
    const int oldest = p.historyCount - p.fiftyCount;
    const int rootRecord = p.historyCount - s.ply + 1;
    int earlier = 0;
    for (int i = p.historyCount - 4; i >= oldest && i >= 0; i -= 2) {
        if (!key_equal(p.key, p.history[i].key)) continue;
        if (i >= rootRecord || ++earlier == 2) return true;
    }
    return false;
}

bool reply_repeats_third_time(Searcher& s) {
    Position& p = s.pos;
    // Two earlier occurrences of a position after the reply need eight
    // reversible half-moves behind it.
    if (p.fiftyCount < 7) return false;
    generate_moves(s);
    for (Move* m = ply_begin(s); m < ply_end(s); ++m) {
        if (!make_move(s, *m)) continue;
        const int earlier = earlier_occurrences(p, 2);
        unmake_move(s);
        if (earlier == 2) return true;
    }
    return false;
}

bool fifty_move_draw(Searcher& s) {
    if (s.pos.fiftyCount < s.drawHalfMoves) return false;
    return !(in_check(s) && is_checkmated(s));
}

bool is_checkmated(Searcher& s) {
    Position& p = s.pos;
    if (s.ply >= SEARCH_PLY_LIMIT) return false;
    generate_moves(s);
    const Square king = p.pieces[p.sideToMove].squares[0];
    for (const Move* m = ply_begin(s); m < ply_end(s); ++m) {
        // Nothing that lands off every line and jump through the king can
        // answer a check.
        if (square_relation(king - m->to) == 0) continue;
        if (make_move(s, *m)) {
            unmake_move(s);
            return false;
        }
    }
    return true;
}
