// Per-square attack words. A word has bit (slot + 16 * side) set for every
// piece that attacks the square; sliders mark their first blocker of either
// colour. The words are rebuilt only at set-up and otherwise refreshed piece
// by piece by make_move/unmake_move: a piece's attacks must be removed while
// the board still has the occupancy they were added on.
#pragma once

#include "position/position.h"

void add_piece_attacks(Position& p, Square sq, int side, int type, AttackMap bit);
void remove_piece_attacks(Position& p, Square sq, int side, int type, AttackMap bit);
// Each set bit names a piece of the two lists; White's bits first, lowest first.
void add_attacks_of(Position& p, AttackMap word);
void remove_attacks_of(Position& p, AttackMap word);
void rebuild_attacks(Position& p);
