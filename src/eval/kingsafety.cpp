// King safety: each side pays for the danger around its own king (enemy
// pieces near it, lines aimed at it, a broken shield, storming pawns, no
// flight square). The raw danger is scaled by the attacker's material and
// passed through a convex curve, so that danger grows faster than linearly.
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The king's neighbourhood as three rows of three squares, the king in the
// middle: flight bit 3 * row + column is the square king + 16 * (row - 1) +
// (column - 1), so that each row of the attack words and of the board is
// read in one piece. Bit 4, the king's own square, is never a flight.
constexpr int FLIGHT_ROW_OFFSETS[3] = {-17, -1, 15};
// Flight bits of the four lines through the king.
constexpr unsigned KING_LINES[4] = {0x028, 0x082, 0x101, 0x044};  // rank, file, two diagonals

// By king square: the flight bits of the neighbours on the board.
struct NeighbourTable {
    uint16_t v[128];
    constexpr NeighbourTable() : v() {
        for (int sq = 0; sq < 128; ++sq)
            for (int bit = 0; bit < 9; ++bit) {
                const Square to = sq + FLIGHT_ROW_OFFSETS[bit / 3] + bit % 3;
                if (bit != 4 && on_board(sq) && on_board(to)) v[sq] |= uint16_t(1u << bit);
            }
    }
};
constexpr NeighbourTable NeighboursOnBoard;

// By flight bits, the share of the flight penalty in quarters: all of it
// without a flight, three quarters when every flight lies on one line
// through the king, none otherwise.
struct FlightShareTable {
    uint8_t v[512];
    constexpr FlightShareTable() : v() {
        for (unsigned flights = 1; flights < 512; ++flights)
            for (unsigned line : KING_LINES)
                if ((flights & ~line) == 0) v[flights] = 3;
        v[0] = 4;
    }
};
constexpr FlightShareTable FlightShare;

// Side and type compared in one go, as a single wide load.
bool own_pawn_on(const Position& p, int side, Square sq) {
    const int32_t pawn[2] = {side, PAWN};
    static_assert(offsetof(SquareInfo, type) == sizeof(int32_t));
    return std::memcmp(&p.board[sq], pawn, sizeof pawn) == 0;
}

inline int shield_cost(const Position& p, int side, Square king, int centreFile) {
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
        const Square level = make_square(r, f);
        if (own_pawn_on(p, side, level + ahead)) return 0;
        if (own_pawn_on(p, side, level)) return w.shieldBesidePenalty;
        if (own_pawn_on(p, side, level + 2 * ahead)) return w.shieldTwoAheadPenalty;
        if (own_pawn_on(p, side, level + 3 * ahead)) return w.shieldThreeAheadPenalty;
        return w.shieldMissingPenalty;
    };
    return file_cost(centreFile - 1, false) + file_cost(centreFile, true) + file_cost(centreFile + 1, false);
}

inline int storm_cost(const Position& p, int side, Square king, int centreFile) {
    const uint8_t* const cost = Storm.v[side][row_of(king)];
    const int32_t* const front = side == WHITE ? p.fileBlackFront : p.fileWhiteFront;
    return cost[front[centreFile]] + cost[front[centreFile + 1]] + cost[front[centreFile + 2]];
}

#if defined(__SSE2__)
// Free: not attacked by the enemy and not held by an own man. Each row of
// three squares (and one beyond) is read as four attack words and four
// square records at once; the rows near an edge reach past the arrays but
// stay inside the Position, and what lies off the board is masked out.
inline unsigned flight_bits(const Position& p, int side, Square king) {
    static_assert(sizeof(SquareInfo) == 12 && offsetof(SquareInfo, side) == 0);
    const char* const base = reinterpret_cast<const char*>(&p);
    const __m128i enemy = _mm_set1_epi32(int(OpponentMask[side]));
    const __m128i own = _mm_set1_epi32(side);
    unsigned flights = 0;
    for (int row = 0; row < 3; ++row) {
        const Square first = king + FLIGHT_ROW_OFFSETS[row];
        const char* const words = base + offsetof(Position, attacks) + 4 * first;
        const __m128i attacked = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)), enemy);
        // The side fields of the three squares: ints 0, 3 and 6 of the records.
        const char* const records = base + offsetof(Position, board) + 12 * first;
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(records));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(records + 16));
        const __m128i sides = _mm_unpacklo_epi64(_mm_shuffle_epi32(low, _MM_SHUFFLE(3, 3, 3, 0)),
                                                 _mm_shuffle_epi32(high, _MM_SHUFFLE(2, 2, 2, 2)));
        const __m128i free =
            _mm_andnot_si128(_mm_cmpeq_epi32(sides, own), _mm_cmpeq_epi32(attacked, _mm_setzero_si128()));
        const unsigned freeLanes = unsigned(_mm_movemask_ps(_mm_castsi128_ps(free)));
        flights |= (freeLanes & 7u) << (3 * row);
    }
    return flights & NeighboursOnBoard.v[king];
}
#else
inline unsigned flight_bits(const Position& p, int side, Square king) {
    // A neighbour off the board is read at its index folded into the board
    // arrays, and its bit is masked out afterwards.
    const AttackMap enemy = OpponentMask[side];
    unsigned flights = 0;
    for (int bit = 0; bit < 9; ++bit) {
        const Square at = (king + FLIGHT_ROW_OFFSETS[bit / 3] + bit % 3) & 127;
        const bool free = ((p.attacks[at] & enemy) == 0) & (p.board[at].side != side);
        flights |= unsigned(free) << bit;
    }
    return flights & NeighboursOnBoard.v[king];
}
#endif

inline int flight_cost(const Position& p, int side, Square king) {
    // Four quarters give the penalty itself back exactly.
    return (FlightShare.v[flight_bits(p, side, king)] * personality.kingFlightPenalty) / 4;
}

template <int SIDE>
void score_king(Position& p) {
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
                  shield_cost(p, side, king, centreFile) + flight_cost(p, side, king);

    // Promoted armies can push the phase past the scale and a swarm of
    // pieces the index past the curve; both stay at their last entries.
    int index = (s * scale) / 32;
    if (index < 0) index = 0;
    if (index > 255) index = 255;
    p.scoreAgainst[side] += kingSafetyCurve[index];
}

}  // namespace

void evaluate_king_safety(Position& p) {
    score_king<WHITE>(p);
    score_king<BLACK>(p);
}
