// Counters kept by the search and reported in its thinking output, its
// statistics block and its log record. Every think resets them. They sit
// below the search so that perft, under it, can count its leaves in the
// same nodes counter.
//
// The counters are 64-bit: a long analysis passes two thousand million
// nodes, and the fail-high percentage multiplies its count by 100.
#pragma once

struct SearchStats {
    long nodes;           // interior and one-ply nodes (perft counts here too)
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

extern constinit thread_local SearchStats stats;

// The start values of a search: one node (the root) and one fail-high by
// the first move, so the ratios never divide by zero.
void reset_stats();
