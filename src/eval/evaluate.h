// Static evaluation: the score of a position for the side to move, in
// centipawns. Writes only the Position's evaluation scratch and the pawn
// hash table.
#pragma once

#include "position/position.h"

int evaluate(Position& p);
