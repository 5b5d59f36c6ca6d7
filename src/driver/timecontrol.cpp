#include "driver/timecontrol.h"

#include "platform/platform.h"

int moveOverhead = DEFAULT_MOVE_OVERHEAD;
int interfaceLag = 0;

namespace {

long lastLagReading = 0;
// The move under way (-1: none timed) and the clock expected next (-1:
// nothing to read).
long lagTurnClock = -1;
int lagTurnStart = 0;
long lagExpectedClock = -1;

// Besides the interface's lag: the engine's own slack between the clock
// poll and the move line, and a share for clocks that drift.
constexpr long FIXED_RESERVE_MS = 10;
constexpr long RESERVE_SHARE = 20;  // 1/20 of the clock
// Sudden death: the base is the clock plus a third of the lead on the
// opponent, shared over this many moves.
constexpr long SUDDEN_DEATH_MOVES = 30;
// The moves of sudden death that the measured lag is kept back for.
constexpr long LAG_MOVES = 60;
// With an increment, the clock is kept above this plus twice the overhead:
// a hiccup of the machine or the interface at a few hundredths of a second
// would otherwise flag a game the increment could carry.
constexpr long CLOCK_FLOOR_MS = 100;

long clamp(long v, long lo, long hi) { return v < lo ? lo : v > hi ? hi : v; }

long overhead() { return interfaceLag > moveOverhead ? interfaceLag : moveOverhead; }

TimeAllowance within(long regular, long overtime, long clock) {
    const long usable = usable_time(clock);
    regular = clamp(regular, 1, usable);
    overtime = clamp(overtime, 0, usable - regular);
    return TimeAllowance{int(regular), int(overtime)};
}

}  // namespace

long usable_time(long clock) {
    clock = clamp(clock, 0, NO_TIME_LIMIT);
    return clamp(clock - FIXED_RESERVE_MS - clock / RESERVE_SHARE - overhead(), 1, NO_TIME_LIMIT);
}

void note_interface_lag(long lag) {
    // A rise needs two readings in a row: one odd clock (a GUI's own
    // correction, a clock set by hand) must not rush many moves.
    lag = clamp(lag, 0, MAX_INTERFACE_LAG);
    const long confirmed = lag < lastLagReading ? lag : lastLagReading;
    lastLagReading = lag;
    if (confirmed > interfaceLag)
        interfaceLag = int(confirmed);
    else if (lag < interfaceLag)
        interfaceLag = int(interfaceLag - (interfaceLag - lag) / 4);
}

void forget_interface_lag() {
    interfaceLag = 0;
    lastLagReading = 0;
    lag_forget_move();
}

void lag_move_begins(long clock) {
    lagTurnClock = clamp(clock, 0, NO_TIME_LIMIT);
    lagTurnStart = read_clock();
}

void lag_move_sent(long increment) {
    if (lagTurnClock >= 0) lagExpectedClock = lagTurnClock - (read_clock() - lagTurnStart) + increment;
    lagTurnClock = -1;
}

void lag_clock_told(long clock) {
    if (lagExpectedClock >= 0) note_interface_lag(lagExpectedClock - clock);
    lagExpectedClock = -1;
}

void lag_forget_move() { lagTurnClock = lagExpectedClock = -1; }

TimeAllowance share_of_clock(long clock, long opponentClock, long increment, long movesLeft) {
    // A clock at or below zero still gets a move, at once.
    clock = clamp(clock, 0, NO_TIME_LIMIT);
    increment = clamp(increment, 0, NO_TIME_LIMIT);
    long base, regular;
    if (movesLeft > 0) {
        base = clock;
        regular = base / movesLeft;
    } else {
        // A clock shown below zero counts as empty, not as a bigger lead;
        // far behind on time, still half the own clock is the base.
        const long opponent = clamp(opponentClock, 0, NO_TIME_LIMIT);
        base = clamp(clock + (clock - opponent) / 3, clock / 2, NO_TIME_LIMIT);
        regular = base / SUDDEN_DEATH_MOVES;
    }
    // A lag beyond the overhead that the increment does not pay for comes
    // off the clock at every move to come.
    const long unpaid = interfaceLag > moveOverhead ? interfaceLag - increment : 0;
    if (unpaid > 0) {
        const long moves = movesLeft > 0 ? movesLeft : LAG_MOVES;
        const long divisor = movesLeft > 0 ? movesLeft : SUDDEN_DEATH_MOVES;
        base = clamp(base - moves * unpaid, 0, base);
        regular = base / divisor;
    }
    long overtime = (base - regular) / 2;
    // The increment comes after the move: only the clock holds the flag up.
    long spend = regular + increment;
    if (increment > 0) {
        // Near the floor a move spends half the increment, so the clock
        // climbs back.
        const long room = clock - CLOCK_FLOOR_MS - 2 * overhead();
        const long cap = room > increment / 2 ? room : increment / 2;
        spend = spend < cap ? spend : cap;
        overtime = clamp(overtime, 0, cap - spend);
    }
    return within(spend, overtime, clock);
}

TimeAllowance fixed_time(long perMove) { return within(perMove, 0, perMove); }
