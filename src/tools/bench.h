// The benchmark: a fixed list of positions searched to a fixed depth from
// cleared tables. Its node total is the signature of the search: a change
// that only makes the engine faster must leave it as it is.
#pragma once

constexpr int BENCH_DEFAULT_DEPTH = 6;

struct BenchResult {
    long nodes;
    long elapsedMs;
    long nodesPerSecond;
};

// Searches every position to the depth (below 1: the default) from cleared
// tables of a fixed size and prints the total nodes, the elapsed
// milliseconds and the nodes per second. The game in progress is put back
// afterwards, with empty tables of the size it had. With more than one
// thread (up to the machine's processors) the helpers search beside the
// main thread and their nodes count too; the total then varies from run to
// run, and only one thread gives the signature.
BenchResult run_bench(int depth, int threads = 1);

// The positions, for tests.
int bench_position_count();
const char* bench_position(int index);
