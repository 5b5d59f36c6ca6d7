#include "driver/watch.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "platform/output.h"
#include "platform/platform.h"
#include "search/threads.h"

namespace {

// The reader judges lines and writes a few words: a small stack is had
// even where memory is short.
constexpr std::size_t READER_STACK = 512 * 1024;

struct Watch {
    Searcher* searcher;
    int wakeFd;
};

// Judges what has arrived, then sleeps until more arrives or the search
// ends. A line that ends the search ends the reader too: the lines behind
// it are the command loop's.
void* read_while_searching(void* arg) {
    const Watch& w = *static_cast<const Watch*>(arg);
    for (;;) {
        bool stops;
        {
            const std::lock_guard<std::mutex> lock(output_lock());
            stops = input_pending();
        }
        if (stops) {
            w.searcher->inputStops.store(true, std::memory_order_relaxed);
            return nullptr;
        }
        if (!wait_for_input_or(w.wakeFd)) return nullptr;
    }
}

// Written when the search is over, to wake the reader.
int wake_descriptor() {
    static const int fd = eventfd(0, EFD_CLOEXEC);
    return fd;
}

bool start_reader(pthread_t& reader, Watch& w) {
    if (w.wakeFd < 0) return false;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, READER_STACK);
    const bool started = pthread_create(&reader, &attr, read_while_searching, &w) == 0;
    pthread_attr_destroy(&attr);
    return started;
}

// Nothing but a full counter refuses the write; the read empties it again.
void wake(int fd) {
    const uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}
void drain(int fd) {
    uint64_t count;
    while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

void clear_input_decisions(Searcher& s) {
    s.inputStops.store(false, std::memory_order_relaxed);
    s.clockAsked.store(false, std::memory_order_relaxed);
}

}  // namespace

Move think_watching_input(Searcher& s, int timeAllowance, int overtime, int depthLimit) {
    // The waiting lines are judged again: the protocol state this search
    // runs under may read them otherwise.
    judge_input_afresh();
    clear_input_decisions(s);
    Watch w{&s, wake_descriptor()};
    pthread_t reader;
    const bool watched = start_reader(reader, w);
    s.judgeInputAtPoll = !watched;
    const Move m = think(s, timeAllowance, overtime, depthLimit, nullptr);
    s.judgeInputAtPoll = false;
    if (watched) {
        wake(w.wakeFd);
        pthread_join(reader, nullptr);
        drain(w.wakeFd);
    }
    clear_input_decisions(s);
    return m;
}
