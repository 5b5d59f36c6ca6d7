#include "search/threads.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "movegen/movegen.h"
#include "search/report.h"
#include "search/search.h"
#include "search/tt.h"

int searchThreads = 1;

namespace {

// The helpers live from one search to the next, each with its searcher,
// so that what they learnt (history, counter-moves, continuation history,
// pawn caches) serves the next move too. They wait for a job between
// searches. Never destroyed: an exit while they wait must not end in a
// destructor that finds them still joinable.
struct Pool {
    std::mutex mutex;
    std::condition_variable wake;  // a job, or the end of the pool
    std::condition_variable idle;  // a helper finished its job
    std::vector<std::thread> threads;
    std::unique_ptr<Searcher> searchers[MAX_SEARCH_THREADS];
    SharedCounts counts[MAX_SEARCH_THREADS];
    std::atomic<bool> stop{false};
    // Counted up for each search and each end of the pool, under the mutex.
    long job = 0;
    bool ending = false;
    int busy = 0;
    // Counted up whenever the search memory is cleared: a helper forgets
    // what it learnt before its next job.
    long forgetting = 0;

    // The job: the root every helper copies, and what it searches with.
    Position root;
    int rootDrawHalfMoves = 100;
    int startTime = 0;
    uint32_t pawnEntries = 0;
};
Pool& pool = *new Pool;

void helper_job(Searcher& s, long& forgotten) {
    {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        s.pos = pool.root;
        s.drawHalfMoves = pool.rootDrawHalfMoves;
        s.searchStartTime = pool.startTime;
        // A size the system refuses leaves the helper its old caches.
        if (s.pawns.mask != pool.pawnEntries && s.pawns.refusedMask != pool.pawnEntries)
            s.pawns.resize(pool.pawnEntries);
        if (forgotten != pool.forgetting) {
            forgotten = pool.forgetting;
            forget_learnt(s);
        }
    }
    SearchResult r{begin_search(s), 0};
    // Odd helpers start a ply deeper, so that the depths are staggered.
    s.iteration = s.index & 1;
    deepen(s, r, SEARCH_PLY_LIMIT - 3, nullptr);
    s.link.own->nodes.store(s.stats.nodes + s.stats.qnodes, std::memory_order_relaxed);
    s.link.own->slotsMade.store(s.table.slotsMade, std::memory_order_relaxed);
}

void helper_main(Searcher* searcher, long firstJob, long forgotten) {
    Searcher& s = *searcher;
    long seen = firstJob;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(pool.mutex);
            pool.wake.wait(lock, [&] { return pool.job != seen; });
            seen = pool.job;
            if (pool.ending) break;
        }
        helper_job(s, forgotten);
        const std::lock_guard<std::mutex> lock(pool.mutex);
        if (--pool.busy == 0) pool.idle.notify_all();
    }
}

// Ends every helper and waits for them; only while none searches.
void end_helpers() {
    if (pool.threads.empty()) return;
    {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        pool.ending = true;
        ++pool.job;
    }
    pool.wake.notify_all();
    for (std::thread& t : pool.threads) t.join();
    pool.threads.clear();
    pool.ending = false;
}

// As many helpers as the thread count asks for beside the main thread. A
// searcher or thread the system refuses (memory, a process limit) leaves
// the search to those already there.
void size_pool(int wanted) {
    if (int(pool.threads.size()) > wanted) end_helpers();
    try {
        while (int(pool.threads.size()) < wanted) {
            const int index = int(pool.threads.size()) + 1;
            if (!pool.searchers[index]) {
                pool.searchers[index] = std::make_unique<Searcher>();
                Searcher& s = *pool.searchers[index];
                s.index = index;
                s.pollInput = false;
                s.activePollMask = 0x3FF;
                s.link.stop = &pool.stop;
                s.link.own = &pool.counts[index];
            }
            long job, forgetting;
            {
                const std::lock_guard<std::mutex> lock(pool.mutex);
                job = pool.job;
                forgetting = pool.forgetting;
            }
            pool.threads.emplace_back(helper_main, pool.searchers[index].get(), job, forgetting);
        }
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
}

}  // namespace

Searcher& main_searcher() {
    // Never destroyed, as the pool.
    static Searcher& s = *new Searcher;
    return s;
}

int max_search_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n < 1 ? 1 : n > unsigned(MAX_SEARCH_THREADS) ? MAX_SEARCH_THREADS : int(n);
}

void start_helpers(Searcher& s) {
    stop_helpers();
    s.link.helpers = &pool.counts[1];
    s.link.helperCount = 0;
    if (searchThreads <= 1) return;
    size_pool(searchThreads - 1);
    const int helpers = int(pool.threads.size());
    for (int i = 1; i <= helpers; ++i) {
        pool.counts[i].nodes.store(0, std::memory_order_relaxed);
        pool.counts[i].slotsMade.store(0, std::memory_order_relaxed);
    }
    pool.stop.store(false, std::memory_order_relaxed);
    {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        pool.root = s.pos;
        pool.rootDrawHalfMoves = s.drawHalfMoves;
        pool.startTime = s.searchStartTime;
        pool.pawnEntries = s.pawns.mask;
        pool.busy = helpers;
        ++pool.job;
    }
    pool.wake.notify_all();
    s.link.helperCount = helpers;
    static int lastShortfall = 0;
    const int started = helpers + 1;
    if (started < searchThreads && started != lastShortfall) {
        char text[96];
        std::snprintf(text, sizeof text, "only %d of %d threads could be started; searching with %d", started,
                      searchThreads, started);
        search_reporter().notice(text);
    }
    lastShortfall = started < searchThreads ? started : 0;
}

void stop_helpers() {
    pool.stop.store(true, std::memory_order_relaxed);
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.idle.wait(lock, [] { return pool.busy == 0; });
}

Move think(Searcher& s, int timeAllowance, int overtime, int depthLimit, const char* expectedMoves) {
    begin_main_search(s, timeAllowance, overtime);
    const Move first = begin_search(s);
    // The helpers search beside the main thread until the result is known,
    // whichever way it comes.
    start_helpers(s);
    struct HelperGuard {
        ~HelperGuard() { stop_helpers(); }
    } const helperGuard;
    const SearchResult r = lead_search(s, first, depthLimit, expectedMoves);
    stop_helpers();
    if (r.noMove) return r.move;
    return finish_search(s, r.move, r.lastDone);
}

void clear_search_memory(Searcher& s) {
    tt_clear();
    s.table.slotsMade = 0;
    forget_learnt(s);
    if (s.index != 0) return;
    const std::lock_guard<std::mutex> lock(pool.mutex);
    ++pool.forgetting;
}

bool set_up(Searcher& s, const char* fen, SearchMemory memory) {
    if (!read_fen(s.pos, fen)) return false;
    position_changed(s, memory);
    return true;
}

void position_changed(Searcher& s, SearchMemory memory) {
    s.drawHalfMoves = 100;
    if (memory == SearchMemory::CLEAR) clear_search_memory(s);
    reset_move_stack(s);
    generate_moves(s);
}
