// The interior search: fail-soft principal-variation alpha-beta over whole
// plies, with the draw tests, table cut-offs, a null move reduced by two
// plies, internal iterative deepening on nodes that carry the root window,
// the single-reply and mate-threat extensions of a node, the recapture,
// seventh-rank and check extensions of a move, and futility pruning at the
// last ply. The modern style adds pruning by the static evaluation (reverse
// futility, razoring, futility at the last plies), late-move pruning and
// reductions, history pruning, internal iterative reduction, null windows
// after the first move, limits on the extensions, an adaptive and verified
// null move, history penalties, counter-moves, continuation history,
// singular extensions and the table's bound as evaluation, each switched
// by its style value.
#include <cmath>

#include "eval/personality.h"
#include "movegen/movegen.h"
#include "platform/platform.h"
#include "position/exchange.h"
#include "position/makemove.h"
#include "position/tables.h"
#include "search/search.h"
#include "search/style.h"
#include "tablebase/syzygy.h"

namespace {

// Passing the move by hand: no attack maps change, so only the key, the
// sides, the en-passant square, the counters and one record do.
void make_null_move(Searcher& s, Position& p) {
    open_ply_list(s);
    ++s.ply;
    UndoRecord& r = p.history[p.historyCount];
    r.move = NO_MOVE_FILLER;
    r.capturedSide = NO_SIDE;
    r.capturedType = EMPTY;
    r.capturedSlot = NO_SLOT;
    r.fiftyCount = p.fiftyCount;
    r.castling = p.castling;
    r.epSquare = p.epSquare;
    r.key = p.key;
    r.materialBalance = p.material[p.sideToMove] - p.material[p.opponent];
    key_xor(p.key, EnPassantKeys[p.epSquare]);
    key_xor(p.key, EnPassantKeys[0]);
    p.key.low = ~p.key.low;
    p.key.high = ~p.key.high;
    p.epSquare = 0;
    ++p.fiftyCount;
    ++p.historyCount;
    p.sideToMove ^= 1;
    p.opponent ^= 1;
    // Below a null move the game is further from the fifty-move limit than
    // the board shows.
    s.drawHalfMoves += 50;
}

void unmake_null_move(Searcher& s, Position& p) {
    s.drawHalfMoves -= 50;
    --p.historyCount;
    const UndoRecord& r = p.history[p.historyCount];
    p.key = r.key;
    p.fiftyCount = r.fiftyCount;
    p.castling = r.castling;
    p.epSquare = r.epSquare;
    p.sideToMove ^= 1;
    p.opponent ^= 1;
    --s.ply;
}

// The move just made takes back on the square where the opponent's last
// move landed, and restores the material balance that stood before it.
bool is_recapture(const Position& p, const Move& m) {
    const UndoRecord& last = p.history[p.historyCount - 2];
    return m.to == last.move.to &&
           p.material[p.sideToMove] - p.material[p.opponent] == last.materialBalance;
}

int child_search(Searcher& s, int alpha, int beta, int depth, int flags) {
    return depth > 0 ? search(s, alpha, beta, depth, flags) : quiesce(s, alpha, beta);
}

// ln(depth) * ln(move number) * 100, for the late-move reductions.
struct LogProducts {
    int v[64][256];
    LogProducts() : v() {
        for (int d = 1; d < 64; ++d)
            for (int m = 1; m < 256; ++m) v[d][m] = int(std::log(double(d)) * std::log(double(m)) * 100);
    }
};
const LogProducts logProducts;

// The mover has just moved: its history counter at its side's shift says
// how often this move cut before (about 0..128).
uint32_t history_of(Searcher& s, const Move& m) {
    const int side = s.pos.opponent;
    return s.history[side][m.from][m.to] >> s.historyShift[side];
}

int history_reduction(Searcher& s, const Move& m) {
    const uint32_t h = history_of(s, m);
    return h == 0 ? 1 : h >= 64 ? -1 : 0;
}

// The man that just gave check on `to` is defended there, or the checked
// side cannot take it: a check that only gives the man away is no reason
// to look deeper.
bool check_holds(const Position& p, Square to) {
    const AttackMap word = p.attacks[to];
    return (word & OpponentMask[p.opponent]) == 0 || (word & OpponentMask[p.sideToMove]) != 0;
}

// Late-move reductions (modern style): a quiet move late in the order, that
// neither checks nor was extended nor is a killer, is looked at less deep
// first; only a move that beats alpha there is searched at full depth.
int late_move_reduction(Searcher& s, int depth, int moveNumber, const Move& m, bool inCheck, int ext, bool improving,
                        bool pvNode, const FollowRows& rows) {
    if (style.lmrMoves == 0 || depth < style.lmrDepth || moveNumber <= style.lmrMoves) return 0;
    if (inCheck || ext != 0 || !is_quiet(m) || m.score >= KILLER2_SCORE) return 0;
    if (in_check(s)) return 0;
    const int d = depth < 64 ? depth : 63;
    const int n = moveNumber < 256 ? moveNumber : 255;
    int r = (style.lmrBase + logProducts.v[d][n] * 100 / style.lmrDivisor) / 100;
    if (style.lmrHistory) r += history_reduction(s, m);
    if (style.lmrImproving && !improving) ++r;
    if (style.lmrPrincipal && pvNode) --r;
    // The move has been made: its man stands on its target, but for a
    // Chess960 castling, whose target is the rook's start.
    if (style.followHistory) {
        const int moved = m.type == CASTLE_KINGSIDE || m.type == CASTLE_QUEENSIDE ? KING : s.pos.board[m.to].type;
        r -= follow_score(rows, moved, m.to) / 8192;
    }
    // Never straight into the quiescence search.
    if (r <= 0) return 0;
    return r < depth - 1 ? r : depth - 2;
}

bool style_uses_static_eval() {
    return style.rfpDepth > 0 || style.razorDepth > 0 || style.nullAdaptive > 0 || style.futilityDepth > 0 ||
           style.lmpDepth > 0;
}

// Reverse futility: so far above beta that no quiet reply is likely to
// bring it back.
bool reverse_futile(int depth, int beta, int staticEval, bool improving) {
    return depth <= style.rfpDepth && beta < MATE_SCORE_BOUND && beta > -MATE_SCORE_BOUND &&
           staticEval - style.rfpMargin * (depth - (improving ? 1 : 0)) >= beta;
}

// Null-move reduction of the modern style, in plies below this node.
int null_reduction(int depth, int staticEval, int beta) {
    const int margin = (staticEval - beta) / 200;
    return 3 + depth / 4 + (margin < 3 ? margin : 3);
}

// Late-move pruning: how many quiet moves a shallow node looks at.
bool beyond_late_move_count(int depth, int moveNumber, bool improving) {
    if (depth > style.lmpDepth) return false;
    const int count = style.lmpBase + depth * depth;
    return moveNumber > (improving ? count + count / 2 : count);
}

// Exchange ordering: a capture that loses by exchange goes behind the quiet
// moves, once; true when it moved, so that the next best is picked. The
// spare byte remembers the verdict: EXCHANGE_HOLDS spares the pruning test
// a second exchange.
constexpr int LOSING_CAPTURE_SCORE = -600;
constexpr uint8_t EXCHANGE_HOLDS = 1, EXCHANGE_LOSES = 2;
bool defer_losing_capture(const Position& p, Move& m) {
    if (m.spare != 0 || !is_capture(m.type) || m.score >= HASH_MOVE_SCORE) return false;
    const int gain = static_exchange(p, m);
    m.spare = gain >= 0 ? EXCHANGE_HOLDS : EXCHANGE_LOSES;
    if (gain >= 0) return false;
    m.score = LOSING_CAPTURE_SCORE + gain / 8;
    return true;
}

// The singular test: the best of the node's moves other than `excluded`
// at that depth, by null windows at `limit`, stopping at the first that
// reaches it. Nothing is stored, as the result is not the node's.
int best_excluding(Searcher& s, const Move& excluded, int limit, int depth) {
    int best = -INFINITE_SCORE;
    for (Move* m = ply_begin(s); m < ply_end(s); ++m) {
        pick_next_move(s, m);
        if (same_move(*m, excluded) || !make_searched(s, *m)) continue;
        const int score = -child_search(s, -limit, -limit + 1, depth - 1, ALLOW_NULL);
        unmake_searched(s);
        if (s.stopSearch) return 0;
        if (score > best) best = score;
        if (best >= limit) break;
    }
    return best;
}

// Scores the move in the node's list as the table's move would be.
void put_first(Searcher& s, const Move& best) {
    for (Move* m = ply_begin(s); m < ply_end(s); ++m)
        if (same_move(*m, best)) m->score = HASH_MOVE_SCORE;
}

}  // namespace

int search(Searcher& s, int alpha, int beta, int depth, int flags) {
    Position& p = s.pos;
    ++s.stats.nodes;
    if (s.ply >= SEARCH_PLY_LIMIT) return beta;
    s.pvLength[s.ply] = s.ply;

    // Step 1. No line from here can do better than being mated here.
    const int matedHere = s.ply + MATED_AT_ZERO;
    if (matedHere > alpha) {
        if (matedHere >= beta) return matedHere;
        alpha = matedHere;
    }
    int best = matedHere;

    // Step 2. Clock and input.
    if (poll_clock_and_input(s, s.stats.nodes)) return 0;

    Move bestMove = NO_MOVE_FILLER;
    const bool inCheck = in_check(s);
    bool threat = false;
    // What the table said of this node, for the singular extension and the
    // table-bound evaluation; both pass over a mate score, so it is not kept.
    int tableDepth = -1, tableBound = 0, tableScore = 0;

    // Step 3. Draws and the table; a reduced pass of the parent has neither.
    if (!(flags & IID_PASS)) {
        if (p.fiftyCount > 3 && (is_repetition_in_search(s) || fifty_move_draw(s))) return 0;
        // After the root's move the opponent may claim a draw by a third
        // repetition: the table's word on this node, from a search that
        // did not see the game's history, must not hide it from a root
        // that wants more than a draw.
        if (s.ply == 2 && beta <= 0 && reply_repeats_third_time(s)) return 0;
        s.killer1[s.ply + 1].to = NO_SQUARE;
        s.killer2[s.ply + 1].to = NO_SQUARE;
        if (HashEntry* e = tt_probe(s.table, p.key)) {
            s.hashMove[s.ply] = entry_move(*e);
            threat = (e->flags & MATE_THREAT) != 0;
            const int stored = tt_score(*e, s.ply);
            const int bound = tt_bound(*e);
            if (stored < MATE_SCORE_BOUND && stored > -MATE_SCORE_BOUND) {
                tableDepth = e->depth;
                tableBound = bound;
                tableScore = stored;
            }
            if (e->depth >= depth) {
                if (bound == BOUND_UPPER) {
                    if (stored <= alpha) {
                        tt_touch(s.table, *e);
                        return stored;
                    }
                    if (stored < beta) flags &= ~ALLOW_NULL;
                } else if (bound == BOUND_LOWER) {
                    if (stored >= beta) {
                        tt_touch(s.table, *e);
                        return stored;
                    }
                } else {
                    tt_touch(s.table, *e);
                    if (alpha < stored && stored < beta) rebuild_pv(s, s.hashMove[s.ply]);
                    return stored;
                }
            } else if (e->depth >= depth - 2 && bound != BOUND_LOWER && stored < beta) {
                // A near-depth result below beta says the null move would
                // not cut either.
                flags &= ~ALLOW_NULL;
            }
        } else {
            s.hashMove[s.ply].to = NO_SQUARE;
        }
    }

    // Step 3, continued. The endgame tables, once a capture or a pawn move has
    // brought the men down to them: their verdict is the node's score.
    if (s.ply > 1 && !(flags & IID_PASS) && syzygy_probe_due(p, depth)) {
        int verdict;
        if (syzygy_probe_wdl(p, s.ply, verdict)) {
            store_node(s, depth, verdict, BOUND_EXACT, false, NO_MOVE_FILLER);
            return verdict;
        }
    }

    // Step 3a (modern). The static evaluation, and the cuts that trust it
    // off the principal line.
    const bool pvNode = beta - alpha > 1;
    int staticEval = NO_EVAL;
    if (!inCheck && style_uses_static_eval()) staticEval = bounded_evaluation(s);
    s.nodeEval[s.ply + Searcher::EVAL_OFFSET] = staticEval;
    const int twoBack = s.nodeEval[s.ply];
    const bool improving = staticEval != NO_EVAL && twoBack != NO_EVAL && staticEval > twoBack;
    // Modern: a table bound on the right side of the static evaluation is
    // the better guess of the node's worth for the cuts below.
    if (style.tableEval && staticEval != NO_EVAL && tableDepth >= 0 &&
        (tableBound == BOUND_EXACT || (tableBound == BOUND_LOWER) == (tableScore > staticEval)))
        staticEval = tableScore;
    if (style.counterMoves) set_counter_reply(s);
    const FollowRows rows = style.followHistory ? follow_rows(s) : FollowRows{{nullptr, nullptr}};
    if (!pvNode && staticEval != NO_EVAL && !threat && !(flags & IID_PASS)) {
        if (reverse_futile(depth, beta, staticEval, improving)) return staticEval;
        if (depth <= style.razorDepth && staticEval + style.razorMargin * depth < alpha) {
            const int v = quiesce(s, alpha, alpha + 1);
            if (s.stopSearch) return 0;
            if (v <= alpha) return v;
        }
    }

    // Step 4. Null move: if passing still holds beta, so will a real move.
    // Not with a lone minor piece, where zugzwang is too likely.
    if ((flags & ALLOW_NULL) && !(flags & IID_PASS) && p.phase[p.sideToMove] > 4 && !inCheck &&
        !threat && (!style.nullAdaptive || (!pvNode && staticEval >= beta))) {
        const int nullDepth = style.nullAdaptive ? depth - null_reduction(depth, staticEval, beta) : depth - 3;
        make_null_move(s, p);
        if (evalStyle.networkEval) s.accumulators->push(p);
        int score = nullDepth > 0 ? -search(s, -beta, -beta + 1, nullDepth, 0) : -quiesce(s, -beta, -beta + 1);
        if (evalStyle.networkEval) s.accumulators->pop();
        unmake_null_move(s, p);
        if (s.stopSearch) return 0;
        if (score >= beta && style.nullAdaptive) {
            // A mate seen only after passing proves nothing.
            if (score > MATE_SCORE_BOUND) score = beta;
            // Deep down a zugzwang costs most: the same node searched
            // without passing must hold beta too.
            if (style.nullVerifyDepth > 0 && depth >= style.nullVerifyDepth && nullDepth > 0) {
                const int v = search(s, beta - 1, beta, nullDepth, 0);
                if (s.stopSearch) return 0;
                if (v < beta) score = -INFINITE_SCORE;
            }
        }
        if (score >= beta) {
            ++s.stats.redNull;
            return score;
        }
        // Passing would let the opponent mate at once.
        if (score == s.ply + 1 - INFINITE_SCORE) threat = true;
    }

    // Step 5. Internal iterative deepening finds a first move for a node on
    // the root window that the table knows nothing of. The node then walks
    // the list the last reduced pass left behind.
    const bool rootWindow = (s.ply & 1) ? (alpha == s.rootAlpha && beta == s.rootBeta)
                                      : (alpha == -s.rootBeta && beta == -s.rootAlpha);
    if (depth > 2 && s.hashMove[s.ply].to == NO_SQUARE && rootWindow) {
        const int passFlags = (flags & ~ALLOW_NULL) | IID_PASS;
        const int v = search(s, alpha, beta, depth - 2, passFlags);
        if (s.stopSearch) return 0;
        if (v <= alpha)
            search(s, -INFINITE_SCORE, alpha + 1, depth - 2, passFlags);
        else if (v >= beta)
            search(s, beta - 1, INFINITE_SCORE, depth - 2, passFlags);
        if (s.stopSearch) return 0;
        s.hashMove[s.ply] = s.pv[s.ply][s.ply];
        if (style.iidOrdering) put_first(s, s.hashMove[s.ply]);
    } else {
        generate_moves(s);
        order_by_follow_ups(s, rows);
        // Modern: without a first move the node is likely not worth its
        // full depth.
        if (style.iirDepth > 0 && depth >= style.iirDepth && s.hashMove[s.ply].to == NO_SQUARE && !(flags & IID_PASS))
            --depth;
    }

    // Step 6. Node extensions: a forced reply, or a mate threat.
    bool extended = false;
    if (inCheck) {
        const int n = filter_evasions(s);
        if (n == 0) {
            store_node(s, depth, matedHere, BOUND_EXACT, false, NO_MOVE_FILLER);
            return matedHere;
        }
        if (n == 1) {
            ++s.stats.extSingleReply;
            extended = true;
            ++depth;
        }
    }
    if (!extended && threat) {
        ++s.stats.extMateThreat;
        extended = true;
        ++depth;
    }

    // Step 6a (modern). Singular extension: the table's move is searched a
    // ply deeper when no other move comes near its score at half the depth.
    // When others reach that even above beta, the node is cut.
    bool singular = false;
    if (!extended && style.singularDepth > 0 && depth >= style.singularDepth && !(flags & IID_PASS) &&
        s.hashMove[s.ply].to != NO_SQUARE && tableDepth >= depth - 3 && tableBound != BOUND_UPPER) {
        const int singularBeta = tableScore - 2 * depth;
        const int v = best_excluding(s, s.hashMove[s.ply], singularBeta, depth / 2);
        if (s.stopSearch) return 0;
        if (v < singularBeta) {
            singular = true;
        } else if (singularBeta >= beta) {
            return singularBeta;
        }
    }

    // Step 7. The moves, best-first.
    const int childFlags = (flags & ~IID_PASS) | ALLOW_NULL;
    const bool futilityOK = (flags & ALLOW_NULL) != 0;
    const int margin = personality.futilityMargin;
    int bound = BOUND_UPPER;
    int legalCount = 0;
    const bool exchangePruning = !pvNode && !inCheck && depth <= style.seePruneDepth;
    const bool latePruning = !inCheck && !extended && staticEval != NO_EVAL && depth <= style.lmpDepth;
    // Modern: far below the iteration's depth, lines are not stretched further.
    const bool mayExtend = style.extensionPlyFactor == 0 || s.ply <= style.extensionPlyFactor * (s.iteration + 1);
    for (Move* m = ply_begin(s); m < ply_end(s); ++m) {
        pick_next_move(s, m);
        if (style.seeOrdering)
            while (defer_losing_capture(p, *m)) pick_next_move(s, m);
        if (exchangePruning && legalCount > 0 && best > -MATE_SCORE_BOUND && is_capture(m->type) &&
            !is_promotion(m->type) && m->spare != EXCHANGE_HOLDS &&
            static_exchange(p, *m) < -style.seePruneMargin * depth)
            continue;
        if (!make_searched(s, *m)) continue;
        ++legalCount;
        int ext = 0;
        bool pruned = false;
        bool checks = false;
        int score = 0;
        if (!extended) {
            if (mayExtend && style.recaptureExtension && is_recapture(p, *m)) {
                ++s.stats.extRecapture;
                ext = 1;
            } else if (mayExtend && style.seventhRankExtension && p.board[m->to].type == PAWN &&
                       is_seventh_rank(m->to)) {
                ++s.stats.extSeventh;
                ext = 1;
            } else if (in_check(s)) {
                checks = true;
                if (mayExtend && style.checkExtension && (!style.safeCheckExtension || check_holds(p, m->to))) {
                    ++s.stats.extCheck;
                    ext = 1;
                }
            } else if (singular && same_move(*m, s.hashMove[s.ply])) {
                ext = 1;
            } else if (depth == 1 && !inCheck && futilityOK) {
                const int estimate = material_estimate(s, margin);
                if (estimate < alpha) {
                    ++s.stats.redFutile;
                    score = estimate;
                    pruned = true;
                }
            }
            // Modern: a quiet move that neither checks nor was extended,
            // once some move has kept the side from being mated.
            if (!pruned && ext == 0 && !checks && staticEval != NO_EVAL && legalCount > 1 && best > -MATE_SCORE_BOUND &&
                is_quiet(*m)) {
                // Late-move pruning: enough quiet moves have been looked at.
                if (latePruning && beyond_late_move_count(depth, legalCount, improving)) {
                    unmake_searched(s);
                    continue;
                }
                // History pruning: it never cut, and no reply list puts it up.
                if (!pvNode && depth <= style.historyPruneDepth && m->score < COUNTER_MOVE_SCORE &&
                    history_of(s, *m) == 0) {
                    unmake_searched(s);
                    continue;
                }
                const int futile = staticEval + style.futilityBase + style.futilityStep * depth;
                if (depth <= style.futilityDepth && futile <= alpha) {
                    ++s.stats.redFutile;
                    score = futile;
                    pruned = true;
                }
            }
        }
        if (!pruned) {
            const int newDepth = depth - 1 + ext;
            const int reduction =
                extended ? 0 : late_move_reduction(s, depth, legalCount, *m, inCheck, ext, improving, pvNode, rows);
            if (reduction > 0) score = -child_search(s, -alpha - 1, -alpha, newDepth - reduction, childFlags);
            if (reduction > 0 && (s.stopSearch || score <= alpha)) {
                // The reduced look held: the move is no better than alpha.
            } else if (bound == BOUND_EXACT || (style.zeroWindow && legalCount > 1)) {
                score = -child_search(s, -alpha - 1, -alpha, newDepth, childFlags);
                if (!s.stopSearch && alpha < score && score < beta)
                    score = -child_search(s, -beta, -alpha, newDepth, childFlags);
            } else {
                score = -child_search(s, -beta, -alpha, newDepth, childFlags);
            }
        }
        unmake_searched(s);
        if (s.stopSearch) return 0;

        if (score <= best) continue;
        if (score > alpha && score >= beta) {
            if (m->score < HISTORY_CEILING) note_good_move(s, *m, (depth + 1) * (depth + 1));
            if (is_quiet(*m)) {
                if (style.historyPenalty) penalise_quiet_moves(s, ply_begin(s), m, (depth + 1) * (depth + 1));
                if (style.counterMoves) note_counter_move(s, *m);
                note_follow_ups(s, rows, ply_begin(s), m, depth);
            }
            ++s.stats.failHighs;
            if (legalCount == 1) ++s.stats.failHighsFirst;
            store_node(s, depth, score, BOUND_LOWER, threat, *m);
            return score;
        }
        if (alpha < score && score < beta) {
            update_pv(s, *m);
            alpha = score;
            bound = BOUND_EXACT;
        }
        best = score;
        bestMove = *m;
    }

    // Step 8. Stalemate, or the node's result.
    if (legalCount == 0) {
        store_node(s, depth, 0, BOUND_EXACT, false, NO_MOVE_FILLER);
        return 0;
    }
    store_node(s, depth, best, bound, threat, bestMove);
    if (bound == BOUND_EXACT && bestMove.score < HISTORY_CEILING) note_good_move(s, bestMove, (depth + 1) * (depth + 1));
    return best;
}
