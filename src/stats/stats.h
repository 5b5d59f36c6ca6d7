// Counters kept by each searcher and reported in the thinking output, the
// statistics block and the log record. Every think resets them.
//
// The counters are 64-bit: a long analysis passes two thousand million
// nodes, and the fail-high percentage multiplies its count by 100.
#pragma once

struct SearchStats {
    long nodes;           // interior and one-ply nodes
    long qnodes;          // quiescence nodes
    long selDepth;        // highest ply reached by the quiescence and one-ply searches
    long failHighs;       // beta cut-offs
    long failHighsFirst;  // beta cut-offs by the first legal move
    long extCheck;
    long extSeventh;
    long extMateThreat;
    long extSingleReply;
    long extRecapture;
    long extDelay;  // never counted; kept for the report's layout
    long extGood;   // never counted
    long redNull;
    long redFutile;
    long redZg;  // never counted
    float branchFactor;
};

// The start values of a search: one node (the root) and one fail-high by
// the first move, so the ratios never divide by zero.
void reset_stats(SearchStats& stats);
