#include "tools/bench.h"

#include <climits>
#include <cstdio>

#include "eval/personality.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "nnue/network.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/search.h"
#include "search/style.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {

const char* const BenchPositions[] = {
#include "tools/benchpositions.inc"
};
constexpr int BENCH_POSITIONS = int(sizeof BenchPositions / sizeof BenchPositions[0]);
// The iteration index think may not pass.
constexpr int DEPTH_CAP = 60;
// The table size shapes the tree, so the signature is taken with one size
// whatever the personality asks for.
constexpr uint32_t BENCH_HASH_SIZE = 1048575;

}  // namespace

int bench_position_count() { return BENCH_POSITIONS; }

const char* bench_position(int index) {
    return index >= 0 && index < BENCH_POSITIONS ? BenchPositions[index] : nullptr;
}

BenchResult run_bench(int depth, int threads) {
    if (depth < 1) depth = BENCH_DEFAULT_DEPTH;
    if (depth > DEPTH_CAP) depth = DEPTH_CAP;
    const int gameThreads = searchThreads;
    searchThreads = threads < 1 ? 1 : threads > max_search_threads() ? max_search_threads() : threads;
    // The game is large but copied only here, once.
    static Position game;
    game = main_searcher().pos;
    const int gameDrawHalfMoves = main_searcher().drawHalfMoves;
    const int savedVerbose = verbose;
    // Input queued behind the command must not cut a position short, or
    // the node total would depend on it.
    const bool savedPoll = main_searcher().pollInput;
    verbose = 0;
    main_searcher().pollInput = false;
    const uint32_t gameHashSize = transTable.mask;
    tt_resize(BENCH_HASH_SIZE);

    long total = 0;
    const int start = read_clock();
    for (int i = 0; i < BENCH_POSITIONS; ++i) {
        std::printf("position %d/%d: %s\n", i + 1, BENCH_POSITIONS, BenchPositions[i]);
        // Set-up empties the table, the pawn hash and the history; the
        // killers and hash moves go too, so every position starts alike.
        if (!set_up(main_searcher(), BenchPositions[i])) continue;
        clear_ordering_moves(main_searcher());
        think(main_searcher(), INT_MAX, 0, depth - 1, nullptr);
        total += main_searcher().stats.nodes + main_searcher().stats.qnodes + helper_nodes(main_searcher());
    }
    const int elapsed = read_clock() - start;

    main_searcher().pollInput = savedPoll;
    searchThreads = gameThreads;
    verbose = savedVerbose;
    main_searcher().pos = game;
    main_searcher().drawHalfMoves = gameDrawHalfMoves;
    tt_resize(gameHashSize);
    main_searcher().pawns.clear();
    clear_history(main_searcher());
    clear_ordering_moves(main_searcher());
    reset_move_stack(main_searcher());
    generate_moves(main_searcher());

    const BenchResult r{total, elapsed, elapsed > 0 ? total * 1000 / elapsed : 0};
    // Each style has its own signature.
    std::printf("Network: %s%s\n", nnue::active_network_name(), evalStyle.networkEval ? "" : " (not in use)");
    std::printf("Style: %s\n", style_name());
    std::printf("Total nodes: %ld\nElapsed ms: %ld\nNodes/second: %ld\n", r.nodes, r.elapsedMs, r.nodesPerSecond);
    std::fflush(stdout);
    return r;
}
