// Static exchange evaluation: what a capture wins when both sides go on
// taking on its square with their least valuable men, each free to stop,
// read off the attack maps (men behind a slider join as the line opens).
// Pins and checks are not looked at.
#pragma once

#include "position/position.h"

// Material gained by the side to move, in PieceValue units (a king counts
// as far above any army). For a capture, an en-passant capture or a
// promotion; a quiet move scores what it loses on its target square.
int static_exchange(const Position& p, const Move& m);
