// The evaluation driver: trivial material, piece summaries, material with
// its adjustments and trade-down rule, then the pawn, piece and king-safety
// terms, the endgame king and the drawish scaling. Every division truncates
// toward zero; the search and the test suites depend on the exact values.
#include "eval/evaluate.h"

#include "eval/evalterms.h"
#include "eval/modern.h"
#include "eval/personality.h"
#include "nnue/accumulator.h"
#include "position/tables.h"

namespace {

// By number of own pawns: knights lose and rooks gain as pawns come off,
// bishops half as much as rooks.
constexpr int pawnCountAdjust[9] = {18, 15, 9, 3, 0, -3, -9, -15, -18};

int king_table(int side, Square sq) { return pieceSquare[KING][side][sq]; }

// The pawn key of the structure (pawns of slots 1 to 8, as the pawn
// evaluation counts them) for the side to move.
uint32_t pawn_key(const Position& p) { return p.sideToMove == BLACK ? ~p.pawnKey : p.pawnKey; }

void clear_scratch(Position& p) {
    for (int side = WHITE; side <= BLACK; ++side) {
        p.scoreFor[side] = 0;
        p.scoreAgainst[side] = 0;
        p.passedFiles[side] = 0;
    }
    for (int i = 0; i < 10; ++i) {
        p.fileWhiteRear[i] = 0;
        p.fileBlackFront[i] = 0;
        p.fileBlackRear[i] = 7;
        p.fileWhiteFront[i] = 7;
    }
}

// The side's material with the corrections for its piece count, knights
// in a closing position, a big army, the bishop pair and its pawn count.
inline int adjusted_material(const Position& p, int side) {
    const int phase = p.phase[side];
    const int* const count = p.menCount[side];
    const int pieces = count[BISHOP] + count[KNIGHT] + count[ROOK] + count[QUEEN];
    const int knights = count[KNIGHT];
    const int bishops = count[BISHOP];
    const int rooks = count[ROOK];
    // A set-up position may hold more than eight pawns; they read as eight.
    const int pawns = count[PAWN] < 8 ? count[PAWN] : 8;
    const int adjust = pawnCountAdjust[pawns];

    int value = p.material[side];
    if (pieces == 1 || pieces == 2) value += 36 * pieces - 108;
    value += knights * (phase - 34);
    if (phase > 7) value += (phase - 7) * (phase - 7);
    if (bishops >= 2) value += personality.bishopPairBonus;
    value += (bishops * adjust) / 2 - knights * adjust + rooks * adjust;
    return value;
}

}  // namespace

int evaluate(Position& p, PawnCaches& caches) {
    if (evalStyle.networkEval && !nnue::network_passes(p)) return nnue::evaluate_position(p);
    if (evalStyle.modernEval) return evaluate_modern(p, caches);
    const int us = p.sideToMove;
    const int them = p.opponent;
    const int mUs = p.material[us];
    const int mThem = p.material[them];
    const int total = mUs + mThem;

    // Step 1: material that needs no evaluation.
    if (total < 651) {
        if (total == 0 || total == 325) return 0;
        if (total == 100) return evaluateKingPawnKing(p);
        if (total == 650 && mUs == mThem) return 0;
    }

    // Steps 2 to 4: the piece counts make_move keeps and a clean scratch.
    const uint32_t pawnKey = pawn_key(p);
    if (total == 650 && (p.menCount[WHITE][KNIGHT] != 0 || p.menCount[BLACK][KNIGHT] != 0))
        return 0;
    clear_scratch(p);

    const int pUs = p.phase[us];
    const int pThem = p.phase[them];
    const Square kingUs = p.pieces[us].squares[0];
    const Square kingThem = p.pieces[them].squares[0];
    const int kingWeight = personality.kingEndgameWeight;

    // Step 5: pawns; without any, a near-even pawnless ending is settled by
    // the phase difference and the kings alone.
    PawnScan scan;
    if (p.menCount[WHITE][PAWN] != 0 || p.menCount[BLACK][PAWN] != 0) {
        evaluate_pawns(p, caches, pawnKey, scan);
        evaluate_passed_pawns(p);
    } else if (pUs + pThem <= 40 && pUs - pThem >= -4 && pUs - pThem <= 4) {
        return 50 * (pUs - pThem) + kingWeight * (king_table(us, kingUs) - king_table(them, kingThem));
    }

    int base;
    if (pUs == 0 && pThem == 0) {
        // Step 6: kings and pawns only.
        base = kingWeight * (king_table(us, kingUs) - king_table(them, kingThem)) + (mUs - mThem);
    } else {
        // Steps 7 and 8: adjusted material and the trade-down rule.
        const int bUs = adjusted_material(p, us);
        const int bThem = adjusted_material(p, them);
        int diff = bUs - bThem;
        // Two rules in turn, not alternatives: against a big enough army the
        // first can swing the sign, and then the second applies as well.
        if (diff > 0)
            diff -= ((bThem / 100 - p.menCount[us][PAWN]) * diff) / 100;
        if (diff < 0)
            diff -= ((bUs / 100 - p.menCount[them][PAWN]) * diff) / 100;

        // Step 9.
        evaluate_pieces(p, scan);
        evaluate_king_safety(p, scan);

        // Step 10: the king centralises as the opponent's pieces go.
        const int kUs = kingWeight * king_table(us, kingUs);
        const int kThem = kingWeight * king_table(them, kingThem);
        base = diff + (kUs - (kUs * pThem) / 34) - (kThem - (kThem * pUs) / 34);
    }

    // Step 11.
    const int result = base + (p.scoreFor[us] - p.scoreFor[them]) - (p.scoreAgainst[us] - p.scoreAgainst[them]);

    // Step 12: a small edge in pieces without pawns to back it is hard to win.
    if (pUs + pThem <= 40) {
        const int d = pUs - pThem;
        if ((d >= 1 && d <= 4 && p.menCount[us][PAWN] == 0) ||
            (d >= -4 && d <= -1 && p.menCount[them][PAWN] == 0))
            return result / 2;
    }
    return result;
}
