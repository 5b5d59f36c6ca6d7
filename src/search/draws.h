// How a line of the search ends without a search: a repetition, the
// fifty-move limit, a mate. Each test works on the searcher's position and
// the game record before it.
#pragma once

#include "search/searcher.h"

// The current position occurred before with the same side to move since
// the last irreversible move.
bool is_repetition(Searcher& s);
// As is_repetition, except that near the root a position of the game
// before the root must have occurred twice to count.
bool is_repetition_in_search(Searcher& s);
// The side to move has a move that makes a position of the game occur the
// third time: a draw it may claim.
bool reply_repeats_third_time(Searcher& s);
// The fifty-move limit is reached, and the move that reached it did not
// mate: a mate on the hundredth half-move still wins.
bool fifty_move_draw(Searcher& s);
// The side to move, known to be in check, has no legal move.
bool is_checkmated(Searcher& s);
