/*
 * Gives the search's node counters their storage.
 */
#include "search/stats.h"

// Static storage, so both counts start at zero.
SearchStats stats;
