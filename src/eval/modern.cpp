// The modern evaluation. One walk adds every term through add(), which
// both scores it and, when a trace is wanted, counts it: the two can never
// disagree. The pawn-only terms are cached by pawn key in a table of their
// own (the classic cache keeps its entries side-relative and untouched).
#include "eval/modern.h"

#include <cstring>

#include "eval/evalterms.h"
#include "eval/pawnhash.h"
#include "position/tables.h"

const ModernWeight modernWeights[MODERN_PARAMS] = {
#include "eval/modern_weights.inc"
};

const ModernBlock MODERN_BLOCKS[] = {
    {"material (queen, rook, bishop, knight, pawn)", MP_MATERIAL, 5},
    {"king square", MP_PSQT + 0 * 32, 32},
    {"queen square", MP_PSQT + 1 * 32, 32},
    {"rook square", MP_PSQT + 2 * 32, 32},
    {"bishop square", MP_PSQT + 3 * 32, 32},
    {"knight square", MP_PSQT + 4 * 32, 32},
    {"pawn square", MP_PSQT + 5 * 32, 32},
    {"knight mobility", MP_MOBILITY_KNIGHT, 9},
    {"bishop mobility", MP_MOBILITY_BISHOP, 14},
    {"rook mobility", MP_MOBILITY_ROOK, 15},
    {"queen mobility", MP_MOBILITY_QUEEN, 28},
    {"king zone attacks (queen, rook, bishop, knight)", MP_KING_ATTACK, 4},
    {"safe checks (queen, rook, bishop, knight)", MP_SAFE_CHECK, 4},
    {"shield pawn one ahead", MP_SHIELD_NEAR, 1},
    {"shield pawn two ahead", MP_SHIELD_FAR, 1},
    {"shield file without pawn", MP_SHIELD_MISSING, 1},
    {"isolated pawn", MP_ISOLATED, 1},
    {"doubled pawn", MP_DOUBLED, 1},
    {"backward pawn", MP_BACKWARD, 1},
    {"supported pawn by rank", MP_SUPPORTED, 8},
    {"phalanx pawn by rank", MP_PHALANX, 8},
    {"passed pawn by rank", MP_PASSED, 8},
    {"passer: own king distance by rank", MP_PASSED_OWN_KING, 8},
    {"passer: enemy king distance by rank", MP_PASSED_ENEMY_KING, 8},
    {"passer: free path by rank", MP_PASSED_FREE, 8},
    {"unstoppable passer", MP_UNSTOPPABLE, 1},
    {"attacked by a pawn (queen, rook, bishop, knight)", MP_THREAT_BY_PAWN, 4},
    {"attacked by a minor (queen, rook)", MP_THREAT_BY_MINOR, 2},
    {"queen attacked by a rook", MP_THREAT_BY_ROOK, 1},
    {"hanging piece", MP_HANGING, 1},
    {"rook on open file", MP_ROOK_OPEN, 1},
    {"rook on half-open file", MP_ROOK_HALF_OPEN, 1},
    {"rook on seventh", MP_ROOK_SEVENTH, 1},
    {"queen on open file", MP_QUEEN_OPEN, 1},
    {"queen on seventh", MP_QUEEN_SEVENTH, 1},
    {"bishop pair", MP_BISHOP_PAIR, 1},
    {"knight outpost", MP_KNIGHT_OUTPOST, 1},
    {"bishop outpost", MP_BISHOP_OUTPOST, 1},
    {"tempo", MP_TEMPO, 1},
    {"bishop: own pawns on its colour", MP_BISHOP_PAWN_COLOUR, 1},
    {"passer: safe stop square by rank", MP_PASSED_SAFE_STOP, 8},
    {"rook behind own passer", MP_ROOK_BEHIND_PASSER, 1},
    {"minor behind a pawn", MP_MINOR_BEHIND_PAWN, 1},
    {"knights times own pawns", MP_KNIGHT_PAWNS, 1},
    {"rooks times own pawns", MP_ROOK_PAWNS, 1},
    {"space", MP_SPACE, 1},
    {"king distance to own pawns", MP_KING_PAWN_DISTANCE, 1},
};
const int MODERN_BLOCK_COUNT = int(sizeof MODERN_BLOCKS / sizeof MODERN_BLOCKS[0]);

namespace {

constexpr int MOBILITY_MAX[7] = {0, 27, 14, 13, 8, 0, 0};
constexpr int MOBILITY_BASE[7] = {0, MP_MOBILITY_QUEEN, MP_MOBILITY_ROOK, MP_MOBILITY_BISHOP,
                                  MP_MOBILITY_KNIGHT, 0, 0};
// King-zone attacks count for more as more pieces join in; one piece
// alone is no attack.
constexpr int ATTACKER_SCALE[8] = {0, 0, 2, 3, 4, 4, 4, 4};
constexpr int PHASE_OF[7] = {0, 4, 2, 1, 1, 0, 0};
constexpr int NPM_VALUE[7] = {0, 975, 500, 325, 325, 0, 0};

constexpr int KING_STEPS[8] = {-17, -15, 17, 15, -1, -16, 1, 16};
constexpr int KNIGHT_STEPS[8] = {-18, -33, -31, -14, 18, 33, 31, 14};

// Each weight as one word, the middlegame half above the endgame half, so
// that a term costs one multiply and one add for both; the halves of a sum
// come apart exactly, as neither leaves 32 bits.
struct PackedWeights {
    int64_t v[MODERN_PARAMS];
    PackedWeights() {
        for (int i = 0; i < MODERN_PARAMS; ++i)
            v[i] = int64_t(modernWeights[i].mg) * (int64_t(1) << 32) + modernWeights[i].eg;
    }
};
const PackedWeights packedWeights;

// Whether it counts is fixed at compile time, so that the search's
// evaluations pay no test per term for the tuner's traces.
template <bool TRACED>
struct Acc {
    int64_t sum = 0;  // packed as the weights are
    ModernTrace* trace = nullptr;
    void add(int param, int count) {
        sum += packedWeights.v[param] * count;
        if constexpr (TRACED) trace->count[param] = int16_t(trace->count[param] + count);
    }
    int eg() const { return int32_t(uint32_t(sum)); }
    int mg() const { return int32_t((sum - eg()) >> 32); }
};

constexpr int sign_of(int side) { return side == WHITE ? 1 : -1; }
// The rank seen from the side, less one: 0 on its first rank.
constexpr int rank_index(int side, Square sq) { return side == WHITE ? 7 - row_of(sq) : row_of(sq); }
// Rows strictly ahead of this row, from the side's view.
constexpr uint8_t rows_ahead(int side, int row) {
    return side == WHITE ? uint8_t((1u << row) - 1) : uint8_t((0xFFu << (row + 1)) & 0xFF);
}
// This row and those behind it.
constexpr uint8_t rows_level_or_behind(int side, int row) { return uint8_t(~rows_ahead(side, row)); }
constexpr int psqt_index(int side, Square sq) {
    const int row = side == WHITE ? row_of(sq) : 7 - row_of(sq);
    const int f = file_of(sq);
    return row * 4 + (f < 4 ? f : 7 - f);
}
// The same by side and 0x88 square, one load per man.
struct PsqtIndexTable {
    uint8_t v[2][128];
    constexpr PsqtIndexTable() : v() {
        for (int side = WHITE; side <= BLACK; ++side)
            for (Square sq = 0; sq < 128; ++sq)
                if (on_board(sq)) v[side][sq] = uint8_t(psqt_index(side, sq));
    }
};
constexpr PsqtIndexTable PsqtIndex;
inline int distance(Square a, Square b) { return square_distance(a - b); }
constexpr bool is_light(Square sq) { return ((row_of(sq) + file_of(sq)) & 1) == 0; }

PawnFiles pawn_files(const Position& p) {
    PawnFiles pf{};
    const Square* squares = &p.pieces[0].squares[0];
    for (int side = WHITE; side <= BLACK; ++side)
        for (AttackMap m = p.men[side][PAWN]; m; m &= m - 1) {
            const Square sq = squares[__builtin_ctz(m)];
            pf.rows[side][file_of(sq) + 1] |= uint8_t(1u << row_of(sq));
            pf.light[side] = uint8_t(pf.light[side] + is_light(sq));
        }
    return pf;
}

// The terms that depend on the pawns alone, their material and squares
// too; the passers found are marked.
template <class A>
void pawn_structure(const Position& p, const PawnFiles& pf, A& a, uint64_t& passers) {
    const Square* squares = &p.pieces[0].squares[0];
    passers = 0;
#pragma GCC unroll 2
    for (int side = WHITE; side <= BLACK; ++side) {
        const int them = side ^ 1;
        const int sign = sign_of(side);
        const AttackMap ownPawns = p.men[side][PAWN];
        const AttackMap enemyPawns = p.men[them][PAWN];
        if (p.menCount[side][PAWN]) a.add(MP_MATERIAL + int(PAWN) - 1, sign * p.menCount[side][PAWN]);
        for (AttackMap m = ownPawns; m; m &= m - 1) {
            const Square sq = squares[__builtin_ctz(m)];
            a.add(MP_PSQT + PAWN * 32 + PsqtIndex.v[side][sq], sign);
            const int row = row_of(sq), i = file_of(sq) + 1;
            const int rank = rank_index(side, sq);
            const uint8_t ahead = rows_ahead(side, row);
            const uint8_t neighbours = pf.rows[side][i - 1] | pf.rows[side][i + 1];
            const bool isolated = neighbours == 0;
            if (isolated) a.add(MP_ISOLATED, sign);
            const bool doubled = (pf.rows[side][i] & ahead) != 0;
            if (doubled) a.add(MP_DOUBLED, sign);
            if (p.attacks[sq] & ownPawns) a.add(MP_SUPPORTED + rank, sign);
            const bool left = file_of(sq) > 0 && p.board[sq - 1].side == side && p.board[sq - 1].type == PAWN;
            const bool right = file_of(sq) < 7 && p.board[sq + 1].side == side && p.board[sq + 1].type == PAWN;
            if (left || right) a.add(MP_PHALANX + rank, sign);
            const uint8_t enemyFront = pf.rows[them][i - 1] | pf.rows[them][i] | pf.rows[them][i + 1];
            if (!doubled && (enemyFront & ahead) == 0) {
                a.add(MP_PASSED + rank, sign);
                passers |= uint64_t(1) << (row * 8 + file_of(sq));
                continue;
            }
            // No neighbour can come up beside it, and its stop square is
            // held by an enemy pawn: it stays behind.
            const Square stop = sq + forward_step(side);
            if (!isolated && (neighbours & rows_level_or_behind(side, row)) == 0 && (p.attacks[stop] & enemyPawns))
                a.add(MP_BACKWARD, sign);
        }
    }
}

template <class A>
void passed_pawns(const Position& p, uint64_t passers, A& a) {
    for (uint64_t m = passers; m; m &= m - 1) {
        const int bit = __builtin_ctzll(m);
        const Square sq = make_square(bit / 8, bit % 8);
        const int side = p.board[sq].side;
        if (side > BLACK || p.board[sq].type != PAWN) continue;  // a pawn-key collision
        const int them = side ^ 1;
        const int sign = sign_of(side);
        const int rank = rank_index(side, sq);
        const int step = forward_step(side);
        const Square stop = sq + step;
        const Square ownKing = p.pieces[side].squares[0], enemyKing = p.pieces[them].squares[0];
        a.add(MP_PASSED_OWN_KING + rank, sign * distance(ownKing, stop));
        a.add(MP_PASSED_ENEMY_KING + rank, sign * distance(enemyKing, stop));
        if (p.board[stop].type == EMPTY && (p.attacks[stop] & OpponentMask[side]) == 0)
            a.add(MP_PASSED_SAFE_STOP + rank, sign);
        for (Square s = sq - step; on_board(s); s += -step)
            if (p.board[s].type != EMPTY) {
                if (p.board[s].side == side && p.board[s].type == ROOK) a.add(MP_ROOK_BEHIND_PASSER, sign);
                break;
            }
        bool free = true;
        for (Square s = stop; on_board(s); s += step)
            if (p.board[s].type != EMPTY) {
                free = false;
                break;
            }
        if (!free) continue;
        a.add(MP_PASSED_FREE + rank, sign);
        // The rule of the square, against a king without pieces to help.
        const bool enemyPieces = p.menCount[them][QUEEN] + p.menCount[them][ROOK] + p.menCount[them][BISHOP] +
                                     p.menCount[them][KNIGHT] != 0;
        if (enemyPieces) continue;
        int moves = 7 - rank;
        if (rank == 1) --moves;
        const Square queening = make_square(side == WHITE ? 0 : 7, file_of(sq));
        const int reach = distance(enemyKing, queening) - (p.sideToMove == them ? 1 : 0);
        if (reach > moves) a.add(MP_UNSTOPPABLE, sign);
    }
}

// Squares each piece attacks that are not its own pawns or king nor
// attacked by an enemy pawn: one pass over the attack words, both sides'
// pieces at once (a count is kept by bit, so the sides never mix), into
// count, which comes in cleared. The counts are kept bit-sliced, five
// words of one binary digit per slot, so a square costs a few logic
// operations whatever the number of its attackers; no count exceeds 27.
void mobility(const Position& p, int (&count)[32]) {
    // Each side's half of the word, and by the man on the square what it
    // shuts out: a pawn or king its own side's half.
    constexpr AttackMap HALF_OF_SIDE[3] = {0x0000FFFFu, 0xFFFF0000u, 0};
    static constexpr AttackMap SHUT_BY[3][7] = {{HALF_OF_SIDE[WHITE], 0, 0, 0, 0, HALF_OF_SIDE[WHITE], 0},
                                                {HALF_OF_SIDE[BLACK], 0, 0, 0, 0, HALF_OF_SIDE[BLACK], 0},
                                                {}};
    AttackMap mobile = 0;
    for (int side = WHITE; side <= BLACK; ++side)
        mobile |= p.men[side][QUEEN] | p.men[side][ROOK] | p.men[side][BISHOP] | p.men[side][KNIGHT];
    const AttackMap whitePawns = p.men[WHITE][PAWN], blackPawns = p.men[BLACK][PAWN];
    AttackMap digit0 = 0, digit1 = 0, digit2 = 0, digit3 = 0, digit4 = 0;
    for (Square rowStart = 0; rowStart < 128; rowStart += 16)
#pragma GCC unroll 8
        for (Square sq = rowStart; sq < rowStart + 8; ++sq) {
            const AttackMap word = p.attacks[sq];
            AttackMap shut = SHUT_BY[p.board[sq].side][p.board[sq].type];
            shut |= (word & blackPawns) ? HALF_OF_SIDE[WHITE] : 0;
            shut |= (word & whitePawns) ? HALF_OF_SIDE[BLACK] : 0;
            // One added to the count of every bit set, carried digit by digit.
            AttackMap carry = word & mobile & ~shut;
            AttackMap next = digit0 & carry;
            digit0 ^= carry;
            carry = digit1 & next;
            digit1 ^= next;
            next = digit2 & carry;
            digit2 ^= carry;
            carry = digit3 & next;
            digit3 ^= next;
            digit4 ^= carry;
        }
    for (AttackMap bits = mobile; bits; bits &= bits - 1) {
        const int slot = __builtin_ctz(bits);
        count[slot] = int((digit0 >> slot & 1) | (digit1 >> slot & 1) << 1 | (digit2 >> slot & 1) << 2 |
                          (digit3 >> slot & 1) << 3 | (digit4 >> slot & 1) << 4);
    }
}

// The danger to the side's king: attacks on the squares around it,
// weighted by the attacker's type and scaled by how many pieces take part;
// checks the attacker could give on squares the defender does not cover;
// and the pawns in front of it.
template <int side, class A>
void king_safety(const Position& p, const PawnFiles& pf, A& a) {
    const int them = side ^ 1;
    const int signThem = sign_of(them);
    const Square king = p.pieces[side].squares[0];
    const AttackMap ownBits = OpponentMask[them];
    const AttackMap attackers =
        p.men[them][QUEEN] | p.men[them][ROOK] | p.men[them][BISHOP] | p.men[them][KNIGHT];

    // The pieces that take part first: with fewer than two there is no
    // attack to weigh, and the squares need no second look.
    AttackMap involved = p.attacks[king];
#pragma GCC unroll 8
    for (int step : KING_STEPS)
        if (on_board(king + step)) involved |= p.attacks[king + step];
    involved &= attackers;
    int n = 0;
    for (AttackMap m = involved; m; m &= m - 1) ++n;
    const int scale = ATTACKER_SCALE[n < 7 ? n : 7];
    if (scale != 0) {
        // A square rarely has more than two attackers: walking their bits is
        // cheaper than a population count per type (a library call on a
        // processor of unknown model).
        const Square* squares = &p.pieces[0].squares[0];
        int byType[7] = {};
        auto note_square = [&](Square z) {
            for (AttackMap m = p.attacks[z] & attackers; m; m &= m - 1)
                ++byType[p.board[squares[__builtin_ctz(m)]].type];
        };
        note_square(king);
#pragma GCC unroll 8
        for (int step : KING_STEPS)
            if (on_board(king + step)) note_square(king + step);
        for (int type = QUEEN; type <= KNIGHT; ++type)
            if (byType[type]) a.add(MP_KING_ATTACK + type - 1, signThem * byType[type] * scale);
    }

    int checks[7] = {};
    // Without knights there is no knight check to look for.
    if (const AttackMap knights = p.men[them][KNIGHT])
#pragma GCC unroll 8
        for (int step : KNIGHT_STEPS) {
            const Square s = king + step;
            if (!on_board(s) || (p.attacks[s] & knights) == 0) continue;
            if (p.board[s].side != them && (p.attacks[s] & ownBits) == 0) ++checks[KNIGHT];
        }
    // A square on the lines from the king counts only when a piece that
    // could check along that line reaches it: that one test passes most.
    const AttackMap queens = p.men[them][QUEEN];
    auto line_checks = [&](int first, int slider) {
        const AttackMap sliders = p.men[them][slider], checkers = sliders | queens;
        if (checkers == 0) return;
#pragma GCC unroll 4
        for (int d = first; d < first + 4; ++d) {
            const int step = KING_STEPS[d];
            for (Square s = king + step; on_board(s); s += step) {
                const AttackMap word = p.attacks[s];
                if ((word & checkers) && p.board[s].side != them && (word & ownBits) == 0) {
                    if (word & sliders) ++checks[slider];
                    if (word & queens) ++checks[QUEEN];
                }
                if (p.board[s].type != EMPTY) break;
            }
        }
    };
    line_checks(0, BISHOP);
    line_checks(4, ROOK);
    for (int type = QUEEN; type <= KNIGHT; ++type)
        if (checks[type]) a.add(MP_SAFE_CHECK + type - 1, signThem * checks[type]);

    const int sign = sign_of(side);
    const int row = row_of(king), f = file_of(king);
    const int step = forward_step(side);
    const uint8_t ahead = rows_ahead(side, row);
    for (int file = (f > 0 ? f - 1 : 0); file <= (f < 7 ? f + 1 : 7); ++file) {
        const uint8_t own = pf.rows[side][file + 1];
        const int near = row_of(king + step), far = row_of(king + 2 * step);
        if (on_board(king + step) && (own >> near & 1))
            a.add(MP_SHIELD_NEAR, sign);
        else if (on_board(king + 2 * step) && (own >> far & 1))
            a.add(MP_SHIELD_FAR, sign);
        else if ((own & ahead) == 0)
            a.add(MP_SHIELD_MISSING, sign);
    }
}

// Room behind the pawns: central squares of the side's second to fourth
// ranks that no enemy pawn attacks and no own pawn stands on, those behind
// an own pawn counted twice.
template <class A>
void space(const Position& p, const PawnFiles& pf, A& a) {
    for (int side = WHITE; side <= BLACK; ++side) {
        const AttackMap enemyPawns = p.men[side ^ 1][PAWN];
        int n = 0;
        for (int rank = 1; rank <= 3; ++rank) {
            const int row = side == WHITE ? 7 - rank : rank;
            for (int file = 2; file <= 5; ++file) {
                const Square sq = make_square(row, file);
                if ((p.board[sq].type == PAWN && p.board[sq].side == side) || (p.attacks[sq] & enemyPawns)) continue;
                n += (pf.rows[side][file + 1] & rows_ahead(side, row)) ? 2 : 1;
            }
        }
        a.add(MP_SPACE, sign_of(side) * n);
    }
}

// Placement, mobility (counted by slot), threats against the piece, files
// and ranks, outposts.
template <class A>
void pieces(const Position& p, const PawnFiles& pf, const int (&mobilityCount)[32], A& a) {
    const Square* squares = &p.pieces[0].squares[0];
#pragma GCC unroll 2
    for (int side = WHITE; side <= BLACK; ++side) {
        const int them = side ^ 1;
        const int sign = sign_of(side), signThem = -sign;
        const AttackMap ownBits = OpponentMask[them], enemyBits = OpponentMask[side];
        const AttackMap enemyMinors = p.men[them][BISHOP] | p.men[them][KNIGHT];
        const Square king = p.pieces[side].squares[0];
        a.add(MP_PSQT + KING * 32 + PsqtIndex.v[side][king], sign);
        const int pawnCount = p.menCount[side][PAWN];
        if (pawnCount) {
            int nearest = 7;
            for (AttackMap m = p.men[side][PAWN]; m; m &= m - 1) {
                const int d = distance(king, squares[__builtin_ctz(m)]);
                if (d < nearest) nearest = d;
            }
            a.add(MP_KING_PAWN_DISTANCE, sign * nearest);
        }
        if (p.menCount[side][KNIGHT]) a.add(MP_KNIGHT_PAWNS, sign * p.menCount[side][KNIGHT] * pawnCount);
        if (p.menCount[side][ROOK]) a.add(MP_ROOK_PAWNS, sign * p.menCount[side][ROOK] * pawnCount);
#pragma GCC unroll 4
        for (int type = QUEEN; type <= KNIGHT; ++type) {
            if (p.menCount[side][type]) a.add(MP_MATERIAL + type - 1, sign * p.menCount[side][type]);
            for (AttackMap m = p.men[side][type]; m; m &= m - 1) {
                const int slot = __builtin_ctz(m);
                const Square sq = squares[slot];
                a.add(MP_PSQT + type * 32 + PsqtIndex.v[side][sq], sign);
                const int n = mobilityCount[slot];
                a.add(MOBILITY_BASE[type] + (n < MOBILITY_MAX[type] ? n : MOBILITY_MAX[type]), sign);
                const AttackMap word = p.attacks[sq];
                if (word & enemyBits) {
                    if (word & p.men[them][PAWN])
                        a.add(MP_THREAT_BY_PAWN + type - 1, signThem);
                    else if (type <= ROOK && (word & enemyMinors))
                        a.add(MP_THREAT_BY_MINOR + type - 1, signThem);
                    else if (type == QUEEN && (word & p.men[them][ROOK]))
                        a.add(MP_THREAT_BY_ROOK, signThem);
                    if ((word & ownBits) == 0) a.add(MP_HANGING, signThem);
                }
                const int i = file_of(sq) + 1;
                const int rank = rank_index(side, sq);
                if (type == ROOK || type == QUEEN) {
                    const bool ownPawn = pf.rows[side][i] != 0, enemyPawn = pf.rows[them][i] != 0;
                    if (type == ROOK) {
                        if (!ownPawn) a.add(enemyPawn ? MP_ROOK_HALF_OPEN : MP_ROOK_OPEN, sign);
                        if (rank == 6) a.add(MP_ROOK_SEVENTH, sign);
                    } else {
                        if (!ownPawn && !enemyPawn) a.add(MP_QUEEN_OPEN, sign);
                        if (rank == 6) a.add(MP_QUEEN_SEVENTH, sign);
                    }
                } else {
                    if (type == BISHOP)
                        a.add(MP_BISHOP_PAWN_COLOUR,
                              sign * (is_light(sq) ? pf.light[side] : pawnCount - pf.light[side]));
                    const Square front = sq + forward_step(side);
                    if (on_board(front) && p.board[front].type == PAWN) a.add(MP_MINOR_BEHIND_PAWN, sign);
                    if (rank >= 3 && rank <= 5 && (word & p.men[side][PAWN])) {
                        // No enemy pawn can ever drive it away.
                        const uint8_t chasers = pf.rows[them][i - 1] | pf.rows[them][i + 1];
                        if ((chasers & rows_ahead(side, row_of(sq))) == 0)
                            a.add(type == KNIGHT ? MP_KNIGHT_OUTPOST : MP_BISHOP_OUTPOST, sign);
                    }
                }
            }
        }
        if (p.menCount[side][BISHOP] >= 2) a.add(MP_BISHOP_PAIR, sign);
    }
}

int non_pawn_material(const Position& p, int side) {
    int v = 0;
    for (int type = QUEEN; type <= KNIGHT; ++type) v += NPM_VALUE[type] * p.menCount[side][type];
    return v;
}

// How much of the endgame score the stronger side can expect to keep, in
// 64ths.
int endgame_scale(const Position& p, const PawnFiles& pf, const int (&npm)[2], int strong) {
    const int weak = strong ^ 1;
    const int npmStrong = npm[strong], npmWeak = npm[weak];
    const int pawns = p.menCount[strong][PAWN];
    if (pawns == 0) {
        // Without pawns a lead of a minor piece or less rarely wins; a
        // lone minor or two knights never do.
        if (npmStrong - npmWeak <= NPM_VALUE[BISHOP]) return npmStrong < NPM_VALUE[ROOK] ? 0 : 16;
        if (npmWeak == 0 && npmStrong == 2 * NPM_VALUE[KNIGHT] && p.menCount[strong][KNIGHT] == 2) return 0;
        return MODERN_SCALE_NORMAL;
    }
    const Square weakKing = p.pieces[weak].squares[0];
    // Pawns all on one rook file, with the defending king in the corner:
    // with no pieces, or a bishop that does not cover the corner, no win.
    // The rows of files a to h in one word, to test them all at once.
    uint64_t rows;
    std::memcpy(&rows, &pf.rows[strong][1], sizeof rows);
    constexpr bool LITTLE = std::endian::native == std::endian::little;
    constexpr uint64_t FILE_A = LITTLE ? 0xFF : uint64_t(0xFF) << 56, FILE_H = LITTLE ? uint64_t(0xFF) << 56 : 0xFF;
    const bool onA = (rows & ~FILE_A) == 0, onH = (rows & ~FILE_H) == 0;
    const Square* squares = &p.pieces[0].squares[0];
    if (onA || onH) {
        const Square corner = make_square(strong == WHITE ? 0 : 7, onA ? 0 : 7);
        const bool kingHolds = distance(weakKing, corner) <= 1;
        if (kingHolds && npmStrong == 0) return 0;
        if (kingHolds && npmStrong == NPM_VALUE[BISHOP] && p.menCount[strong][BISHOP] == 1) {
            const Square bishop = squares[__builtin_ctz(p.men[strong][BISHOP])];
            if (is_light(bishop) != is_light(corner)) return 0;
        }
    }
    // Bishops of opposite colours and nothing else.
    if (npmStrong == NPM_VALUE[BISHOP] && npmWeak == NPM_VALUE[BISHOP] && p.menCount[strong][BISHOP] == 1 &&
        p.menCount[weak][BISHOP] == 1) {
        const Square b1 = squares[__builtin_ctz(p.men[strong][BISHOP])];
        const Square b2 = squares[__builtin_ctz(p.men[weak][BISHOP])];
        if (is_light(b1) != is_light(b2)) return 24;
    }
    return MODERN_SCALE_NORMAL;
}

int finish(int mg, int eg, int phase, int scale, int sideToMove) {
    const int v = (mg * phase + (eg * scale / MODERN_SCALE_NORMAL) * (MODERN_PHASE_MAX - phase)) / MODERN_PHASE_MAX;
    return sideToMove == WHITE ? v : -v;
}

// King, bishop and knight against king: the lone king is driven to a
// corner of the bishop's colour, where the mate is.
int bishop_knight_mate(const Position& p, int strong) {
    const int weak = strong ^ 1;
    const Square* squares = &p.pieces[0].squares[0];
    const Square bishop = squares[__builtin_ctz(p.men[strong][BISHOP])];
    const Square weakKing = p.pieces[weak].squares[0], strongKing = p.pieces[strong].squares[0];
    const Square a8 = 0, h8 = 7, a1 = 112, h1 = 119;
    const Square c1 = is_light(bishop) ? a8 : a1, c2 = is_light(bishop) ? h1 : h8;
    const int cornerDistance = distance(weakKing, c1) < distance(weakKing, c2) ? distance(weakKing, c1)
                                                                              : distance(weakKing, c2);
    const int v = 600 + 20 * (7 - cornerDistance) + 5 * (7 - distance(weakKing, strongKing));
    return p.sideToMove == strong ? v : -v;
}

// The weighed terms, once for the search and once for the tuner's traces.
template <bool TRACED>
int weigh(Position& p, PawnCaches& caches, int pawnsOnBoard, const int (&npm)[2], ModernTrace* trace) {
    Acc<TRACED> a;
    a.trace = trace;
    PawnFiles pf;
    uint64_t passers;
    // A set-up position with pawns the key leaves out would share an entry
    // with another structure.
    if (TRACED || ((p.men[WHITE][PAWN] | p.men[BLACK][PAWN]) & ~KEYED_PAWN_BITS) != 0) {
        pf = pawn_files(p);
        pawn_structure(p, pf, a, passers);
    } else {
        ModernPawnEntry& e = caches.modern_entry(p.pawnKey);
        if (e.key != p.pawnKey || (e.key == 0 && pawnsOnBoard != 0)) {
            Acc<false> pawnsOnly;
            e.files = pawn_files(p);
            pawn_structure(p, e.files, pawnsOnly, e.passers);
            e.key = p.pawnKey;
            e.score = pawnsOnly.sum;
        }
        pf = e.files;
        a.sum = e.score;
        passers = e.passers;
    }
    passed_pawns(p, passers, a);
    int mobilityCount[32] = {};
    mobility(p, mobilityCount);
    king_safety<WHITE>(p, pf, a);
    king_safety<BLACK>(p, pf, a);
    pieces(p, pf, mobilityCount, a);
    space(p, pf, a);
    a.add(MP_TEMPO, sign_of(p.sideToMove));

    int phase = 0;
    for (int type = QUEEN; type <= KNIGHT; ++type)
        phase += PHASE_OF[type] * (p.menCount[WHITE][type] + p.menCount[BLACK][type]);
    if (phase > MODERN_PHASE_MAX) phase = MODERN_PHASE_MAX;
    const int mg = a.mg(), eg = a.eg();
    const int scale = eg > 0   ? endgame_scale(p, pf, npm, WHITE)
                      : eg < 0 ? endgame_scale(p, pf, npm, BLACK)
                               : MODERN_SCALE_NORMAL;
    if constexpr (TRACED) {
        trace->phase = phase;
        trace->scale = scale;
        trace->linear = true;
    }
    return finish(mg, eg, phase, scale, p.sideToMove);
}

}  // namespace

int modern_score_of_trace(const ModernTrace& t, const ModernWeight* weights, int sideToMove) {
    int mg = 0, eg = 0;
    for (int i = 0; i < MODERN_PARAMS; ++i) {
        mg += weights[i].mg * t.count[i];
        eg += weights[i].eg * t.count[i];
    }
    return finish(mg, eg, t.phase, t.scale, sideToMove);
}

int evaluate_modern(Position& p, PawnCaches& caches, ModernTrace* trace) {
    if (trace) {
        std::memset(trace->count, 0, sizeof trace->count);
        trace->phase = 0;
        trace->scale = MODERN_SCALE_NORMAL;
        trace->linear = false;
    }
    // Rules first: endings the weights cannot judge.
    const int pawnsOnBoard = p.menCount[WHITE][PAWN] + p.menCount[BLACK][PAWN];
    const int npm[2] = {non_pawn_material(p, WHITE), non_pawn_material(p, BLACK)};
    if (pawnsOnBoard == 1 && npm[WHITE] == 0 && npm[BLACK] == 0) return evaluateKingPawnKing(p);
    if (pawnsOnBoard == 0) {
        if (npm[WHITE] <= NPM_VALUE[BISHOP] && npm[BLACK] <= NPM_VALUE[BISHOP]) return 0;
        for (int strong = WHITE; strong <= BLACK; ++strong)
            if (npm[strong ^ 1] == 0 && p.menCount[strong][BISHOP] == 1 && p.menCount[strong][KNIGHT] == 1 &&
                npm[strong] == 2 * NPM_VALUE[BISHOP])
                return bishop_knight_mate(p, strong);
    }

    return trace ? weigh<true>(p, caches, pawnsOnBoard, npm, trace)
                 : weigh<false>(p, caches, pawnsOnBoard, npm, nullptr);
}
