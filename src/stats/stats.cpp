/*
 * Clears every counter, then seeds three to keep ratios finite.
 */
#include "stats/stats.h"

void reset_stats(SearchStats& stats) {
    stats = SearchStats{};
    stats.nodes = 1;
    stats.failHighs = 1;
    stats.failHighsFirst = 1;
}
