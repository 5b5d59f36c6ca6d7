// Pseudo-legal move generation with ordering scores. Moves may leave the own
// king attacked (make_move refuses those); the king never steps onto an
// attacked square and castling is fully checked.
#pragma once

#include "movegen/movestack.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"
#include "position/types.h"

// The list of the generator's current ply, opened afresh.
void generate_moves(Generator& g);
// Captures, queen promotions and castling, for the quiescence search.
void generate_captures(Generator& g);

// One man's moves, appended to the current list without opening it; none
// for a type that is no man.
void generate_man_moves(Generator& g, int side, Square sq, int type);

// Inline: every node asks.
inline bool in_check(const Generator& g) { return side_in_check(g.pos, g.pos.sideToMove); }
// Cheap geometric test: can this move possibly answer the check? Only a
// king move, a capture, or a move onto a line through the king can; a quiet
// move a knight's jump away never can. Inline: every move tried in check
// asks.
inline bool may_evade(const Position& p, const Move& m) {
    if (p.board[m.from].type == KING) return true;
    const Square king = p.pieces[p.sideToMove].squares[0];
    const int relation = square_relation(king - m.to);
    if (relation == 0) return false;
    if (is_capture(m.type)) return true;
    return relation == 1;
}
// Cuts the current list down to the legal moves; only while in check.
int filter_evasions(Generator& g);
// Would the generator produce this (stored) move here? Leaves scratch in the
// current list.
bool move_is_pseudo_legal(Generator& g, const Move& m);
// How many castling moves the side to move has (0 to 2).
int castles_available(const Position& p);
// How many legal moves the side to move has; only while not in check.
// Uses the current ply's list as scratch and leaves it empty.
int count_legal_moves(Generator& g);
// Prints the legal moves in SAN with their ordering scores.
void list_moves(Generator& g);

// The move texts against the list of the current ply.
inline MoveRange current_list(const Generator& g) { return {g.plyEnd[g.ply - 1], g.plyEnd[g.ply]}; }
inline int parse_move(const Generator& g, const char* text, Move& m) { return parse_move(current_list(g), text, m); }
inline int parse_san(Generator& g, const char* text, Move& m) { return parse_san(g.pos, current_list(g), text, m); }
inline int move_to_san(const Generator& g, const Move& m, char* buffer) {
    return move_to_san(g.pos, current_list(g), m, buffer);
}
inline void print_san(const Generator& g, const Move& m) { print_san(g.pos, current_list(g), m); }
