// Perft: counts the move paths from the current position to a depth, the
// check of the generators and make/unmake against published counts.
#pragma once

#include <cstdint>

#include "movegen/movestack.h"

// From the generator's position and ply.
int64_t perft(Generator& g, int depth);
