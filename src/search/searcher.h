// One thread's search: its position, move lists and ordering memory (the
// Generator it searches with), and everything else a search writes as it
// goes. The main thread's searcher and each helper's are separate objects,
// so no search reads another's state; the search routines take theirs by
// reference. The main thread's position is the game on the board.
#pragma once

#include <atomic>
#include <memory>

#include "eval/pawnhash.h"
#include "movegen/movestack.h"
#include "nnue/accumulator.h"
#include "position/types.h"
#include "search/tt.h"
#include "stats/stats.h"

// No search goes this deep; the per-ply tables have room for 64 plies.
constexpr int SEARCH_PLY_LIMIT = 62;

// No static evaluation was taken at this ply: in check, or the style does
// not look.
constexpr int NO_EVAL = -10001;

// What one helper shares with the main thread: its counts as of its last
// poll, a cache line apiece so that one helper's poll costs the others
// nothing.
struct alignas(64) SharedCounts {
    std::atomic<long> nodes{0};
    std::atomic<long> slotsMade{0};
};

// How a searcher is tied to the others of its pool. A helper reads the main
// thread's call to stop and publishes its counts; the main thread reads the
// helpers' counts.
struct PoolLink {
    const std::atomic<bool>* stop = nullptr;
    SharedCounts* own = nullptr;
    const SharedCounts* helpers = nullptr;
    int helperCount = 0;
};

struct Searcher : Generator {
    // Fifty-move limit in half-moves; the search raises it under a null move.
    int drawHalfMoves = 100;

    // 0 for the main thread, which alone reads the clock and the input and
    // reports; 1.. for the helpers.
    int index = 0;

    // Clock and poll state. stopSearch is set by a poll when time is up or
    // input waits; every level then unwinds. timeLimit is the read_clock
    // value at which the main thread's search stops.
    int stopSearch = 0;
    int timeLimit = 0;
    // When false the interior search does not look whether input waits, so
    // a fixed benchmark cannot be cut short by input queued behind it.
    bool pollInput = true;
    // What the driver's input side decided while the search runs (it
    // judges each line as it arrives, on a thread of its own): a line waits
    // that ends the search; a new clock is asked for (a ponder hit), its
    // values written before the flag is raised. The polls only read them.
    std::atomic<bool> inputStops{false};
    std::atomic<bool> clockAsked{false};
    int askedAllowance = 0;
    int askedOvertime = 0;
    // Set when the input side could not have its thread: the poll then
    // judges the waiting input itself.
    bool judgeInputAtPoll = false;
    // 0, or the nodes (interior and quiescence) after which the search
    // stops; tested at the polls, so overshot by up to a poll interval.
    long nodeLimit = 0;
    // The clock and input are looked at when a node counter's low bits are
    // all set, under both masks: pollMask as the caller wants it (fuzz
    // targets and small budgets lower it), activePollMask as the move's
    // time asks.
    long pollMask = 0x1FFF;
    long activePollMask = 0x1FFF;

    // Iterative deepening: the 0-based index of the iteration under way,
    // the aspiration window at the root, the score of the result move, the
    // clock at the start and after the last completed root move, and the
    // time the move may use.
    int iteration = 0;
    int rootAlpha = -10000, rootBeta = 10000;
    int rootScore = -10000;
    int searchStartTime = 0;
    int elapsedTime = 0;
    int budgetAllowance = 0;
    int budgetOvertime = 0;
    // The analysis line being reported, from 1, when several are asked for.
    int lineNumber = 0;

    PoolLink link;

    // The counters of the search under way, and its side of the table.
    SearchStats stats{};
    TableCursor table;

    // Outcome of one root pass.
    int passBest = 0;
    Move passMove{};
    Move* passEntry = nullptr;  // the root list entry passMove came from
    int rootLegal = 0;
    int aboveAlpha = 0;  // first iteration: root moves scoring above rootAlpha

    // Triangular principal variation: row p holds the best line from ply p.
    Move pv[64][64]{};
    int pvLength[64]{};

    // The static evaluation of each ply's node, for "is the side improving".
    // Ply p is kept at p + 2, so that the look two plies back from the root
    // (ply 1) finds a row.
    static constexpr int EVAL_OFFSET = 2;
    int nodeEval[MAX_PLY + EVAL_OFFSET];

    // The quiet move that last refuted a move, by the refuted move's side,
    // piece and target square (modern style); cleared with the history.
    Move counterMoves[2][7][128]{};
    // How a quiet move fared after the move one (0) and two (1) plies
    // before it (modern style): by the mover's side, that earlier move's
    // piece and target, and the move's own piece and target, on 64 squares.
    // Cleared with the history.
    int16_t followHistory[2][2][6][64][6][64]{};

    // The evaluation's pawn-structure caches, sized as the Pawn Hash Size
    // setting asks (a helper follows the main thread's size).
    PawnCaches pawns;

    // The network's sums along the line being searched, one entry a ply.
    std::unique_ptr<nnue::AccumulatorStack> accumulators = std::make_unique<nnue::AccumulatorStack>();

    Searcher() {
        for (int& e : nodeEval) e = NO_EVAL;
    }
};

// Whether a set-up starts from nothing (a new game: the table, the pawn
// caches and the history cleared) or keeps what the search learnt (an
// interface that sends the whole game before every move).
enum class SearchMemory { CLEAR, KEEP };

// The nodes and table slots the helpers of the main thread's search have
// counted so far (0 for a helper's own searcher).
inline long helper_nodes(const Searcher& s) {
    long n = 0;
    for (int i = 0; i < s.link.helperCount; ++i) n += s.link.helpers[i].nodes.load(std::memory_order_relaxed);
    return n;
}
inline long helper_slots_made(const Searcher& s) {
    long n = 0;
    for (int i = 0; i < s.link.helperCount; ++i) n += s.link.helpers[i].slotsMade.load(std::memory_order_relaxed);
    return n;
}
// At a helper's poll: publishes its counts and tells whether the main
// thread has called it off.
inline bool helper_poll_stops(Searcher& s) {
    s.link.own->nodes.store(s.stats.nodes + s.stats.qnodes, std::memory_order_relaxed);
    s.link.own->slotsMade.store(s.table.slotsMade, std::memory_order_relaxed);
    if (!s.link.stop->load(std::memory_order_relaxed)) return false;
    s.stopSearch = 1;
    return true;
}

// Forgets what the searcher learnt of earlier games: its history,
// counter-moves and continuation history, the per-ply slots (hash moves,
// killers, counter-move replies, node evaluations) and its pawn caches, as
// a fresh searcher has them.
void forget_learnt(Searcher& s);
