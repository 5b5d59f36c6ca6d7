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

namespace {

// Modern style: a capture that loses material on its square is not worth a
// node (promotions are always looked at).
bool loses_by_exchange(const Position& p, const Move& m) {
    return style.seeQuiescence && !is_promotion(m.type) && static_exchange(p, m) < 0;
}

}  // namespace

int quiesce(Searcher& s, int alpha, int beta) {
    Position& p = position;
    if (ply > stats.selDepth) stats.selDepth = ply;
    ++stats.qnodes;
    if (ply >= SEARCH_PLY_LIMIT) return beta;
    s.pvLength[ply] = ply;

    if (p.fiftyCount > 3 && (is_repetition() || fifty_move_draw())) return 0;
    // Only the clock: input stops the search at the interior polls.
    if (poll_clock(s, stats.qnodes)) return 0;

    killer1[ply + 1].to = NO_SQUARE;
    killer2[ply + 1].to = NO_SQUARE;
    if (HashEntry* e = tt_probe(p.key)) {
        hashMove[ply] = entry_move(*e);
        const int stored = tt_score(*e, ply);
        const int bound = tt_bound(*e);
        if ((bound == BOUND_UPPER && stored <= alpha) || (bound == BOUND_LOWER && stored >= beta)) {
            count_stale_hit(*e);
            return stored;
        }
        if (bound == BOUND_EXACT) {
            count_stale_hit(*e);
            if (alpha < stored && stored < beta) rebuild_pv(s, hashMove[ply]);
            return stored;
        }
    } else {
        hashMove[ply].to = NO_SQUARE;
    }
    Move bestMove = hashMove[ply];

    const bool inCheck = in_check();
    const int standPat = inCheck ? ply + MATED_AT_ZERO : bounded_evaluation(s, p);
    if (standPat > alpha) {
        if (standPat >= beta) {
            store_node(0, standPat, BOUND_LOWER, false, bestMove);
            return standPat;
        }
        alpha = standPat;
    }

    if (inCheck)
        generate_moves();
    else
        generate_captures();

    const int margin = personality.futilityMargin;
    int best = standPat;
    int bestSearched = -INFINITE_SCORE;
    int bound = BOUND_UPPER;
    int legalCount = 0;
    for (Move* m = ply_begin(); m < ply_end(); ++m) {
        pick_next_move(m);
        if (inCheck && !may_evade(*m)) continue;
        if (!inCheck && loses_by_exchange(p, *m)) continue;
        if (!make_searched(s, p, *m)) continue;
        ++legalCount;
        int score;
        const int estimate = material_estimate(margin);
        if (inCheck || in_check() || estimate > alpha)
            score = -quiesce(s, -beta, -alpha);
        else
            score = estimate;
        unmake_searched(s, p);

        if (score <= bestSearched) continue;
        if (score > alpha && score >= beta) {
            if (m->score < 128) note_good_move(*m, 1);
            ++stats.failHighs;
            if (legalCount == 1) ++stats.failHighsFirst;
            store_node(0, score, BOUND_LOWER, false, *m);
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
        best = ply + MATED_AT_ZERO;
        bound = BOUND_EXACT;
    } else if (bound == BOUND_EXACT && bestMove.score < 128) {
        note_good_move(bestMove, 1);
    }
    store_node(0, best, bound, false, bestMove);
    return best;
}
