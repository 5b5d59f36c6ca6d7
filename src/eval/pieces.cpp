// Piece terms: one walk over every man of both sides scoring placement,
// development, rooks on files and ranks, trapped and hemmed pieces,
// outposts, bishops against their own pawns and pieces left hanging for the
// side to move. The same walk gathers what king safety needs: how close the
// pieces stand to each king and which lines they aim at the enemy king.
// There is no mobility count; the attack words answer every question.
#include "eval/evalterms.h"
#include "eval/personality.h"
#include "position/tables.h"

namespace {

// By king distance.
constexpr int tropism[8] = {0, 12, 12, 12, 6, 3, 0, 0};

// White's view, rank 8 first; Black reads it mirrored.
constexpr int outpostBonus[64] = {
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 6,  12, 12, 6,  0, 0,  //
    0, 0, 12, 18, 18, 12, 0, 0,  //
    0, 0, 12, 15, 15, 12, 0, 0,  //
    0, 0, 0,  6,  6,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,
};

// Pawns that stand where they take squares from a bishop of their colour.
constexpr int pawnColourWeight[64] = {
    0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 1, 1, 1, 1, 1, 1, 0,  //
    0, 1, 4, 4, 4, 4, 1, 0,  //
    0, 1, 4, 5, 5, 4, 1, 0,  //
    0, 1, 4, 5, 5, 4, 1, 0,  //
    0, 1, 4, 4, 4, 4, 1, 0,  //
    0, 1, 1, 1, 1, 1, 1, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0,
};

// 2 on the corners, 1 on the other edge squares.
constexpr int bishopEdge(Square sq) {
    const int onEdgeRow = row_of(sq) == 0 || row_of(sq) == 7;
    const int onEdgeFile = file_of(sq) == 0 || file_of(sq) == 7;
    return onEdgeRow + onEdgeFile;
}

constexpr int undevelopedSquare(int side, Square sq) { return row_of(sq) == (side == WHITE ? 7 : 0); }

// The square whose enemy pawn shuts a bishop in on the enemy's wing, or
// NO_SQUARE.
constexpr Square trappedBishopSquare(int side, Square sq) {
    constexpr Square a7 = 16, b8 = 1, g8 = 6, h7 = 23, b6 = 33, g6 = 38;
    constexpr Square a2 = 96, b1 = 113, g1 = 118, h2 = 103, b3 = 81, g3 = 86;
    if (side == WHITE) {
        if (sq == a7 || sq == b8) return b6;
        if (sq == g8 || sq == h7) return g6;
    } else {
        if (sq == a2 || sq == b1) return b3;
        if (sq == h2 || sq == g1) return g3;
    }
    return NO_SQUARE;
}

// A rook on a square with bits in common with those of its king's square
// shifted right once is shut in beside it. One table serves both sides.
constexpr unsigned trappedRookBits(Square sq) {
    switch (sq) {
    case 112: return 0x10;  // a1
    case 113: return 0x30;  // b1
    case 114: return 0x20;  // c1
    case 117: return 0x02;  // f1
    case 118: return 0x03;  // g1
    case 119: return 0x01;  // h1
    case 96: return 0x10;   // a2
    case 103: return 0x01;  // h2
    case 0: return 0x40;    // a8
    case 1: return 0xC0;    // b8
    case 2: return 0x80;    // c8
    case 5: return 0x08;    // f8
    case 6: return 0x0C;    // g8
    case 7: return 0x04;    // h8
    case 16: return 0x40;   // a7
    case 23: return 0x04;   // h7
    default: return 0;
    }
}

constexpr int table_index(int side, Square sq) {
    const int row = side == WHITE ? row_of(sq) : 7 - row_of(sq);
    return row * 8 + file_of(sq);
}

constexpr bool is_light(Square sq) { return ((row_of(sq) + file_of(sq)) & 1) == 0; }

// Diagonals first, then the straight lines.
constexpr int LINE_DIRECTIONS[8] = {-17, -15, 17, 15, -1, -16, 1, 16};
constexpr int DIAGONALS_FIRST = 0, DIAGONALS_END = 4, STRAIGHTS_FIRST = 4, STRAIGHTS_END = 8;

// Threat value by attacked piece, for: not defended; defended but hit by a
// pawn; by a bishop or knight; by a rook. Zero is no threat. A king in
// check is scored apart, before the other men.
constexpr int ThreatValues[7][4] = {
    {10, 10, 10, 10},  // king
    {9, 8, 6, 4},      // queen
    {5, 4, 2, 0},      // rook
    {3, 2, 0, 0},      // bishop
    {3, 2, 0, 0},      // knight
    {1, 0, 0, 0},      // pawn
    {0, 0, 0, 0},
};

struct WalkState {
    int threatened[2] = {0, 0};
    int bishops[2][2] = {{0, 0}, {0, 0}};     // [side][dark]
    int pawnWeight[2][2] = {{0, 0}, {0, 0}};  // [side][dark]
    bool queenOut[2] = {false, false};
};

// Does a line from sq reach a square the enemy king attacks? Pieces on the
// line do not stop it, but it ends one square beyond the first pawn.
bool aims_at_king(const Position& p, Square sq, int firstDir, int endDir, AttackMap enemyKing) {
    for (int d = firstDir; d < endDir; ++d) {
        const int step = LINE_DIRECTIONS[d];
        bool pawnSeen = false;
        for (Square to = sq + step; on_board(to); to += step) {
            if (p.attacks[to] & enemyKing) return true;
            if (pawnSeen) break;
            if (p.board[to].type == PAWN) pawnSeen = true;
        }
    }
    return false;
}

int threat_value(const Position& p, int side, int type, Square sq) {
    const AttackMap word = p.attacks[sq];
    if ((word & OpponentMask[side]) == 0) return 0;
    const int them = side ^ 1;
    const int* values = ThreatValues[type];
    if ((word & OpponentMask[them]) == 0) return values[0];
    if (word & p.typeMask[them][PAWN]) return values[1];
    if (word & p.minorMask[them]) return values[2];
    if (word & p.typeMask[them][ROOK]) return values[3];
    return 0;
}

void note_threat(Position& p, WalkState& st, int side, int value) {
    if (value == 0) return;
    ++st.threatened[side];
    if (value > p.maxThreat[side]) {
        p.secondThreat[side] = p.maxThreat[side];
        p.maxThreat[side] = value;
    } else if (value > p.secondThreat[side]) {
        p.secondThreat[side] = value;
    }
}

// A minor piece no enemy pawn can ever chase away.
void score_outpost(Position& p, int side, Square sq) {
    const int v = outpostBonus[table_index(side, sq)];
    if (v == 0) return;
    const int i = file_of(sq) + 1;
    const int r = row_of(sq);
    bool safe;
    if (side == WHITE)
        safe = p.fileBlackRear[i - 1] >= r && p.fileBlackRear[i + 1] >= r;
    else
        safe = p.fileWhiteRear[i - 1] <= r && p.fileWhiteRear[i + 1] <= r;
    if (!safe) return;
    const int them = side ^ 1;
    p.scoreAgainst[them] += v;
    if (p.attacks[sq] & p.typeMask[side][PAWN]) p.scoreAgainst[them] += v / 2;
}

void add_tropism(Position& p, int side, Square sq, Square ownKing, Square enemyKing, int weight) {
    p.tropismEnemy[side] += weight * tropism[square_distance(enemyKing - sq)];
    p.tropismOwn[side] += tropism[square_distance(ownKing - sq)];
}

void score_rook(Position& p, int side, Square sq) {
    const Personality& w = personality;
    const int them = side ^ 1;
    const int f = file_of(sq);

    if (p.attacks[sq] & p.typeMask[side][ROOK]) p.scoreFor[side] += w.rookSupportBonus;

    const bool leftFree = on_board(sq - 1) && p.board[sq - 1].type == EMPTY;
    const bool rightFree = on_board(sq + 1) && p.board[sq + 1].type == EMPTY;
    if (!leftFree && !rightFree) p.scoreAgainst[side] += w.rookBlockedPenalty;

    const int row = row_of(sq);
    if (side == WHITE ? row <= 1 : row >= 6) p.scoreAgainst[them] += w.rookOnSeventhBonus;

    if (!own_pawn_on_file(p, side, f)) {
        const bool enemyPawn = own_pawn_on_file(p, them, f);
        p.scoreAgainst[side] -= enemyPawn ? w.rookHalfOpenFileBonus : w.rookOpenFileBonus;
    } else if (trappedRookBits(sq) & (trappedRookBits(p.pieces[side].squares[0]) >> 1)) {
        p.scoreAgainst[side] += w.trappedRookPenalty;
    }
}

void score_bishop(Position& p, WalkState& st, int side, Square sq) {
    const Personality& w = personality;
    const int them = side ^ 1;

    const Square trap = trappedBishopSquare(side, sq);
    if (trap != NO_SQUARE && p.board[trap].side == them && p.board[trap].type == PAWN &&
        (p.attacks[trap] & OpponentMask[side]) != 0)
        p.scoreAgainst[side] += w.trappedBishopPenalty;

    // A corner or a pawn of either colour takes a diagonal neighbour away.
    bool freeNeighbour = false;
    for (int d = DIAGONALS_FIRST; d < DIAGONALS_END && !freeNeighbour; ++d) {
        const Square to = sq + LINE_DIRECTIONS[d];
        freeNeighbour = on_board(to) && bishopEdge(to) < 2 && p.board[to].type != PAWN;
    }
    if (!freeNeighbour) p.scoreAgainst[side] += w.bishopHemmedPenalty;

    ++st.bishops[side][is_light(sq) ? 0 : 1];
}

void walk_side(Position& p, WalkState& st, int side) {
    const int them = side ^ 1;
    const Square ownKing = p.pieces[side].squares[0];
    const Square enemyKing = p.pieces[them].squares[0];
    const AttackMap enemyKingBit = piece_bit(them, 0);

    for (int slot = 0; slot < 16; ++slot) {
        const Square sq = p.pieces[side].squares[slot];
        if (sq == NO_SQUARE) continue;
        const int type = p.board[sq].type;
        switch (type) {
        case KING:
            if (p.attacks[sq] & OpponentMask[side]) {
                ++st.threatened[side];
                p.maxThreat[side] = 10;
            }
            break;
        case QUEEN:
            p.scoreFor[side] += pieceSquare[QUEEN][side][sq];
            if (p.attacks[sq] & p.typeMask[side][ROOK]) p.scoreFor[side] += personality.rookSupportBonus;
            if (aims_at_king(p, sq, DIAGONALS_FIRST, STRAIGHTS_END, enemyKingBit)) p.kingXray[side] += 3;
            if (side == WHITE ? row_of(sq) <= 5 : row_of(sq) >= 2) st.queenOut[side] = true;
            add_tropism(p, side, sq, ownKing, enemyKing, 2);
            note_threat(p, st, side, threat_value(p, side, QUEEN, sq));
            break;
        case ROOK:
            p.scoreFor[side] += pieceSquare[ROOK][side][sq];
            add_tropism(p, side, sq, ownKing, enemyKing, 1);
            if (aims_at_king(p, sq, STRAIGHTS_FIRST, STRAIGHTS_END, enemyKingBit)) p.kingXray[side] += 2;
            score_rook(p, side, sq);
            note_threat(p, st, side, threat_value(p, side, ROOK, sq));
            break;
        case BISHOP:
            p.undevelopedMinors[side] += undevelopedSquare(side, sq);
            p.scoreFor[side] += pieceSquare[BISHOP][side][sq];
            add_tropism(p, side, sq, ownKing, enemyKing, 1);
            if (aims_at_king(p, sq, DIAGONALS_FIRST, DIAGONALS_END, enemyKingBit)) p.kingXray[side] += 1;
            score_bishop(p, st, side, sq);
            score_outpost(p, side, sq);
            note_threat(p, st, side, threat_value(p, side, BISHOP, sq));
            break;
        case KNIGHT:
            p.undevelopedMinors[side] += undevelopedSquare(side, sq);
            p.scoreFor[side] += pieceSquare[KNIGHT][side][sq];
            add_tropism(p, side, sq, ownKing, enemyKing, 1);
            score_outpost(p, side, sq);
            note_threat(p, st, side, threat_value(p, side, KNIGHT, sq));
            break;
        case PAWN:
            st.pawnWeight[side][is_light(sq) ? 0 : 1] += pawnColourWeight[table_index(WHITE, sq)];
            note_threat(p, st, side, threat_value(p, side, PAWN, sq));
            break;
        default:
            break;
        }
    }

    const int perMinor = personality.undevelopedMinorPenalty + (st.queenOut[side] ? personality.earlyQueenPenalty : 0);
    p.scoreAgainst[side] += perMinor * p.undevelopedMinors[side];
}

}  // namespace

void evaluate_pieces(Position& p) {
    p.kingXray[WHITE] = 0;
    p.kingXray[BLACK] = 0;
    WalkState st;
    walk_side(p, st, p.opponent);
    walk_side(p, st, p.sideToMove);

    for (int side = WHITE; side <= BLACK; ++side)
        p.scoreAgainst[side] +=
            st.bishops[side][0] * st.pawnWeight[side][0] + st.bishops[side][1] * st.pawnWeight[side][1];

    const int us = p.sideToMove;
    if (st.threatened[us] == 1)
        p.scoreAgainst[us] += personality.singleThreatPenalty + p.maxThreat[us];
    else if (st.threatened[us] >= 2)
        p.scoreAgainst[us] += personality.multiThreatWeight * p.secondThreat[us];
}
