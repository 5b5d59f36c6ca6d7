// Turning clocks into the time one move may take, for both protocols.
// Every allowance keeps a reserve out of the clock (a fixed part, a share
// of the clock and the interface's lag), so that the move arrives before
// the flag falls.
#pragma once

// Milliseconds the interface loses on every move (UCI "Move Overhead").
extern int moveOverhead;
constexpr int DEFAULT_MOVE_OVERHEAD = 20;
constexpr int MAX_MOVE_OVERHEAD = 5000;

// The interface's lag as the clocks it reports show it (0 until measured):
// what a move cost on its clock beyond the engine's own thinking. Where it
// is above the move overhead it stands in for it, and a clock that no
// increment refills keeps it back for every move still to come: a slow
// interface otherwise wins the flag in a long game of sudden death.
extern int interfaceLag;
constexpr int MAX_INTERFACE_LAG = 2000;
// One more reading of it: two readings in a row above the estimate raise
// it to the lower of them, a lower one brings it down by a quarter of the
// way.
void note_interface_lag(long lag);
void forget_interface_lag();
// Where the readings come from: the clock told as a timed move begins, the
// move sent (the increment follows it), and the next clock told, which
// without lag would be the first less the time to the move plus the
// increment. A take-back or a new game leaves nothing to read.
void lag_move_begins(long clock);
void lag_move_sent(long increment);
void lag_clock_told(long clock);
void lag_forget_move();

// No time limit: far enough ahead, yet clear of overflow.
constexpr int NO_TIME_LIMIT = 1000000000;

struct TimeAllowance {
    int regular;   // the time to search
    int overtime;  // granted once more when the score falls below the window
};

// What this move may spend of a clock of clock ms in all: at least 1 ms.
long usable_time(long clock);

// A share of a running clock. movesLeft is the side's own moves to the next
// control, 0 for the rest of the game (sudden death, which also looks at
// the opponent's clock); increment is added after every move.
TimeAllowance share_of_clock(long clock, long opponentClock, long increment, long movesLeft);

// A fixed time for every move (xboard st, UCI movetime), less the reserve.
TimeAllowance fixed_time(long perMove);
