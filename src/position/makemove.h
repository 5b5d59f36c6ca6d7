// Playing and taking back moves, with every field of the Position kept up to
// date incrementally. make_move refuses (returns 0, Position untouched) a
// move that leaves the mover's king attacked.
#pragma once

#include "position/position.h"

int make_move(Position& p, const Move& m);
// Takes back the last move pushed by make_move. Needs historyCount >= 2.
void unmake_move(Position& p);
