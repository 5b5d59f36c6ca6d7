// Where the engine's words go: the log and the output settings that the
// command loop sets and the search and the tools follow as they write.
#pragma once

#include <fstream>

// The log file "log.txt", truncated at every start.
extern std::ofstream logFile;
// 0 or 2; 2 shows the board after each turn and the search statistics.
extern int verbose;
// Set once "uci" opened the session: only UCI lines are written.
extern bool uciMode;
