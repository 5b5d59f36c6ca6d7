// Pseudo-legal move generation with ordering scores. Moves may leave the own
// king attacked (make_move refuses those); the king never steps onto an
// attacked square and castling is fully checked.
#pragma once

#include "position/position.h"
#include "position/tables.h"
#include "position/types.h"

void generate_moves();
// Captures, queen promotions and castling, for the quiescence search.
void generate_captures();

// One man's moves, appended to the current list without opening it; none
// for a type that is no man.
void generate_man_moves(int side, Square sq, int type);

// Inline: every node asks.
inline bool in_check() { return side_in_check(position, position.sideToMove); }
// Cheap geometric test: can this move possibly answer the check? Only a
// king move, a capture, or a move onto a line through the king can; a quiet
// move a knight's jump away never can. Inline: every move tried in check
// asks.
inline bool may_evade(const Move& m) {
    if (position.board[m.from].type == KING) return true;
    const Square king = position.pieces[position.sideToMove].squares[0];
    const int relation = square_relation(king - m.to);
    if (relation == 0) return false;
    if (is_capture(m.type)) return true;
    return relation == 1;
}
// Cuts the current list down to the legal moves; only while in check.
int filter_evasions();
// Would the generator produce this (stored) move here? Leaves scratch in the
// current list.
bool move_is_pseudo_legal(const Move& m);
// How many castling moves the side to move has (0 to 2).
int castles_available();
// How many legal moves the side to move has; only while not in check.
// Uses the current ply's list as scratch and leaves it empty.
int count_legal_moves();
void list_moves();
