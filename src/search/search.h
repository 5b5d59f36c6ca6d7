// The search: iterative deepening with an aspiration window (think), the
// root pass with its one-ply first iteration, the fail-soft PVS interior
// search with null move, internal iterative deepening, extensions and
// futility pruning, and the quiescence search; with the per-ply ordering
// memory, the principal variation, the draw tests and the clock polls they
// share.
//
// Scores are for the side to move, within -10000..10000; a side mated at
// ply p scores p - 10001 (the root is ply 1); beyond +-9700 is a mate.
// Every routine works on the Searcher it is given: its position, lists and
// memory; an interrupted search unwinds through stopSearch, never through a
// return code.
#pragma once

#include <climits>

#include "eval/evaluate.h"
#include "eval/personality.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/position.h"
#include "position/types.h"
#include "search/draws.h"
#include "search/poll.h"
#include "search/searcher.h"
#include "search/style.h"
#include "search/tt.h"
#include "stats/stats.h"

enum SearchFlags : int {
    ALLOW_NULL = 1,  // a null move may be tried here, and its children pruned
    IID_PASS = 2,    // a reduced pass of the parent at the same ply
};

constexpr int INFINITE_SCORE = 10000;
constexpr int MATED_AT_ZERO = -10001;  // mated at ply p scores p - 10001
// Beyond this either way a score is a mate.
constexpr int MATE_SCORE_BOUND = 9700;
constexpr int ASPIRATION = 40;

// A pawn arriving here is one step from promotion: row 1 for White, row 6
// for Black (a pawn only ever reaches the one in front of it).
constexpr bool is_seventh_rank(Square sq) { return row_of(sq) == 1 || row_of(sq) == 6; }

// ---- What the command loop uses -------------------------------------------

// The searches of one move. think (see search/threads.h) runs them in
// turn: the main thread's clock and table generation, the set-up every
// searcher makes on its own position, the main thread's iterations with
// the helpers searching beside it, and the report of the result.
struct SearchResult {
    Move move;     // to = NO_SQUARE when there is no legal move
    int lastDone;  // the last iteration completed
    bool noMove = false;
};
// Times in read_clock milliseconds: the clock starts now.
void begin_main_search(Searcher& s, int timeAllowance, int overtime);
// Window, lists and memory for a search of the searcher's position; the
// move to play should the search stop before it completes a root move.
Move begin_search(Searcher& s);
// The main thread's search: the lines of MultiPV and the levels, or the
// iterations of deepen. depthLimit is the last iteration index to start
// (60 plays at full depth); expectedMoves is the SAN text of the wanted
// moves of a test position, or nullptr.
SearchResult lead_search(Searcher& s, Move first, int depthLimit, const char* expectedMoves);
// Iterative deepening with aspiration windows, from the searcher's current
// iteration: the main thread reports each pass and decides when to stop, a
// helper goes on until it is called off or the depth runs out.
void deepen(Searcher& s, SearchResult& r, int depthLimit, const char* expectedMoves);
// Statistics and the log record; the result with its score.
Move finish_search(Searcher& s, Move resultMove, int lastDone);
// UCI_ShowWDL: the UCI thinking lines carry an estimate of the chances.
extern bool showWinDrawLoss;
// How many best lines think searches and reports (UCI MultiPV); 1 is the
// ordinary search. The result is the first line's move.
constexpr int MAX_MULTI_PV = 256;
extern int multiPV;
// One line of a several-line search: its first move, score and variation.
struct AnalysisLine {
    Move move;
    int score;
    int length;
    Move moves[64];
};
// Win, draw and loss in permille for the side to move, from its score.
struct WinDrawLoss {
    int win, draw, loss;
};
WinDrawLoss win_draw_loss(int score);

// The move the opponent is expected to answer best with: the second move
// of the last principal variation, or the table's move after best; the
// no-move filler when there is none that can be played. Leaves ply 1 with
// a fresh list of the position on the board.
Move expected_reply(Searcher& s, const Move& best);

// The interior search below the root, also run bare by the "search"
// command (flags 0). depth >= 1; returns 0 with stopSearch set when
// interrupted, and the caller must not use the value then.
int search(Searcher& s, int alpha, int beta, int depth, int flags);

// ---- Shared between the searching routines ----------------------------------

int quiesce(Searcher& s, int alpha, int beta);
// Generates, filters and sorts the root list; returns the first legal move
// (the result when nothing better is known), or the no-move filler.
Move prepare_root_moves(Searcher& s);
void search_root(Searcher& s);
int search_one_ply(Searcher& s);

void reset_pv(Searcher& s);
// The move at this ply followed by the line of the next ply.
void update_pv(Searcher& s, const Move& m);
// The line of this ply rebuilt from exact table entries, starting at m.
void rebuild_pv(Searcher& s, Move m);
// History bonus and killer update for a move that was good at this ply.
void note_good_move(Searcher& s, const Move& m, int bonus);
// Modern style: quiet moves tried before the quiet move that cut at this
// ply lose that much history.
void penalise_quiet_moves(Searcher& s, const Move* begin, const Move* cut, int penalty);
// Counter-moves (modern style): the slot of this ply is set from the
// opponent's last move at the start of a node; a quiet move that cuts
// becomes that move's counter. Without them every slot holds the filler.
void set_counter_reply(Searcher& s);
void note_counter_move(Searcher& s, const Move& m);
void clear_counter_replies(Searcher& s);
// Folds each side's history shift into its counters before a search.
void age_history(Searcher& s);

// Follow-up history (modern style): the rows of the table for the moves of
// this node, after the opponent's last move and after the side's own move
// before it; null where there is no such move.
struct FollowRows {
    int16_t (*after[2])[64];
};
FollowRows follow_rows(Searcher& s);
// The sum of both rows for a move of this piece type to that square.
int follow_score(const FollowRows& rows, int type, int to);
// Adds each quiet move's follow-up score to its ordering score, below the
// counter-move and above the captures that lose.
void order_by_follow_ups(Searcher& s, const FollowRows& rows);
// The quiet move that cut gains, the quiet moves tried before it lose.
void note_follow_ups(Searcher& s, const FollowRows& rows, const Move* begin, const Move* cut, int depth);

// ---- Small helpers of the searching routines ---------------------------------

// No real position evaluates near this, but a promoted army can sum past
// the mate scores; the search would then read it as a mate or as beyond
// every window.
constexpr int EVALUATION_LIMIT = 8000;

inline int below_mates(int v) {
    return v > EVALUATION_LIMIT ? EVALUATION_LIMIT : v < -EVALUATION_LIMIT ? -EVALUATION_LIMIT : v;
}

// While the network evaluates, the searcher's accumulators follow the
// moves the search makes: set at the root, a push after each move made
// and a pop before it is taken back.
inline void start_accumulators(Searcher& s) {
    if (evalStyle.networkEval) s.accumulators->reset(s.pos);
}
inline bool make_searched(Searcher& s, const Move& m) {
    if (!make_move(s, m)) return false;
    if (evalStyle.networkEval) s.accumulators->push(s.pos);
    return true;
}
inline void unmake_searched(Searcher& s) {
    if (evalStyle.networkEval) s.accumulators->pop();
    unmake_move(s);
}
inline int bounded_evaluation(Searcher& s) {
    return below_mates(evalStyle.networkEval && !nnue::network_passes(s.pos) ? s.accumulators->evaluate(s.pos)
                                                                              : evaluate(s.pos, s.pawns));
}

// Table store for the position on the board, at the current ply.
inline void store_node(Searcher& s, int depth, int score, int bound, bool threat, const Move& m) {
    tt_store(s.table, s.pos.key, s.ply, depth, score, bound, threat, m);
}

// A probe that ends a quiescence or one-ply node counts an entry of an
// older generation as used, without making it current.
inline void count_stale_hit(Searcher& s, const HashEntry& e) {
    if (tt_age(e) != transTable.age) tt_count_used(s.table);
}

// The table move of a hit, as the hash-move slot of this ply holds it.
inline Move entry_move(const HashEntry& e) { return Move{e.from, e.to, e.type, 0, 0}; }

// After a move: the mover's material plus a margin, less the other side's.
// It stands in for a score, so it is held below the mate scores as the
// evaluation is.
inline int material_estimate(Searcher& s, int margin) {
    return below_mates(s.pos.material[s.pos.opponent] + margin - s.pos.material[s.pos.sideToMove]);
}
