#include "search/threads.h"

#include <atomic>
#include <cstdio>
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
constinit thread_local int searcherIndex = 0;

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

void publish_nodes() {
    helperCount[searcherIndex].nodes.store(stats.nodes + stats.qnodes, std::memory_order_relaxed);
    helperCount[searcherIndex].slotsMade.store(tableSlotsMade, std::memory_order_relaxed);
}

// Iterative deepening without output: odd helpers start a ply deeper, and
// each pass that fails outside its window is searched again with the full
// one.
void helper_search() {
    ply = 1;
    plyEnd[0] = MoveStack;
    stopSearch = 0;
    searchStartTime = startTime;
    elapsedTime = 0;
    reset_pv();
    prepare_root_moves();
    if (ply_count() == 0) return;
    int score = 0;
    bool windowed = false;
    for (iteration = searcherIndex & 1; iteration < SEARCH_PLY_LIMIT - 2;) {
        rootAlpha = windowed ? score - ASPIRATION : -INFINITE_SCORE;
        rootBeta = windowed ? score + ASPIRATION : INFINITE_SCORE;
        search_root();
        if (stopSearch || rootLegal == 0) break;
        if (passEntry != nullptr && passBest > rootAlpha && passBest < rootBeta) {
            passEntry->score = 1000000;
            sort_moves();
            score = passBest;
            windowed = true;
            ++iteration;
        } else {
            windowed = false;
        }
    }
}

void helper_main(int index) {
    searcherIndex = index;
    position = rootPosition;
    drawHalfMoves = rootDrawHalfMoves;
    prepare_move_stack();
    pawn_hash_create_for_searcher(pawnEntries);
    pollInput = false;
    nodeLimit = 0;
    activePollMask = 0x3FF;
    reset_stats();
    helper_search();
    publish_nodes();
    pawn_hash_release();
}

}  // namespace

int max_search_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n < 1 ? 1 : n > unsigned(MAX_SEARCH_THREADS) ? MAX_SEARCH_THREADS : int(n);
}

void start_helpers() {
    stop_helpers();
    helpersStarted = 0;
    if (searchThreads <= 1) return;
    rootPosition = position;
    rootDrawHalfMoves = drawHalfMoves;
    pawnEntries = pawnTable.mask;
    startTime = searchStartTime;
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

bool helper_poll_stops() {
    publish_nodes();
    if (!helpersStop.load(std::memory_order_relaxed)) return false;
    stopSearch = 1;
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
