// The quiescence search: the side to move may stand on its evaluation and
// otherwise tries captures (every legal evasion when in check), skipping
// those that cannot bring the material near alpha unless they give check.
// The modern style also passes over captures that lose by exchange.
#include "eval/evaluate.h"
#include "eval/personality.h"
#include "movegen/movegen.h"
#include "position/exchange.h"
#include "position/makemove.h"
#include "search/search.h"
#include "search/style.h"

namespace {

// Modern style: a capture that loses material on its square is not worth a
// node (promotions are always looked at).
bool loses_by_exchange(const Position& p, const Move& m) {
    return style.seeQuiescence && !is_promotion(m.type) && static_exchange(p, m) < 0;
}

}  // namespace

int quiesce(Searcher& s, int alpha, int beta) {
    Position& p = s.pos;
    if (s.ply > s.stats.selDepth) s.stats.selDepth = s.ply;
    ++s.stats.qnodes;
    if (s.ply >= SEARCH_PLY_LIMIT) return beta;
    s.pvLength[s.ply] = s.ply;

    if (p.fiftyCount > 3 && (is_repetition(s) || fifty_move_draw(s))) return 0;
    // Only the clock: input stops the search at the interior polls.
    if (poll_clock(s, s.stats.qnodes)) return 0;

    s.killer1[s.ply + 1].to = NO_SQUARE;
    s.killer2[s.ply + 1].to = NO_SQUARE;
    if (HashEntry* e = tt_probe(s.table, p.key)) {
        s.hashMove[s.ply] = entry_move(*e);
        const int stored = tt_score(*e, s.ply);
        const int bound = tt_bound(*e);
        if ((bound == BOUND_UPPER && stored <= alpha) || (bound == BOUND_LOWER && stored >= beta)) {
            count_stale_hit(s, *e);
            return stored;
        }
        if (bound == BOUND_EXACT) {
            count_stale_hit(s, *e);
            if (alpha < stored && stored < beta) rebuild_pv(s, s.hashMove[s.ply]);
            return stored;
        }
    } else {
        s.hashMove[s.ply].to = NO_SQUARE;
    }
    Move bestMove = s.hashMove[s.ply];

    const bool inCheck = in_check(s);
    const int standPat = inCheck ? s.ply + MATED_AT_ZERO : bounded_evaluation(s);
    if (standPat > alpha) {
        if (standPat >= beta) {
            store_node(s, 0, standPat, BOUND_LOWER, false, bestMove);
            return standPat;
        }
        alpha = standPat;
    }

    if (inCheck)
        generate_moves(s);
    else
        generate_captures(s);

    const int margin = personality.futilityMargin;
    int best = standPat;
    int bestSearched = -INFINITE_SCORE;
    int bound = BOUND_UPPER;
    int legalCount = 0;
    for (Move* m = ply_begin(s); m < ply_end(s); ++m) {
        pick_next_move(s, m);
        if (inCheck && !may_evade(s.pos, *m)) continue;
        if (!inCheck && loses_by_exchange(p, *m)) continue;
        if (!make_searched(s, *m)) continue;
        ++legalCount;
        int score;
        const int estimate = material_estimate(s, margin);
        if (inCheck || in_check(s) || estimate > alpha)
            score = -quiesce(s, -beta, -alpha);
        else
            score = estimate;
        unmake_searched(s);

        if (score <= bestSearched) continue;
        if (score > alpha && score >= beta) {
            if (m->score < HISTORY_CEILING) note_good_move(s, *m, 1);
            ++s.stats.failHighs;
            if (legalCount == 1) ++s.stats.failHighsFirst;
            store_node(s, 0, score, BOUND_LOWER, false, *m);
            return score;
        }
        if (score > alpha && score < beta) {
            update_pv(s, *m);
            alpha = score;
            bound = BOUND_EXACT;
        }
        bestMove = *m;
        bestSearched = score;
        if (score > best) best = score;
    }

    if (legalCount == 0 && inCheck) {
        best = s.ply + MATED_AT_ZERO;
        bound = BOUND_EXACT;
    } else if (bound == BOUND_EXACT && bestMove.score < HISTORY_CEILING) {
        note_good_move(s, bestMove, 1);
    }
    store_node(s, 0, best, bound, false, bestMove);
    return best;
}
