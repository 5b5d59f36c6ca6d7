#include "stats/stats.h"

SearchStats stats;

void reset_stats() {
    stats = SearchStats{};
    stats.nodes = 1;
    stats.failHighs = 1;
    stats.failHighsFirst = 1;
}
