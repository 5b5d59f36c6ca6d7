// King safety: each side pays for the danger around its own king (enemy
// pieces near it, lines aimed at it, a broken shield, storming pawns, no
// flight square). The raw danger is scaled by the attacker's material and
// passed through a convex curve, so that danger grows faster than linearly.
#include "eval/evalterms.h"
#include "eval/personality.h"
#include "position/tables.h"

namespace {

// White's view, rank 8 first; Black reads it mirrored.
constexpr int kingLocation[64] = {
    20, 20, 20, 20, 20, 20, 20, 20,  //
    20, 20, 20, 20, 20, 20, 20, 20,  //
    20, 20, 20, 20, 20, 20, 20, 20,  //
    20, 20, 20, 20, 20, 20, 20, 20,  //
    16, 16, 16, 16, 16, 16, 16, 16,  //
    12, 12, 12, 12, 12, 12, 12, 12,  //
    8,  8,  8,  8,  8,  8,  8,  8,   //
    1,  0,  2,  4,  4,  2,  0,  1,
};

// By rows between the storming pawn and the king.
constexpr int stormPenalty[8] = {10, 10, 8, 5, 0, 0, 0, 0};

// The storm penalty by side, king row and the row the file's front enemy
// pawn stands on, or the file's mark for no pawn (0 against White, 7
// against Black), which costs nothing: one load per file.
struct StormTable {
    uint8_t v[2][8][8];
    constexpr StormTable() : v() {
        for (int r = 0; r < 8; ++r)
            for (int front = 0; front < 8; ++front) {
                v[WHITE][r][front] = uint8_t(front != 0 && front <= r ? stormPenalty[r - front] : 0);
                v[BLACK][r][front] = uint8_t(front != 7 && front >= r ? stormPenalty[front - r] : 0);
            }
    }
};
constexpr StormTable Storm;

// By the attacker's phase: no attack without material, full weight from
// about a queen and a rook on.
constexpr int ATTACK_SCALE_SIZE = 128;
struct AttackScaleTable {
    int v[ATTACK_SCALE_SIZE];
};
constexpr AttackScaleTable make_attack_scale() {
    constexpr int rising[14] = {2, 4, 6, 8, 12, 14, 14, 16, 18, 20, 22, 24, 28, 30};
    AttackScaleTable t{};
    for (int p = 0; p < ATTACK_SCALE_SIZE; ++p) t.v[p] = p < 8 ? 0 : p < 22 ? rising[p - 8] : 32;
    return t;
}
constexpr AttackScaleTable attackScale = make_attack_scale();

// Flight directions; the index is the flight bit.
constexpr int KING_DIRECTIONS[8] = {-17, -15, 17, 15, -1, -16, 1, 16};
// Flight bits of the four lines through the king.
constexpr unsigned KING_LINES[4] = {0x50, 0xA0, 0x05, 0x0A};  // rank, file, two diagonals

// By king square: the flight bits of the neighbours on the board.
struct NeighbourTable {
    uint8_t v[128];
    constexpr NeighbourTable() : v() {
        for (int sq = 0; sq < 128; ++sq)
            for (int i = 0; i < 8; ++i)
                if (on_board(sq) && on_board(sq + KING_DIRECTIONS[i])) v[sq] |= uint8_t(1u << i);
    }
};
constexpr NeighbourTable NeighboursOnBoard;

// By flight bits, the share of the flight penalty in quarters: all of it
// without a flight, three quarters when every flight lies on one line
// through the king, none otherwise.
struct FlightShareTable {
    uint8_t v[256];
    constexpr FlightShareTable() : v() {
        for (unsigned flights = 1; flights < 256; ++flights)
            for (unsigned line : KING_LINES)
                if ((flights & ~line) == 0) v[flights] = 3;
        v[0] = 4;
    }
};
constexpr FlightShareTable FlightShare;

inline int shield_cost(const Position& p, int side, Square king, int centreFile, uint64_t ownPawns) {
    const Personality& w = personality;
    const int them = side ^ 1;
    const int r = row_of(king);
    const int ahead = forward_step(side);
    const bool advanced = side == WHITE ? r < 4 : r > 3;
    // The three files one by one, the king's own in the middle.
    auto file_cost = [&](int f, bool middle) {
        if (!own_pawn_on_file(p, side, f)) {
            const bool enemyPawn = own_pawn_on_file(p, them, f);
            if (middle) return enemyPawn ? w.shieldOpenFilePenalty : w.shieldKingFileOpenPenalty;
            return enemyPawn ? w.shieldSideFilePenalty : w.shieldOpenFilePenalty;
        }
        if (advanced) return middle ? w.shieldOpenFilePenalty : w.shieldSideFilePenalty;
        // The king is in its home half, so three ranks ahead is on the board.
        // A rank is eight squares of the set and sixteen of the board.
        const int level = r * 8 + f;
        auto pawn_on = [&](int index) { return (ownPawns >> index & 1) != 0; };
        if (pawn_on(level + ahead / 2)) return 0;
        if (pawn_on(level)) return w.shieldBesidePenalty;
        if (pawn_on(level + ahead)) return w.shieldTwoAheadPenalty;
        if (pawn_on(level + 3 * ahead / 2)) return w.shieldThreeAheadPenalty;
        return w.shieldMissingPenalty;
    };
    return file_cost(centreFile - 1, false) + file_cost(centreFile, true) + file_cost(centreFile + 1, false);
}

inline int storm_cost(const Position& p, int side, Square king, int centreFile) {
    const uint8_t* const cost = Storm.v[side][row_of(king)];
    const int32_t* const front = side == WHITE ? p.fileBlackFront : p.fileWhiteFront;
    return cost[front[centreFile]] + cost[front[centreFile + 1]] + cost[front[centreFile + 2]];
}

inline int flight_cost(const Position& p, int side, Square king) {
    // Without branches: a neighbour off the board is read at its index
    // folded into the board arrays, and its bit is masked out afterwards.
    const AttackMap enemy = OpponentMask[side];
    // Read from the last flight bit down, so that each bit shifts in.
    unsigned flights = 0;
    for (int i = 7; i >= 0; --i) {
        const Square at = (king + KING_DIRECTIONS[i]) & 127;
        const unsigned free = unsigned((p.attacks[at] & enemy) == 0) & unsigned(p.board[at].side != side);
        flights = flights * 2 + free;
    }
    flights &= NeighboursOnBoard.v[king];
    // Four quarters give the penalty itself back exactly.
    return (FlightShare.v[flights] * personality.kingFlightPenalty) / 4;
}

template <int SIDE>
void score_king(Position& p, uint64_t ownPawns) {
    constexpr int side = SIDE;
    constexpr int them = side ^ 1;
    // Without attacking material the scale is 0, and so is the index into
    // the curve whatever the danger: nothing else need be looked at.
    const int phase = p.phase[them] < ATTACK_SCALE_SIZE ? p.phase[them] : ATTACK_SCALE_SIZE - 1;
    const int scale = attackScale.v[phase];
    if (scale == 0) {
        p.scoreAgainst[side] += kingSafetyCurve[0];
        return;
    }
    const Square king = p.pieces[side].squares[0];

    int danger = p.tropismEnemy[them] - p.tropismOwn[side];
    if (p.tropismEnemy[them] > 24) danger += 8;
    const int row = side == WHITE ? row_of(king) : 7 - row_of(king);
    const int placeCost = kingLocation[row * 8 + file_of(king)];
    const int locate = danger > placeCost ? danger : placeCost;

    // The three shield files stay on the board for a king on an edge file.
    const int f = file_of(king);
    const int centreFile = f == 0 ? 1 : f == 7 ? 6 : f;

    const int xray = p.kingXray[them];
    const int s = storm_cost(p, side, king, centreFile) + xray * xray + locate +
                  shield_cost(p, side, king, centreFile, ownPawns) + flight_cost(p, side, king);

    // Promoted armies can push the phase past the scale and a swarm of
    // pieces the index past the curve; both stay at their last entries.
    int index = (s * scale) / 32;
    if (index < 0) index = 0;
    if (index > 255) index = 255;
    p.scoreAgainst[side] += kingSafetyCurve[index];
}

}  // namespace

void evaluate_king_safety(Position& p, const PawnScan& scan) {
    score_king<WHITE>(p, scan.sidePawns[WHITE]);
    score_king<BLACK>(p, scan.sidePawns[BLACK]);
}
