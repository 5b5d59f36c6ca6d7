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

// The same by square difference (at + 128), with the king distance of the
// start-up table folded in, so that one load gives the value. The table is
// symmetric, so a piece reads it by its own square from a base set by the
// king. For the own king the value is kept in the high half, so that both
// tropism sums share one register.
struct TropismTable {
    int8_t v[256];
    int32_t high[256];
    constexpr TropismTable() : v(), high() {
        for (int m = 0; m < 8; ++m)
            for (int k = 0; k < 16; ++k) {
                const int distance = k <= 7 ? (m > k ? m : k) : k == 8 ? 8 : (m + 1 > 16 - k ? m + 1 : 16 - k);
                const int value = distance < 8 ? tropism[distance] : 0;
                v[128 + 16 * m + k] = int8_t(value);
                v[128 - 16 * m - k] = int8_t(value);
            }
        for (int i = 0; i < 256; ++i) high[i] = v[i] * 65536;
    }
    constexpr bool symmetric() const {
        for (int d = 1; d < 128; ++d)
            if (v[128 + d] != v[128 - d]) return false;
        return true;
    }
};
constexpr TropismTable TropismAt;
static_assert(TropismAt.symmetric());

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
// shifted right once is shut in beside it. One table serves both sides:
// the first two ranks use the bits of 0x33, the last two those of 0xCC.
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

// The rook bits a king shuts in, read on the king's own half of the
// table only: shifted across the halves, a king in one corner would shut in
// a rook in the other, and for one colour only.
constexpr unsigned shutInRookBits(Square king) {
    const unsigned half = row_of(king) >= 6 ? 0x33 : 0xCC;
    return (trappedRookBits(king) >> 1) & half;
}

constexpr int table_index(int side, Square sq) {
    const int row = side == WHITE ? row_of(sq) : 7 - row_of(sq);
    return row * 8 + file_of(sq);
}

constexpr bool is_light(Square sq) { return ((row_of(sq) + file_of(sq)) & 1) == 0; }

// Diagonals first, then the straight lines.
constexpr int LINE_DIRECTIONS[8] = {-17, -15, 17, 15, -1, -16, 1, 16};

// The per-square rules above as tables by 0x88 square, so that a piece
// reads them with one load instead of a chain of tests.
struct SquareTables {
    uint8_t trappedRook[128];
    uint8_t shutInRook[128];  // by king square
    uint8_t bishopTrap[2][128];  // 0: none (no trap square is a8)
    uint64_t hemNeighbours[128];  // diagonal neighbours on the board and off the corners
    uint8_t outpost[2][128];
    constexpr SquareTables() : trappedRook(), shutInRook(), bishopTrap(), hemNeighbours(), outpost() {
        for (int sq = 0; sq < 128; ++sq) {
            if (!on_board(sq)) continue;
            trappedRook[sq] = uint8_t(trappedRookBits(sq));
            shutInRook[sq] = uint8_t(shutInRookBits(sq));
            for (int side = WHITE; side <= BLACK; ++side) {
                const Square trap = trappedBishopSquare(side, sq);
                bishopTrap[side][sq] = uint8_t(trap == NO_SQUARE ? 0 : trap);
                outpost[side][sq] = uint8_t(outpostBonus[table_index(side, sq)]);
            }
            for (int d = 0; d < 4; ++d) {
                const Square to = sq + LINE_DIRECTIONS[d];
                if (on_board(to) && bishopEdge(to) < 2) hemNeighbours[sq] |= square_bit(to);
            }
        }
    }
};
constexpr SquareTables Squares;

constexpr unsigned DIAGONAL_LINES = 0x0F, STRAIGHT_LINES = 0xF0, ALL_LINES = 0xFF;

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

// Does a line from sq reach a square the enemy king attacks? Pieces on the
// line do not stop it, but it ends one square beyond the first pawn.
//
// The king attacks exactly its neighbours, so the answer is geometric: on
// each line, find the first square next to the king (by the difference of
// the two squares), check that the line reaches it on the board, and that
// no pawn stands on the line more than one square before it.
struct KingLineTable {
    // By difference king - piece (at + 128): bit d set when line d comes
    // next to the king, and the step to the square where it first does.
    uint8_t dirs[256];
    int8_t reach[256][8];
    constexpr KingLineTable() : dirs(), reach() {
        for (int d = -119; d <= 119; ++d) {
            const int file = ((d + 8) & 15) - 8;
            const int row = (d - file) / 16;
            for (int i = 0; i < 8; ++i) {
                const int step = LINE_DIRECTIONS[i];
                const int stepFile = ((step + 8) & 15) - 8;
                const int stepRow = (step - stepFile) / 16;
                for (int k = 1; k < 8; ++k) {
                    const int dr = row - k * stepRow, df = file - k * stepFile;
                    const int ar = dr < 0 ? -dr : dr, af = df < 0 ? -df : df;
                    if ((ar > af ? ar : af) == 1) {
                        dirs[d + 128] |= uint8_t(1u << i);
                        reach[d + 128][i] = int8_t(k * step);
                        break;
                    }
                }
            }
        }
    }
};
constexpr KingLineTable KingLines;

// By the piece's square and the square its line reaches (64-square
// indices): the squares where a pawn stops the line short of it, those
// between the two but the last. Empty for squares not on one line.
struct PawnStopTable {
    uint64_t v[64][64];
    constexpr PawnStopTable() : v() {
        for (Square from = 0; from < 128; ++from) {
            if (!on_board(from)) continue;
            for (const int step : LINE_DIRECTIONS) {
                uint64_t between = 0, last = 0;
                for (Square to = from + step; on_board(to); to += step) {
                    v[square_index(from)][square_index(to)] = between & ~last;
                    last = square_bit(to);
                    between |= last;
                }
            }
        }
    }
};
constexpr PawnStopTable PawnStops;

bool aims_at_king(Square sq, unsigned dirMask, Square king, uint64_t pawns) {
    const int d = king - sq + 128;
    const uint64_t* const stops = PawnStops.v[square_index(sq)];
    for (unsigned w = KingLines.dirs[d] & dirMask; w; w &= w - 1) {
        const Square at = sq + KingLines.reach[d][__builtin_ctz(w)];
        if (on_board(at) && (stops[square_index(at)] & pawns) == 0) return true;
    }
    return false;
}

// A minor piece no enemy pawn can ever chase away: the bonus it earns,
// charged to the opponent.
template <int S>
inline int outpost_credit(const Position& p, Square sq, AttackMap ownPawns) {
    const int v = Squares.outpost[S][sq];
    if (v == 0) return 0;
    const int i = file_of(sq) + 1;
    const int r = row_of(sq);
    bool safe;
    if constexpr (S == WHITE)
        safe = p.fileBlackRear[i - 1] >= r && p.fileBlackRear[i + 1] >= r;
    else
        safe = p.fileWhiteRear[i - 1] <= r && p.fileWhiteRear[i + 1] <= r;
    if (!safe) return 0;
    return (p.attacks[sq] & ownPawns) ? v + v / 2 : v;
}

// The men of a side, type by type through the type masks, so that no
// switch on the type is needed. Every term is a sum and the two largest
// threats do not depend on the order, so the order is free. The evaluation
// reads the side's credit and the debits of both sides only as one
// difference, so every term of the walk goes into a single net sum for the
// side, kept in a register with the others and written back once. Only the
// threats to the side to move are scored, so only its walk (THREATS) looks
// for them.
template <int S, bool THREATS>
int walk_side(Position& p, const PawnScan& scan) {
    constexpr int them = S ^ 1;
    constexpr AttackMap enemyBits = OpponentMask[S], ownBits = OpponentMask[them];
    const Personality& w = personality;
    const Square* squares = &p.pieces[0].squares[0];
    const Square ownKing = squares[16 * S];
    const Square enemyKing = squares[16 * them];
    const AttackMap ownRooks = p.men[S][ROOK];
    const AttackMap ownPawns = p.men[S][PAWN];
    const uint64_t pawns = scan.pawns;

    int net = 0;
    int tropism = 0;  // enemy king's in the low half, own king's in the high one
    int xray = 0;
    int threatened = 0;
    int maxThreat = 0, secondThreat = 0;

    // The threat value of a man by the worst enemy piece that attacks it.
    // Few men are attacked: the enemy masks are read only for those.
    auto threat = [&](const int* values, Square sq) {
        if constexpr (!THREATS) return;
        const AttackMap word = p.attacks[sq];
        if ((word & enemyBits) == 0) return;
        int value;
        if ((word & ownBits) == 0)
            value = values[0];
        else if (word & p.men[them][PAWN])
            value = values[1];
        else if (word & (p.men[them][BISHOP] | p.men[them][KNIGHT]))
            value = values[2];
        else if (word & p.men[them][ROOK])
            value = values[3];
        else
            return;
        if (value == 0) return;
        ++threatened;
        if (value > maxThreat) {
            secondThreat = maxThreat;
            maxThreat = value;
        } else if (value > secondThreat) {
            secondThreat = value;
        }
    };
    // Both sums stay far below the half's limit (sixteen men near a king).
    const int8_t* const enemyTropism = &TropismAt.v[128 - enemyKing];
    const int32_t* const ownTropism = &TropismAt.high[128 - ownKing];
    auto add_tropism = [&](Square sq, int weight) { tropism += weight * enemyTropism[sq] + ownTropism[sq]; };

    if (THREATS && (p.attacks[ownKing] & enemyBits)) {
        ++threatened;
        maxThreat = 10;
    }
    // The pawns' colour weights and hanging pawns come from the pawn pass; a
    // hanging pawn is a threat of value 1.
    const int colourWeights = scan.colourWeights[S];
    const int hangingPawns = THREATS ? scan.hangingPawns : 0;
    if (hangingPawns > 0) {
        // What noting a threat of 1 that many times leaves behind.
        threatened += hangingPawns;
        if (maxThreat < 1) {
            secondThreat = hangingPawns > 1 ? 1 : maxThreat;
            maxThreat = 1;
        } else if (secondThreat < 1) {
            secondThreat = 1;
        }
    }
    bool queenOut = false;
    for (AttackMap m = p.men[S][QUEEN]; m; m &= m - 1) {
        const Square sq = squares[__builtin_ctz(m)];
        net += pieceSquare[QUEEN][S][sq];
        if (p.attacks[sq] & ownRooks) net += w.rookSupportBonus;
        if (aims_at_king(sq, ALL_LINES, enemyKing, pawns)) xray += 3;
        if (S == WHITE ? row_of(sq) <= 5 : row_of(sq) >= 2) queenOut = true;
        add_tropism(sq, 2);
        threat(ThreatValues[QUEEN], sq);
    }
    // A king that may still castle shuts in no rook: in Chess960 it may
    // stand beside its rook in the corner and free it by castling (in
    // normal chess it stands on e1 or e8, where it shuts in none anyway).
    const unsigned kingRookBits = (p.castling & (S == WHITE ? 3 : 12)) ? 0u : Squares.shutInRook[ownKing];
    for (AttackMap m = ownRooks; m; m &= m - 1) {
        const Square sq = squares[__builtin_ctz(m)];
        net += pieceSquare[ROOK][S][sq];
        add_tropism(sq, 1);
        if (aims_at_king(sq, STRAIGHT_LINES, enemyKing, pawns)) xray += 2;
        if (p.attacks[sq] & ownRooks) net += w.rookSupportBonus;
        const bool leftFree = on_board(sq - 1) && p.board[sq - 1].type == EMPTY;
        const bool rightFree = on_board(sq + 1) && p.board[sq + 1].type == EMPTY;
        if (!leftFree && !rightFree) net -= w.rookBlockedPenalty;
        const int row = row_of(sq);
        if (S == WHITE ? row <= 1 : row >= 6) net += w.rookOnSeventhBonus;
        const int f = file_of(sq);
        if (!own_pawn_on_file(p, S, f))
            net += own_pawn_on_file(p, them, f) ? w.rookHalfOpenFileBonus : w.rookOpenFileBonus;
        else if (Squares.trappedRook[sq] & kingRookBits)
            net -= w.trappedRookPenalty;
        threat(ThreatValues[ROOK], sq);
    }
    // The queens are walked, so the cost of a minor at home is known.
    const int perMinor = w.undevelopedMinorPenalty + (queenOut ? w.earlyQueenPenalty : 0);
    for (AttackMap m = p.men[S][BISHOP]; m; m &= m - 1) {
        const Square sq = squares[__builtin_ctz(m)];
        if (undevelopedSquare(S, sq)) net -= perMinor;
        net += pieceSquare[BISHOP][S][sq];
        add_tropism(sq, 1);
        if (aims_at_king(sq, DIAGONAL_LINES, enemyKing, pawns)) xray += 1;
        const Square trap = Squares.bishopTrap[S][sq];
        if (trap != 0 && p.board[trap].side == them && p.board[trap].type == PAWN &&
            (p.attacks[trap] & enemyBits) != 0)
            net -= w.trappedBishopPenalty;
        // A corner or a pawn of either colour takes a diagonal neighbour away.
        if ((Squares.hemNeighbours[sq] & ~pawns) == 0) net -= w.bishopHemmedPenalty;
        // A bishop pays for the own pawns on its colour.
        net -= is_light(sq) ? colourWeights & 0xFFFF : colourWeights >> 16;
        net += outpost_credit<S>(p, sq, ownPawns);
        threat(ThreatValues[BISHOP], sq);
    }
    for (AttackMap m = p.men[S][KNIGHT]; m; m &= m - 1) {
        const Square sq = squares[__builtin_ctz(m)];
        if (undevelopedSquare(S, sq)) net -= perMinor;
        net += pieceSquare[KNIGHT][S][sq];
        add_tropism(sq, 1);
        net += outpost_credit<S>(p, sq, ownPawns);
        threat(ThreatValues[KNIGHT], sq);
    }

    p.scoreFor[S] += net;
    p.tropismEnemy[S] = tropism & 0xFFFF;
    p.tropismOwn[S] = tropism >> 16;
    p.kingXray[S] = xray;
    p.maxThreat[S] = maxThreat;
    p.secondThreat[S] = secondThreat;
    return threatened;
}

}  // namespace

void evaluate_pieces(Position& p, const PawnScan& scan) {
    const int us = p.sideToMove;
    int threatened;
    if (us == WHITE) {
        threatened = walk_side<WHITE, true>(p, scan);
        walk_side<BLACK, false>(p, scan);
    } else {
        walk_side<WHITE, false>(p, scan);
        threatened = walk_side<BLACK, true>(p, scan);
    }

    if (threatened == 1)
        p.scoreAgainst[us] += personality.singleThreatPenalty + p.maxThreat[us];
    else if (threatened >= 2)
        p.scoreAgainst[us] += personality.multiThreatWeight * p.secondThreat[us];
}
