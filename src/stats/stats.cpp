/*
 * Holds each thread's own search counters and restarts them.
 */
#include "stats/stats.h"

constinit thread_local SearchStats stats{};

void reset_stats() {
    // Resets only the calling thread's copy.
    stats = SearchStats{};
    stats.nodes = 1;
    stats.failHighs = 1;
    stats.failHighsFirst = 1;
}
