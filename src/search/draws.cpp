// Repetition and the clock and input polls of the searches.
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "platform/platform.h"
#include "position/makemove.h"
#include "position/position.h"
#include "search/search.h"
#include "search/threads.h"

int timeLimit = 0;

namespace {

bool out_of_nodes(const Searcher& s) { return s.nodeLimit > 0 && s.stats.nodes + s.stats.qnodes >= s.nodeLimit; }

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

void set_poll_interval(Searcher& s, int timeAllowance) {
    // A move of a few milliseconds must not overrun them by a poll interval
    // of 8192 nodes; reading the clock is cheap, so short moves look often.
    s.activePollMask = timeAllowance < 100 ? 0x7F : timeAllowance < 100000 ? 0x3FF : 0x1FFF;
}

bool clock_out(Searcher& s) {
    if (s.index != 0) return helper_poll_stops(s);
    if (read_clock() < timeLimit && !out_of_nodes(s)) return false;
    s.stopSearch = 1;
    return true;
}

bool clock_or_input_out(Searcher& s) {
    if (s.index != 0) return helper_poll_stops(s);
    if (read_clock() < timeLimit && !out_of_nodes(s) && !(s.pollInput && input_pending())) return false;
    s.stopSearch = 1;
    return true;
}
