// Iterative deepening: passes of growing depth over the root list inside a
// window of +-40 around the last score, re-searched on a fail; the decision
// when to stop; the thinking lines, the statistics and the log record.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "movegen/movegen.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/tables.h"
#include "search/report.h"
#include "search/search.h"
#include "search/skill.h"
#include "search/style.h"
#include "search/threads.h"
#include "tablebase/syzygy.h"

bool showWinDrawLoss = false;
int multiPV = 1;

namespace {

// The root bound after a score v outside the window: the whole range, or
// (modern) v moved out by the step, which doubles for the next failure.
int widened_bound(int v, int& step, int direction) {
    if (step == 0) return direction * INFINITE_SCORE;
    const int bound = v + direction * step;
    if (step < 2 * INFINITE_SCORE) step *= 2;
    return bound > INFINITE_SCORE ? INFINITE_SCORE : bound < -INFINITE_SCORE ? -INFINITE_SCORE : bound;
}

// The principal line from the current ply, each of its positions stored
// back into the table as exact, so that the next iteration finds it first;
// with its SAN texts and check and mate marks, for the report.
void settle_line(Searcher& s, int depth, int score, ReportedLine& line) {
    const Move m = s.pv[1][s.ply];
    bool listed = false;
    for (const Move* e = ply_begin(s); e < ply_end(s) && !listed; ++e) listed = same_move(*e, m);
    if (!listed || line.length >= 64) return;
    // A line rebuilt from the table can run on past the mate its score
    // announces, and need not lead to it: its positions get no mate score
    // (the search stored what it proved of them), and the line ends where
    // the mate would be.
    const bool mate = score > MATE_SCORE_BOUND || score < -MATE_SCORE_BOUND;
    if (mate && s.ply >= INFINITE_SCORE + 1 - (score > 0 ? score : -score)) return;
    const int k = line.length++;
    line.moves[k] = m;
    move_to_san(s, m, line.san[k]);
    line.mark[k] = 0;
    if (!mate) store_node(s, depth, score, BOUND_EXACT, false, m);
    if (!make_move(s, m)) return;
    if (in_check(s)) line.mark[k] = is_checkmated(s) ? '#' : '+';
    if (s.ply < s.pvLength[1]) {
        generate_moves(s);
        settle_line(s, depth - 1, -score, line);
    }
    unmake_move(s);
}

// A pass inside the window: its line settled and reported.
void report_result(Searcher& s, int score) {
    ReportedLine line;
    settle_line(s, s.iteration + 1, score, line);
    search_reporter().pass(s, PassKind::RESULT, score, line);
}

void report_fail(Searcher& s, PassKind kind, int score) {
    static const ReportedLine none{};
    search_reporter().pass(s, kind, score, none);
}

// The table's move for the root, when it is a legal move of the root list.
bool is_legal_root_move(Searcher& s, const Move& m) {
    for (Move* e = ply_begin(s); e < ply_end(s); ++e) {
        if (!same_move(*e, m)) continue;
        if (!make_move(s, *e)) return false;
        unmake_move(s);
        return true;
    }
    return false;
}

}  // namespace

Move finish_search(Searcher& s, Move resultMove, int lastDone) {
    s.stats.branchFactor = lastDone > 1 ? s.stats.branchFactor / float(lastDone - 1) : -1.0f;
    resultMove.score = s.rootScore;
    search_reporter().finished(s, resultMove, lastDone);
    return resultMove;
}

namespace {

// The lines of the iteration under way, and those of the last one
// completed, best first.
AnalysisLine found[MAX_MULTI_PV], reported[MAX_MULTI_PV];

// Several best lines: each iteration searches the root once per line with
// the full window, the moves of the lines found before left out, so the
// k-th pass finds the k-th best move. Once an iteration is complete the
// lines are sorted best first and the first `shown` of them reported (one
// alone is reported as the ordinary line). Returns how many lines
// `reported` holds. A budget above 0 bounds the nodes once the first
// iteration is complete, so that every line has been looked at once.
int search_lines(Searcher& s, int lines, int shown, int depthLimit, int& lastDone, long budget = 0) {
    Move* const begin = ply_begin(s);
    Move* const end = ply_end(s);
    const int wanted = lines < int(end - begin) ? lines : int(end - begin);
    int reportedCount = 0;
    for (;; ++s.iteration) {
        for (Move* m = begin; m < end; ++m) m->spare = 0;
        int count = 0;
        for (; count < wanted; ++count) {
            s.rootAlpha = -INFINITE_SCORE;
            s.rootBeta = INFINITE_SCORE;
            search_root(s);
            if (s.passEntry == nullptr || (s.stopSearch && count == 0)) break;
            AnalysisLine& line = found[count];
            line.move = s.passMove;
            line.score = s.passBest;
            line.length = 0;
            for (int i = 1; i < s.pvLength[1] && i < 64; ++i) line.moves[line.length++] = s.pv[1][i];
            s.passEntry->spare = 1;
            if (s.stopSearch) break;
        }
        // A cut-short iteration still tells its best move, if it found one.
        if (count > 0 && (count == wanted || !s.stopSearch || reportedCount == 0)) {
            std::stable_sort(found, found + count, [](const AnalysisLine& a, const AnalysisLine& b) {
                return a.score > b.score;
            });
            for (int k = 0; k < count; ++k) reported[k] = found[k];
            reportedCount = count;
            s.rootScore = reported[0].score;
        }
        if (s.stopSearch && count < wanted) break;
        // No legal move: nothing to report, at any depth.
        if (reportedCount == 0) break;
        s.elapsedTime = read_clock() - s.searchStartTime;
        for (int k = 0; k < reportedCount && k < shown; ++k) {
            s.lineNumber = shown > 1 ? k + 1 : 0;
            for (int i = 0; i < reported[k].length; ++i) s.pv[1][i + 1] = reported[k].moves[i];
            s.pvLength[1] = reported[k].length + 1;
            report_result(s, reported[k].score);
        }
        s.lineNumber = 0;
        // The lines lead the next iteration, best first; the other moves
        // keep the order of their trees' sizes.
        for (int k = 0; k < reportedCount; ++k)
            for (Move* m = begin; m < end; ++m)
                if (same_move(*m, reported[k].move)) m->score = HASH_MOVE_SCORE - k;
        sort_moves(s);
        lastDone = s.iteration;
        if (s.stopSearch || s.elapsedTime > s.budgetAllowance || s.iteration >= depthLimit) break;
        if (budget > 0 && (s.nodeLimit == 0 || budget < s.nodeLimit)) s.nodeLimit = budget;
    }
    for (Move* m = begin; m < end; ++m) m->spare = 0;
    return reportedCount;
}

// A search below full strength: a few candidate lines within the level's
// node budget, reported as the ordinary line unless more were asked for.
int search_lines_at_level(Searcher& s, int level, int depthLimit, int& lastDone) {
    const long outerLimit = s.nodeLimit;
    const long outerMask = s.pollMask;
    // Small budgets need the counter looked at often to be kept.
    s.pollMask = 0x1F;
    const int lines = multiPV > LEVEL_CANDIDATES ? multiPV : LEVEL_CANDIDATES;
    const int depth = level_depth_limit(level) < depthLimit ? level_depth_limit(level) : depthLimit;
    const int count = search_lines(s, lines, multiPV, depth, lastDone, level_node_budget(level));
    s.nodeLimit = outerLimit;
    s.pollMask = outerMask;
    return count;
}

}  // namespace

WinDrawLoss win_draw_loss(int score) {
    if (score > MATE_SCORE_BOUND) return WinDrawLoss{1000, 0, 0};
    if (score < -MATE_SCORE_BOUND) return WinDrawLoss{0, 0, 1000};
    // Each side's chance of winning rises like a logistic curve centred a
    // piece and a half up; what neither wins is a draw.
    auto chance = [](int s) { return 1000.0 / (1.0 + std::exp(-(s - 150) / 60.0)); };
    const int win = int(chance(score) + 0.5);
    const int loss = int(chance(-score) + 0.5);
    return WinDrawLoss{win, 1000 - win - loss, loss};
}

void begin_main_search(Searcher& s, int timeAllowance, int overtime) {
    s.searchStartTime = read_clock();
    start_search_clock(s, timeAllowance, overtime);
    tt_new_search(style.ttBuckets != 0);
    syzygy_new_search();
}

Move begin_search(Searcher& s) {
    Position& p = s.pos;

    // Step 1. Set-up.
    s.rootBeta = INFINITE_SCORE;
    s.rootScore = -INFINITE_SCORE;
    s.rootAlpha = -INFINITE_SCORE;
    s.ply = 1;
    s.plyEnd[0] = s.moveStack;
    s.stopSearch = 0;
    s.iteration = 0;
    s.elapsedTime = 0;
    age_history(s);
    s.table.slotsMade = 0;
    reset_pv(s);
    s.killer1[1] = s.killer2[1] = s.killer1[2] = s.killer2[2] = NO_MOVE_FILLER;
    // A style without counter-moves must not find those of an earlier one.
    if (!style.counterMoves) clear_counter_replies(s);

    // Step 2. The table's word on the root sets the first window.
    Move resultMove = NO_MOVE_FILLER;
    if (const HashEntry* e = tt_probe(s.table, p.key)) {
        s.hashMove[1] = entry_move(*e);
        const int stored = tt_score(*e, 1);
        resultMove = s.hashMove[1];
        s.rootScore = stored;
        switch (tt_bound(*e)) {
        case BOUND_UPPER: s.rootBeta = stored + ASPIRATION; break;
        case BOUND_LOWER: s.rootAlpha = stored - ASPIRATION; break;
        default:
            s.rootAlpha = stored - ASPIRATION;
            s.rootBeta = stored + ASPIRATION;
            rebuild_pv(s, s.hashMove[1]);
            break;
        }
    } else {
        s.hashMove[1].to = NO_SQUARE;
    }

    // Step 3. The root list. Should the search stop before a root move is
    // done, the result must still be a move that can be played.
    Move firstLegal = prepare_root_moves(s);
    // In the tables' reach only the moves that keep their best result stay.
    if (Move* kept = syzygy_filter_root(p, ply_begin(s), ply_end(s)); kept != ply_end(s)) {
        s.plyEnd[1] = kept;
        firstLegal = *ply_begin(s);
    }
    if (s.hashMove[1].to == NO_SQUARE || !is_legal_root_move(s, resultMove)) resultMove = firstLegal;
    reset_stats(s.stats);
    return resultMove;
}

SearchResult lead_search(Searcher& s, Move resultMove, int depthLimit, const char* expectedMoves) {
    SearchResult r{resultMove, 0};
    const int level = playing_level();
    if ((multiPV > 1 || level < FULL_SKILL) && ply_count(s) > 0) {
        const int count = level < FULL_SKILL ? search_lines_at_level(s, level, depthLimit, r.lastDone)
                                             : search_lines(s, multiPV, multiPV, depthLimit, r.lastDone);
        if (count > 0) {
            const int pick = level < FULL_SKILL ? choose_at_level(reported, count, level, s.pos.key) : 0;
            r.move = reported[pick].move;
            s.rootScore = reported[pick].score;
        }
        return r;
    }
    deepen(s, r, depthLimit, expectedMoves);
    return r;
}

void deepen(Searcher& s, SearchResult& r, int depthLimit, const char* expectedMoves) {
    const Position& p = s.pos;
    // The main thread reports and keeps the time; a helper searches until
    // it is called off.
    const bool leads = s.index == 0;
    bool completed = false;
    int expectedHits = 0;
    int prevTime = 0;
    bool stable = false;
    Move stableMove = NO_MOVE_FILLER;
    int widening = style.aspirationStep;
    // The engine's own previous move carries the score think gave it; a
    // game without one counts 0, as moves of the user and the book do.
    const int previousScore = p.historyCount >= 2 ? p.history[p.historyCount - 2].move.score : 0;
    Move& resultMove = r.move;
    int& lastDone = r.lastDone;

    for (;;) {
        if (ply_count(s) == 0) {
            resultMove.to = NO_SQUARE;
            r.noMove = true;
            return;
        }
        search_root(s);
        if (s.rootLegal == 0) {
            resultMove.to = NO_SQUARE;
            r.noMove = true;
            return;
        }
        const int v = s.passBest;

        // A pass that completed no root move has nothing to offer, even
        // when a mated root score from the table left rootAlpha below it.
        if (v <= s.rootAlpha || s.passEntry == nullptr) {
            if (s.stopSearch) {
                if (!leads) break;
                if (completed && v <= -INFINITE_SCORE) break;
                if (s.budgetOvertime <= 0) break;
                // Falling below the window: worth the extra time, once.
                s.timeLimit = add_saturated(s.timeLimit, s.budgetOvertime);
                s.stopSearch = 0;
                s.rootAlpha = -INFINITE_SCORE;
                s.budgetOvertime = 0;
                continue;
            }
            // Nothing scored inside the whole range: the same pass again
            // would return the same, without end.
            if (s.passEntry == nullptr && s.rootAlpha <= -INFINITE_SCORE && s.rootBeta >= INFINITE_SCORE) break;
            if (!completed) s.rootBeta = INFINITE_SCORE;
            s.rootAlpha = widened_bound(v, widening, -1);
            if (leads) report_fail(s, PassKind::FAIL_LOW, v);
            store_node(s, s.iteration + 1, v, BOUND_UPPER, false, s.passMove);
            stable = false;
            completed = false;
            continue;
        }

        resultMove = s.passMove;
        s.passEntry->score = HASH_MOVE_SCORE;
        s.rootScore = v;
        sort_moves(s);

        if (v >= s.rootBeta) {
            // Above the top of the range there is nothing to widen to: the
            // same pass again would return the same, without end (and a
            // pass cut by the table polls no clock).
            const bool atTop = s.rootBeta >= INFINITE_SCORE;
            if (!completed) s.rootAlpha = -INFINITE_SCORE;
            s.rootBeta = widened_bound(v, widening, 1);
            if (leads) report_fail(s, PassKind::FAIL_HIGH, v);
            store_node(s, s.iteration + 1, v, BOUND_LOWER, false, s.passMove);
            if (s.stopSearch || atTop) break;
            completed = false;
            continue;
        }

        if (leads) report_result(s, v);
        if (s.stopSearch) {
            if (!leads || completed) break;
            if (s.budgetOvertime <= 0) break;
            // A re-search that ended inside the window is worth finishing.
            s.timeLimit = add_saturated(s.timeLimit, s.budgetOvertime);
            s.stopSearch = 0;
            s.budgetOvertime = 0;
            continue;
        }

        // Step 5. A completed iteration: stop, or go one ply deeper. The
        // helpers leave the decision to the main thread: theirs would only
        // leave them idle while it goes on.
        if (leads) {
            if (s.elapsedTime > s.budgetAllowance) break;
            // Modern: an iteration begun this late would not finish in time.
            if (style.iterationTime > 0 && s.elapsedTime * 100LL > s.budgetAllowance * (long long)style.iterationTime)
                break;
            if (s.iteration > 1 && (v > INFINITE_SCORE - s.iteration || v < s.iteration - INFINITE_SCORE)) break;
            if (s.rootLegal < 2) break;
        }
        if (leads && expectedMoves == nullptr) {
            // A move that alone beat the window at once and stays best may
            // be played early, unless its score has fallen.
            if (stable && same_move(s.passMove, stableMove)) {
                if (s.elapsedTime > s.budgetAllowance / 5 && v > previousScore - ASPIRATION) break;
            } else if (stable) {
                stable = false;
            }
            if (s.aboveAlpha == 1 && s.iteration == 0) {
                stable = true;
                stableMove = s.passMove;
            }
        }
        if (prevTime != 0) s.stats.branchFactor += float(s.elapsedTime / prevTime);
        prevTime = s.elapsedTime;
        lastDone = s.iteration;
        s.rootAlpha = v - ASPIRATION <= -INFINITE_SCORE ? -INFINITE_SCORE : v - ASPIRATION;
        s.rootBeta = v + ASPIRATION > INFINITE_SCORE ? INFINITE_SCORE : v + ASPIRATION;
        widening = style.aspirationStep;
        ++s.iteration;
        if (expectedMoves != nullptr) {
            char san[16];
            move_to_san(s, resultMove, san);
            if (san_listed(expectedMoves, san)) {
                if (++expectedHits > 2) break;
            } else {
                expectedHits = 0;
            }
        }
        completed = true;
        if (s.iteration > depthLimit) break;
    }
}

Move expected_reply(Searcher& s, const Move& best) {
    Position& p = s.pos;
    Move reply = NO_MOVE_FILLER;
    s.ply = 1;
    generate_moves(s);
    if (best.to == NO_SQUARE || !is_legal_root_move(s, best)) return reply;
    const bool fromLine = s.pvLength[1] > 2 && same_move(s.pv[1][1], best);
    const Move line = s.pv[1][2];
    make_move(s, best);
    Move wanted = NO_MOVE_FILLER;
    if (fromLine) {
        wanted = line;
    } else if (const HashEntry* e = tt_probe(s.table, p.key)) {
        wanted = entry_move(*e);
    }
    generate_moves(s);
    for (Move* e = ply_begin(s); e < ply_end(s); ++e) {
        if (!same_move(*e, wanted) || !make_move(s, *e)) continue;
        unmake_move(s);
        reply = *e;
        break;
    }
    unmake_move(s);
    s.ply = 1;
    generate_moves(s);
    return reply;
}
