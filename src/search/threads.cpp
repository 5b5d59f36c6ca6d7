#include "search/threads.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "eval/pawnhash.h"
#include "movegen/movestack.h"
#include "platform/output.h"
#include "position/position.h"
#include "search/search.h"
#include "search/tt.h"

int searchThreads = 1;

namespace {

// Never destroyed: an exit while helpers run must not end in a destructor
// that finds them still joinable.
std::vector<std::thread>& helpers = *new std::vector<std::thread>;
std::atomic<bool> helpersStop{false};
// Each helper's counts, as of its last poll, a cache line apiece so that
// one helper's poll costs the others nothing; and how many helpers the
// last search had.
struct alignas(64) HelperCounts {
    std::atomic<long> nodes{0};
    std::atomic<long> slotsMade{0};
};
HelperCounts helperCount[MAX_SEARCH_THREADS];
int helpersStarted = 0;

// The root every helper copies before it starts, and the main thread's
// pawn-cache size.
Position rootPosition;
int rootDrawHalfMoves = 100;
uint32_t pawnEntries = 0;
int startTime = 0;

void publish_nodes(Searcher& s) {
    helperCount[s.index].nodes.store(s.stats.nodes + s.stats.qnodes, std::memory_order_relaxed);
    helperCount[s.index].slotsMade.store(s.table.slotsMade, std::memory_order_relaxed);
}

// Iterative deepening without output: odd helpers start a ply deeper, and
// each pass that fails outside its window is searched again with the full
// one.
void helper_search(Searcher& s) {
    s.ply = 1;
    s.plyEnd[0] = s.moveStack;
    s.stopSearch = 0;
    s.searchStartTime = startTime;
    s.elapsedTime = 0;
    reset_pv(s);
    prepare_root_moves(s);
    if (ply_count(s) == 0) return;
    int score = 0;
    bool windowed = false;
    for (s.iteration = s.index & 1; s.iteration < SEARCH_PLY_LIMIT - 2;) {
        s.rootAlpha = windowed ? score - ASPIRATION : -INFINITE_SCORE;
        s.rootBeta = windowed ? score + ASPIRATION : INFINITE_SCORE;
        search_root(s);
        if (s.stopSearch || s.rootLegal == 0) break;
        if (s.passEntry != nullptr && s.passBest > s.rootAlpha && s.passBest < s.rootBeta) {
            s.passEntry->score = 1000000;
            sort_moves(s);
            score = s.passBest;
            windowed = true;
            ++s.iteration;
        } else {
            windowed = false;
        }
    }
}

void helper_main(int index) {
    // On the heap: a thread's stack need not hold the search's rows. A
    // helper refused the memory leaves the search to the others.
    std::unique_ptr<Searcher> searcher;
    try {
        searcher = std::make_unique<Searcher>();
    } catch (const std::bad_alloc&) {
        return;
    }
    Searcher& s = *searcher;
    s.index = index;
    s.pos = rootPosition;
    s.drawHalfMoves = rootDrawHalfMoves;
    pawn_hash_create_for_searcher(pawnEntries);
    s.pollInput = false;
    s.nodeLimit = 0;
    s.activePollMask = 0x3FF;
    reset_stats(s.stats);
    helper_search(s);
    publish_nodes(s);
    pawn_hash_release();
}

}  // namespace

Searcher& main_searcher() {
    // Never destroyed, as the helpers' list above.
    static Searcher& s = *new Searcher;
    return s;
}

int max_search_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n < 1 ? 1 : n > unsigned(MAX_SEARCH_THREADS) ? MAX_SEARCH_THREADS : int(n);
}

void start_helpers(Searcher& s) {
    stop_helpers();
    helpersStarted = 0;
    if (searchThreads <= 1) return;
    rootPosition = s.pos;
    rootDrawHalfMoves = s.drawHalfMoves;
    pawnEntries = pawnTable.mask;
    startTime = s.searchStartTime;
    helpersStop.store(false, std::memory_order_relaxed);
    for (int i = 1; i < searchThreads; ++i) {
        helperCount[i].nodes.store(0, std::memory_order_relaxed);
        helperCount[i].slotsMade.store(0, std::memory_order_relaxed);
    }
    // A thread the system refuses (no memory for its stack, a process
    // limit) leaves the search to those already running.
    try {
        while (int(helpers.size()) < searchThreads - 1) helpers.emplace_back(helper_main, int(helpers.size()) + 1);
    } catch (const std::system_error&) {
    }
    helpersStarted = int(helpers.size());
    static int lastShortfall = 0;
    const int started = helpersStarted + 1;
    if (started < searchThreads && started != lastShortfall)
        std::printf("%sonly %d of %d threads could be started; searching with %d\n",
                    uciMode ? "info string " : "telluser ", started, searchThreads, started);
    lastShortfall = started < searchThreads ? started : 0;
}

void stop_helpers() {
    if (helpers.empty()) return;
    helpersStop.store(true, std::memory_order_relaxed);
    for (std::thread& t : helpers) t.join();
    helpers.clear();
}

bool helper_poll_stops(Searcher& s) {
    publish_nodes(s);
    if (!helpersStop.load(std::memory_order_relaxed)) return false;
    s.stopSearch = 1;
    return true;
}

long helper_nodes() {
    long n = 0;
    for (int i = 1; i <= helpersStarted; ++i) n += helperCount[i].nodes.load(std::memory_order_relaxed);
    return n;
}

long helper_slots_made() {
    long n = 0;
    for (int i = 1; i <= helpersStarted; ++i) n += helperCount[i].slotsMade.load(std::memory_order_relaxed);
    return n;
}
