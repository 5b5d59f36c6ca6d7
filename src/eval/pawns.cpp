// Pawn structure. The static part (placement, weaknesses, passed and
// candidate pawns) depends only on where the pawns stand and is cached in
// the pawn hash; the per-file extremes are rebuilt on every call because
// the piece terms and king safety read them, and the passed-pawn terms that
// depend on kings, rooks and blockers are recomputed every time.
#include <cstdint>

#include "eval/evalterms.h"
#include "eval/pawnhash.h"
#include "eval/personality.h"
#include "position/tables.h"

namespace {

// By relative rank, like passedBase.
constexpr int passedSupported[9] = {0, 0, 0, 0, 2, 5, 15, 40, 0};
constexpr int candidateBonus[9] = {0, 0, 0, 0, 0, 0, 16, 0, 0};
constexpr int passedKingBonus[9] = {0, 0, 0, 0, 15, 30, 60, 100, 0};
constexpr int passedBlockedPenalty[9] = {0, 0, 8, 12, 16, 30, 45, 60, 0};

// Pawns that stand where they take squares from a bishop of their colour
// (read by the bishop term).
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

// pawnColourWeight by 0x88 square, in the low half on light squares and in
// the high half on dark ones, so that a sum over the pawns needs no test of
// the colour (which no predictor can learn). Sixteen pawns of weight five
// stay far below the half's limit.
struct PawnColourTable {
    int v[128];
    constexpr PawnColourTable() : v() {
        for (int sq = 0; sq < 128; ++sq)
            if (on_board(sq)) {
                const int w = pawnColourWeight[row_of(sq) * 8 + file_of(sq)];
                const bool light = ((row_of(sq) + file_of(sq)) & 1) == 0;
                v[sq] = light ? w : w << 16;
            }
    }
};
constexpr PawnColourTable PawnColourWeights;

// square_bit by 0x88 square: one load in place of a shift by a variable.
struct SquareBitTable {
    uint64_t v[128];
    constexpr SquareBitTable() : v() {
        for (int sq = 0; sq < 128; ++sq)
            if (on_board(sq)) v[sq] = square_bit(sq);
    }
};
constexpr SquareBitTable SquareBits;

constexpr uint8_t file_bit(int file) { return uint8_t(0x80u >> file); }

// Only a personality far from the defaults can produce totals beyond the
// entry's 16 bits; they are held at its limits.
int16_t saturate(int value) {
    if (value > INT16_MAX) return INT16_MAX;
    if (value < INT16_MIN) return INT16_MIN;
    return int16_t(value);
}

struct PawnTotals {
    int placement = 0;  // piece-square credit, charged to the opponent
    int weakness = 0;
    int passers = 0;    // passed and candidate pawns
    uint8_t passedFiles = 0;
};

// The static terms of one pawn; `side` is its owner. The white and black
// arrays swap roles with the side, and "ahead" means toward promotion.
template <int side>
void score_pawn(const Position& p, Square s, PawnTotals& totals) {
    const Personality& w = personality;
    constexpr int them = side ^ 1;
    const int r = row_of(s);
    const int f = file_of(s);
    const int i = f + 1;
    const int ahead = forward_step(side);
    const int rank = relative_rank(side, s);
    const AttackMap ownPawns = p.men[side][PAWN];
    const AttackMap enemyPawns = p.men[them][PAWN];

    totals.placement += pieceSquare[PAWN][side][s];

    // Weakness. A missing neighbour file has no own pawns.
    const int* ownRear = side == WHITE ? p.fileWhiteRear : p.fileBlackRear;
    const int noneRear = side == WHITE ? 0 : 7;
    const int openSides = (ownRear[i - 1] == noneRear) + (ownRear[i + 1] == noneRear);
    if (openSides == 2) {
        totals.weakness += w.isolatedPawnPenalty;
    } else {
        int weakness = w.pawnNeighbourFilePenalty * openSides;
        if ((p.attacks[s] & ownPawns) == 0) weakness += w.unprotectedPawnPenalty;
        const bool ownPawnAhead = side == WHITE ? r > p.fileWhiteFront[i] : r < p.fileBlackFront[i];
        if (ownPawnAhead) weakness += w.doubledPawnPenalty;
        const Square stop = s + ahead;
        const SquareInfo& onStop = p.board[stop];
        if ((onStop.side == them && onStop.type == PAWN) ||
            ((p.attacks[stop] & enemyPawns) != 0 && (p.attacks[stop] & ownPawns) == 0))
            weakness += w.blockedPawnPenalty;
        totals.weakness += weakness;
    }

    // Passed or candidate: the file's most advanced own pawn with no enemy
    // pawn ahead of it on the file.
    bool frontPawn, fileClear;
    int clearSides;
    if (side == WHITE) {
        frontPawn = r == p.fileWhiteFront[i];
        fileClear = r < p.fileBlackRear[i];
        clearSides = (p.fileBlackRear[i - 1] >= r) + (p.fileBlackRear[i + 1] >= r);
    } else {
        frontPawn = r == p.fileBlackFront[i];
        fileClear = r > p.fileWhiteRear[i];
        clearSides = (p.fileWhiteRear[i - 1] <= r) + (p.fileWhiteRear[i + 1] <= r);
    }
    if (!frontPawn || !fileClear) return;
    if (clearSides == 2) {
        int value = passedBase[rank];
        const bool twoAheadOnBoard = side == WHITE ? r > 1 : r < 6;
        if ((p.attacks[s] & ownPawns) != 0 || (p.attacks[s + ahead] & ownPawns) != 0 ||
            (twoAheadOnBoard && (p.attacks[s + 2 * ahead] & ownPawns) != 0))
            value += passedSupported[rank];
        totals.passers += value;
        totals.passedFiles |= file_bit(f);
    } else {
        totals.passers += candidateBonus[rank] * clearSides;
    }
}

// The terms of the side's passed pawns that depend on the pieces.
void score_passers(Position& p, int side) {
    const int them = side ^ 1;
    const int ahead = forward_step(side);
    const int bonus = personality.rookBehindPasserBonus;
    int value = p.scoreFor[side];
    int first = -1, last = -1;
    // The files of the mask, a to h: bit 7 is the a-file.
    for (unsigned files = p.passedFiles[side]; files; ) {
        const int f = __builtin_clz(files) - 24;
        files &= ~unsigned(file_bit(f));
        // On a pawn-key collision the cached mask may name a file without a
        // pawn; such a file is passed over.
        if (!own_pawn_on_file(p, side, f)) continue;
        if (first < 0) first = f;
        last = f;
        const int row = side == WHITE ? p.fileWhiteFront[f + 1] : p.fileBlackFront[f + 1];
        const Square s = make_square(row, f);
        const int rank = relative_rank(side, s);
        const AttackMap behindAndOn = p.attacks[s] & p.attacks[s - ahead];
        if (behindAndOn & p.men[side][ROOK]) value += bonus;
        if (behindAndOn & p.men[them][ROOK]) value -= bonus / 2;
        if (p.attacks[s] & piece_bit(side, 0)) value += passedKingBonus[rank];
        if (p.attacks[s] & piece_bit(them, 0)) value -= passedKingBonus[rank];
        if (p.board[s + ahead].side == them) value -= passedBlockedPenalty[rank];
    }
    // Passers far apart stretch the defence.
    if (last - first > 1) value += value / (p.phase[them] + 1);
    p.scoreFor[side] = value - (p.phase[them] * value) / 68;
}

// One pass over the side's pawns: the per-file extremes of the pawns of
// slots 1 to 8 (those of the pawn key), and for every pawn its colour
// weight and, for the side to move (HANGING), whether it hangs: attacked
// and not defended.
template <int S, bool HANGING>
void scan_pawns(Position& p, PawnScan& scan) {
    const Square* const squares = &p.pieces[0].squares[0];
    int colourWeights = 0, hanging = 0;
    uint64_t pawns = 0;
    auto count = [&](Square sq) {
        colourWeights += PawnColourWeights.v[sq];
        pawns |= SquareBits.v[sq];
        if constexpr (HANGING) {
            // Turned so that the enemy half is the low one, a hanging
            // pawn's word lies in 1 to 0xFFFF: no branch per pawn.
            const AttackMap word = p.attacks[sq];
            const AttackMap turned = S == WHITE ? (word >> 16) | (word << 16) : word;
            hanging += int(turned - 1 < 0xFFFFu);
        }
    };
    for (AttackMap m = p.men[S][PAWN] & KEYED_PAWN_BITS; m; m &= m - 1) {
        const Square sq = squares[__builtin_ctz(m)];
        const int row = row_of(sq), i = file_of(sq) + 1;
        if constexpr (S == WHITE) {
            if (row > p.fileWhiteRear[i]) p.fileWhiteRear[i] = row;
            if (row < p.fileWhiteFront[i]) p.fileWhiteFront[i] = row;
        } else {
            if (row < p.fileBlackRear[i]) p.fileBlackRear[i] = row;
            if (row > p.fileBlackFront[i]) p.fileBlackFront[i] = row;
        }
        count(sq);
    }
    // A set-up position's pawns beyond the eighth.
    for (AttackMap m = p.men[S][PAWN] & ~KEYED_PAWN_BITS; m; m &= m - 1) count(squares[__builtin_ctz(m)]);
    scan.colourWeights[S] = colourWeights;
    scan.sidePawns[S] = pawns;
    scan.pawns |= pawns;
    if constexpr (HANGING) scan.hangingPawns = hanging;
}

}  // namespace

void evaluate_pawns(Position& p, PawnCaches& caches, uint32_t key, PawnScan& scan) {
    if (p.sideToMove == WHITE) {
        scan_pawns<WHITE, true>(p, scan);
        scan_pawns<BLACK, false>(p, scan);
    } else {
        scan_pawns<WHITE, false>(p, scan);
        scan_pawns<BLACK, true>(p, scan);
    }

    PawnHashEntry& entry = caches.classic_entry(key);
    if (entry.pawnKey != key) {
        PawnTotals white, black;
        for (int slot = 1; slot <= 8; ++slot) {
            const Square w = p.pieces[WHITE].squares[slot];
            if (w != NO_SQUARE && p.board[w].type == PAWN) score_pawn<WHITE>(p, w, white);
            const Square b = p.pieces[BLACK].squares[slot];
            if (b != NO_SQUARE && p.board[b].type == PAWN) score_pawn<BLACK>(p, b, black);
        }
        entry.pawnKey = key;
        entry.forWhite = saturate(white.passers);
        entry.forBlack = saturate(black.passers);
        entry.againstWhite = saturate(white.weakness + black.placement);
        entry.againstBlack = saturate(black.weakness + white.placement);
        entry.passedWhite = white.passedFiles;
        entry.passedBlack = black.passedFiles;
    }
    // A miss reads back what it stored, so a hit can never score otherwise.
    p.scoreFor[WHITE] = entry.forWhite;
    p.scoreFor[BLACK] = entry.forBlack;
    p.scoreAgainst[WHITE] = entry.againstWhite;
    p.scoreAgainst[BLACK] = entry.againstBlack;
    p.passedFiles[WHITE] = entry.passedWhite;
    p.passedFiles[BLACK] = entry.passedBlack;
}

void evaluate_passed_pawns(Position& p) {
    score_passers(p, WHITE);
    score_passers(p, BLACK);
}
