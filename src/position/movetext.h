// Text faces of positions and moves: the console board, coordinate moves in
// (e2e4, e7e8q), short algebraic notation in and out. Both conversions work
// against the move list of the current ply, so callers generate first.
#pragma once

#include "position/position.h"

void display_board(const Position& p);
// 1 when the text names a move of the current list (m gets from, to, type
// and score 0), else 0. The text is the move alone: four coordinates, and
// a promotion letter exactly when the move promotes.
int parse_move(const char* text, Move& m);
// 1 when the text is the SAN of exactly one legal move of the current list
// (Nf3, exd5, e8=Q or e8Q, O-O or 0-0; check and annotation marks allowed,
// more disambiguation than needed too), else 0.
int parse_san(const char* text, Move& m);
// True when the text has the form of SAN, whether or not it names a move.
bool san_syntax(const char* text);
// SAN of a move of the current list into buffer (>= 16 bytes); 0 and an
// empty text when the move is not in the list.
int move_to_san(const Move& m, char* buffer);
// True when san is one of the blank-separated moves of list, both read
// without check, mate and annotation marks: "f4" is not in "Qe5+ Qf4".
bool san_listed(const char* list, const char* san);
// A blank, then the SAN text; no line end.
void print_san(const Move& m);
// Coordinate text of a move (from, to, lower-case promotion letter) into a
// buffer of at least 6 bytes.
void move_to_coord(const Move& m, char* buffer);
