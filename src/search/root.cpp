// The root: one list for the whole of think, reordered between iterations
// by the size of each move's tree; one pass over it per iteration; and the
// one-ply search that stands in for the interior search in the first
// iteration.
#include <cstdio>

#include "eval/evaluate.h"
#include "movegen/movegen.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "search/report.h"
#include "search/search.h"
#include "search/threads.h"

namespace {

// Move types the one-ply search looks at even when they do not check.
constexpr bool forcing_type(int type) { return type <= CASTLE_QUEENSIDE; }

}  // namespace

Move prepare_root_moves(Searcher& s) {
    generate_moves(s);
    if (in_check(s)) filter_evasions(s);
    sort_moves(s);
    // The first legal move, should the search stop before it completes one.
    for (Move* m = ply_begin(s); m < ply_end(s); ++m) {
        if (make_move(s, *m)) {
            unmake_move(s);
            return *m;
        }
    }
    return NO_MOVE_FILLER;
}

void search_root(Searcher& s) {
    Position& p = s.pos;
    start_accumulators(s);
    Move* const begin = ply_begin(s);
    Move* const end = ply_end(s);
    for (Move* m = begin; m < end; ++m) m->score = -INFINITE_SCORE;
    int alpha = s.rootAlpha;
    bool pvFound = false;
    s.rootLegal = 0;
    s.aboveAlpha = 0;
    s.passBest = -INFINITE_SCORE;
    s.passMove = NO_MOVE_FILLER;
    s.passEntry = nullptr;

    for (Move* m = begin; m < end; ++m) {
        // A move already reported as a better analysis line.
        if (m->spare) continue;
        if (s.index == 0 && verbose) search_reporter().root_move(s, *m, int(m - begin) + 1, int(end - begin));
        if (!make_searched(s, *m)) {
            m->score = -INFINITE_SCORE;
            continue;
        }
        ++s.rootLegal;
        const long nodesBefore = (s.stats.nodes + s.stats.qnodes) / 1000;
        // Checks and pawns reaching the seventh rank look one ply deeper;
        // there is no recapture at the root.
        int ext = 0;
        if (in_check(s) || (p.board[m->to].type == PAWN && is_seventh_rank(m->to)))
            ext = 1;

        int score;
        if (s.iteration == 0) {
            score = -search_one_ply(s);
        } else if (pvFound) {
            score = -search(s, -alpha - 1, -alpha, s.iteration + ext, ALLOW_NULL);
            if (!s.stopSearch && alpha < score && score < s.rootBeta)
                score = -search(s, -s.rootBeta, -alpha, s.iteration + ext, ALLOW_NULL);
        } else {
            score = -search(s, -s.rootBeta, -alpha, s.iteration + ext, ALLOW_NULL);
        }
        unmake_searched(s);
        if (s.stopSearch) break;

        if (s.iteration == 0) {
            m->score = score;
            if (score > s.rootAlpha) ++s.aboveAlpha;
        } else {
            m->score = int((s.stats.nodes + s.stats.qnodes) / 1000 - nodesBefore);
        }
        s.elapsedTime = read_clock() - s.searchStartTime;

        if (score <= s.passBest) continue;
        s.passBest = score;
        s.passMove = *m;
        s.passEntry = m;
        if (score <= alpha) continue;
        if (score >= s.rootBeta) {
            // Captures and queen promotions are found early anyway.
            if (m->type > PROMOTE_QUEEN) note_good_move(s, *m, (s.iteration + ext + 1) * (s.iteration + ext + 1));
            break;
        }
        update_pv(s, *m);
        alpha = score;
        pvFound = true;
    }
}

int search_one_ply(Searcher& s) {
    Position& p = s.pos;
    ++s.stats.nodes;
    s.pvLength[s.ply] = s.ply;
    if (s.ply >= SEARCH_PLY_LIMIT) return INFINITE_SCORE;
    if (s.ply > s.stats.selDepth) s.stats.selDepth = s.ply;

    if (p.fiftyCount > 3 && (is_repetition(s) || fifty_move_draw(s))) return 0;
    // The opponent's claim of a third repetition (see the interior search).
    if (s.ply == 2 && reply_repeats_third_time(s)) return 0;
    // This node counts in nodes but polls on the quiescence count.
    if (poll_clock(s, s.stats.qnodes)) return 0;

    s.killer1[s.ply + 1].from = NO_SQUARE;
    if (HashEntry* e = tt_probe(s.table, p.key)) {
        s.hashMove[s.ply] = entry_move(*e);
        const int stored = tt_score(*e, s.ply);
        const int bound = tt_bound(*e);
        if ((bound == BOUND_UPPER && stored <= -INFINITE_SCORE) || (bound == BOUND_LOWER && stored >= INFINITE_SCORE)) {
            count_stale_hit(s, *e);
            return stored;
        }
        if (bound == BOUND_EXACT) {
            count_stale_hit(s, *e);
            if (-INFINITE_SCORE < stored && stored < INFINITE_SCORE) rebuild_pv(s, s.hashMove[s.ply]);
            return stored;
        }
    } else {
        s.hashMove[s.ply].from = NO_SQUARE;
    }
    Move bestMove = s.hashMove[s.ply];

    const bool inCheck = in_check(s);
    const int standPat = inCheck ? s.ply + MATED_AT_ZERO : bounded_evaluation(s);
    if (standPat >= INFINITE_SCORE) {
        store_node(s, 0, standPat, BOUND_LOWER, false, bestMove);
        return standPat;
    }
    int alpha = standPat > -INFINITE_SCORE ? standPat : -INFINITE_SCORE;
    int best = standPat;
    int bestSearched = -INFINITE_SCORE;
    int bound = BOUND_UPPER;
    // A quiet reply that is not looked at inherits the score of the reply
    // before it.
    int score = standPat;

    generate_moves(s);
    int legalCount = 0;
    for (Move* m = ply_begin(s); m < ply_end(s); ++m) {
        pick_next_move(s, m);
        if (inCheck && !may_evade(s.pos, *m)) continue;
        if (!make_searched(s, *m)) continue;
        ++legalCount;
        if (inCheck || in_check(s) || forcing_type(m->type)) score = -quiesce(s, -INFINITE_SCORE, -alpha);
        unmake_searched(s);

        if (score <= bestSearched) continue;
        if (score > alpha && score >= INFINITE_SCORE) {
            if (m->score < CAPTURE_BASE) note_good_move(s, *m, 1);
            ++s.stats.failHighs;
            if (legalCount == 1) ++s.stats.failHighsFirst;
            store_node(s, 0, score, BOUND_LOWER, false, *m);
            return score;
        }
        if (alpha < score && score < INFINITE_SCORE) {
            update_pv(s, *m);
            alpha = score;
            bound = BOUND_EXACT;
        }
        bestMove = *m;
        bestSearched = score;
        if (score > best) best = score;
    }

    if (legalCount == 0) {
        best = inCheck ? s.ply + MATED_AT_ZERO : 0;
        store_node(s, 0, best, BOUND_EXACT, false, bestMove);
        return best;
    }
    if (bestMove.score < CAPTURE_BASE) note_good_move(s, bestMove, 1);
    store_node(s, 0, best, bound, false, bestMove);
    return best;
}
