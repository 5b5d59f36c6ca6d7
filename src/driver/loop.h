// The command loop's own state: who the engine plays, clocks and limits.
#pragma once

#include <string>
#include <vector>

#include "driver/timecontrol.h"
#include "platform/output.h"
#include "position/types.h"

// How the engine's time is set: the console's default per move (or no
// limit after sd), a fixed time a move (st), or a game clock (level, time).
enum TimeMode { DEFAULT_TIME = 0, FIXED_TIME = 1, LEVEL_TIME = 2 };

struct LoopState {
    int engineSide;      // 0 White, 1 Black, 2 none (force), 6 game over
    int bookEnabled;
    int clockTime;       // engine time in read_clock units
    int opponentTime;
    int depthLimit;
    int levelMoves;
    int levelBase;       // seconds
    int levelIncrement;  // milliseconds added after each move
    int movesToGo;       // half-moves left in the time control
    Move result;
    int timeMode;
    int fixedTime;       // st, in milliseconds
    int levelStart;      // historyCount when the control began counting
};

extern LoopState loop;
extern char scratchText[256];

// Runs the console / xboard conversation until "bye"; "quit", "exit" and
// the end of standard input end the process from inside.
void command_loop();
// The loop's state when it starts: force mode, start position, clocks.
void start_loop_state();
// The n-th blank-delimited word of a line (0 is the command word) as the
// loop reads it, or an empty text when the line has fewer words.
std::string word_at(const char* line, int n);
// Every command word the loop knows (help must name each).
std::vector<std::string> command_words();
// Carries out one input line (exposed for tests and the fuzzer). Returns
// false when the line asks to leave the loop ("bye").
bool execute_line(const char* line);
// The engine's turn when it is due (the engine plays the side to move and
// no analysis runs). False when the loop must end.
bool take_engine_turn_if_due();
// The regular time and the overtime the engine's turn would give the side
// to move now (and the moves left to the control, in loop.movesToGo).
TimeAllowance allocate_time();
// The same for a game record of that length (the root of a search under
// way, whose board the search is walking).
TimeAllowance allocate_time_at(int recordCount);
