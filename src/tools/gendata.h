// The tuner's data, made by the engine itself: games of IXO against itself
// at a node limit per move, from varied openings (book moves, then a few
// random ones), with quiet positions sampled from them and labelled with
// the game's result. A fixed seed makes the same file again.
#pragma once

#include <cstdint>

struct GenDataOptions {
    const char* outFile = nullptr;
    int games = 0;
    long nodes = 5000;   // per move
    uint32_t seed = 1;
    int workers = 1;     // processes, each playing every workers-th game
};

constexpr int GENDATA_MAX_GAMES = 10000000;
constexpr long GENDATA_MAX_NODES = 100000000;
constexpr int GENDATA_MAX_WORKERS = 64;

// Plays the games and writes the positions; false (with a message) when
// the file cannot be written or a worker fails. The search's thinking
// lines are silenced and the log closed while it runs; progress goes to
// standard error.
bool generate_data(const GenDataOptions& options);

// The command: ixo gendata FILE GAMES [NODES [SEED [WORKERS]]]. Returns
// the process status.
int gendata_command(int argc, char** argv);
