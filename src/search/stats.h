// Counters kept by the search and reported in its thinking output.
#pragma once

struct SearchStats {
    long nodes;
    long qnodes;
};

extern SearchStats stats;
