// Static evaluation: the score of a position for the side to move, in
// centipawns. Writes only the Position's evaluation scratch and the given
// pawn caches (the searcher's own).
#pragma once

#include "position/position.h"

struct PawnCaches;

int evaluate(Position& p, PawnCaches& caches);
