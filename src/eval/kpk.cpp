// King and pawn against king, by rule: from king distances and a few known
// patterns, either the pawn runs through (just under 500), the defender
// holds (0), or the outcome is open (a smaller score that grows as the pawn
// advances). The diagonal test reads the 0x88 square numbers directly.
#include <cstdlib>

#include "eval/evalterms.h"
#include "position/tables.h"

namespace {

constexpr int WON = 500;

int distance(Square a, Square b) { return square_distance(a - b); }

// An open outcome, by pawn moves still needed.
int open_score(int moves) { return passedBase[8 - moves] + 100; }

// The result for the pawn's side.
int king_pawn_king(const Position& p, int attacker, Square pawn) {
    const int defender = attacker ^ 1;
    const Square ak = p.pieces[attacker].squares[0];
    const Square dk = p.pieces[defender].squares[0];
    const int f = file_of(pawn);
    const int ahead = forward_step(attacker);
    const Square queening = make_square(attacker == WHITE ? 0 : 7, f);
    const int attackerMoves = p.sideToMove == attacker;
    const int defenderMoves = 1 - attackerMoves;

    const int dA = distance(pawn, ak) - attackerMoves;
    const int dD = distance(pawn, dk) - defenderMoves;
    const int qA = distance(queening, ak) - attackerMoves;
    const int qD = distance(queening, dk) - defenderMoves;

    // Pawn moves to promote: one more when the own king stands in the way,
    // one less for the double step unless the king blocks that.
    int t = attacker == WHITE ? row_of(pawn) : 7 - row_of(pawn);
    const bool startRank = row_of(pawn) == (attacker == WHITE ? 6 : 1);
    if (ak == pawn + ahead)
        ++t;
    else if (startRank && ak != pawn + 2 * ahead)
        --t;

    // The defender is outside the pawn's square.
    if (t < qD) return WON - t;
    if (dD + 2 <= dA) return 0;

    // A defending king on a diagonal ahead of the pawn reaches it a tempo
    // later than its distance says.
    int e = 0;
    if (attacker == WHITE) {
        const int d = pawn - dk;
        if (dk < pawn - 14 && (d % 15 == 0 || d % 17 == 0)) e = 1;
    } else {
        const int d = dk - pawn;
        if (dk > pawn + 14 && (d % 15 == 0 || d % 17 == 0)) e = 1;
    }
    if (dD + e + 1 <= dA) return 0;
    const int rookPawn = f == 0 || f == 7;
    if (dD + e + 1 <= dA + rookPawn) return 0;

    if (rookPawn) {
        if (qD - (t == 1 ? 1 : 0) - 1 < qA) return 0;
        return file_of(ak) != f ? WON - t : 0;
    }
    if (std::abs(file_of(ak) - f) > 1) return open_score(t);
    // On a rank nearer the promotion square. A king level with its pawn is
    // not ahead of it, on either wing and for either colour: beside the
    // pawn it has not yet taken the squares in front.
    const bool kingAhead = attacker == WHITE ? row_of(ak) < row_of(pawn) : row_of(ak) > row_of(pawn);
    return kingAhead ? WON - t : open_score(t);
}

}  // namespace

int evaluateKingPawnKing(const Position& p) {
    const int sides[2] = {p.sideToMove, p.opponent};
    for (int side : sides) {
        for (int slot = 1; slot <= 8; ++slot) {
            const Square sq = p.pieces[side].squares[slot];
            if (sq == NO_SQUARE || p.board[sq].type != PAWN) continue;
            const int score = king_pawn_king(p, side, sq);
            return side == p.sideToMove ? score : -score;
        }
    }
    return 0;
}
