// The terms the evaluation driver runs, and the little vocabulary they
// share. Private to src/eval: nothing outside the evaluation includes it.
//
// Every term works on the Position's evaluation scratch, which the driver
// clears first. The per-file pawn arrays are indexed by file + 1, so that
// entries 0 and 9 stand for the missing files beyond a and h.
#pragma once

#include "position/position.h"

struct PawnCaches;

// Passed-pawn base value by relative rank (rank seen from the pawn's own
// side). Entries 0, 1 and 8 are never earned by a pawn; they are there so
// that the king-and-pawn rule can index the same table by moves to go.
constexpr int passedBase[9] = {0, 0, 8, 16, 32, 60, 120, 160, 0};

constexpr int relative_rank(int side, Square sq) {
    return side == WHITE ? 8 - row_of(sq) : row_of(sq) + 1;
}

// One step toward the side's promotion rank.
constexpr int forward_step(int side) { return side == WHITE ? -16 : 16; }

// Does the side have a pawn on the file (as the pawn step recorded it)?
inline bool white_pawn_on_file(const Position& p, int file) { return p.fileWhiteRear[file + 1] != 0; }
inline bool black_pawn_on_file(const Position& p, int file) { return p.fileBlackRear[file + 1] != 7; }
inline bool own_pawn_on_file(const Position& p, int side, int file) {
    return side == WHITE ? white_pawn_on_file(p, file) : black_pawn_on_file(p, file);
}

// A square's place in a 64-square set, a8 first, and its bit there.
constexpr int square_index(Square sq) { return (sq + (sq & 7)) >> 1; }
constexpr uint64_t square_bit(Square sq) { return uint64_t(1) << square_index(sq); }

// What the pawn pass gathers on its way for the piece terms: each side's
// pawn weights by bishop colour (light squares in the low half, dark ones
// in the high half), how many pawns of the side to move hang, and the
// squares of each side's pawns and of all of them.
struct PawnScan {
    int colourWeights[2] = {0, 0};
    int hangingPawns = 0;
    uint64_t pawns = 0;
    uint64_t sidePawns[2] = {0, 0};
};

// Fills the per-file arrays, passedFiles, the static pawn terms (from the
// pawn hash when the structure has been seen before) and the scan. The pawn
// key is the one the piece count made on its way.
void evaluate_pawns(Position& p, PawnCaches& caches, uint32_t pawnKey, PawnScan& scan);
// King, rook and blocker terms of the passed pawns, the spread bonus and
// the scaling by the opponent's material; runs right after evaluate_pawns.
void evaluate_passed_pawns(Position& p);
// Placement, rooks, bishops, outposts, development and hanging pieces, and
// the king-attack summaries that evaluate_king_safety consumes.
void evaluate_pieces(Position& p, const PawnScan& scan);
void evaluate_king_safety(Position& p, const PawnScan& scan);
// The rule-based ending of a lone pawn, for the side to move.
int evaluateKingPawnKing(const Position& p);
