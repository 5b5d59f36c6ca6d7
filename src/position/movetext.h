// Text faces of positions and moves: the console board, coordinate moves in
// (e2e4, e7e8q), short algebraic notation in and out. Both conversions work
// against a list of the position's moves, so callers generate first (the
// generator's overloads pass the list of its current ply).
#pragma once

#include "position/position.h"

void display_board(const Position& p);
struct MoveRange {
    const Move* begin;
    const Move* end;
};
// 1 when the text names a move of the list (m gets from, to, type and
// score 0), else 0. The text is the move alone: four coordinates, and a
// promotion letter exactly when the move promotes.
int parse_move(MoveRange list, const char* text, Move& m);
// SAN of a move of the list into buffer (>= 16 bytes); 0 and an empty text
// when the move is not in the list.
int move_to_san(const Position& p, MoveRange list, const Move& m, char* buffer);
// 1 when the text is the SAN of exactly one legal move of the list (Nf3,
// exd5, e8=Q or e8Q, O-O or 0-0; check and annotation marks allowed, more
// disambiguation than needed too), else 0. The position is left as it was.
int parse_san(Position& p, MoveRange list, const char* text, Move& m);
// True when the text has the form of SAN, whether or not it names a move.
bool san_syntax(const char* text);
// True when san is one of the blank-separated moves of list, both read
// without check, mate and annotation marks: "f4" is not in "Qe5+ Qf4".
bool san_listed(const char* list, const char* san);
// A blank, then the SAN text; no line end.
void print_san(const Position& p, MoveRange list, const Move& m);
// Coordinate text of a move (from, to, lower-case promotion letter) into a
// buffer of at least 6 bytes.
void move_to_coord(const Move& m, char* buffer);
