// Vocabulary shared by every module: 0x88 squares, sides, piece and move
// types, the Move record and the two-halved hash key.
//
// Squares index a 16-by-8 board: row * 16 + file, row 0 is rank 8, so a8 = 0
// and h1 = 119. Any index with (index & 0x88) set lies off the board, and
// every step in DirectionOffsets that leaves an edge lands on such an index.
#pragma once

#include <bit>
#include <cstdint>

using Square = int;

constexpr Square NO_SQUARE = 136;
constexpr int NO_SLOT = 16;

constexpr bool on_board(int sq) { return (sq & 0x88) == 0; }
constexpr int file_of(int sq) { return sq & 7; }
constexpr int row_of(int sq) { return sq >> 4; }
constexpr Square make_square(int row, int file) { return row * 16 + file; }
// Same file, rank mirrored: the view of the other side.
constexpr Square mirror_square(Square sq) { return sq ^ 0x70; }
// The 0x88 square as a1 = 0 .. h8 = 63, and back.
constexpr int square_to_index(Square s) { return (7 - (s >> 4)) * 8 + (s & 7); }
constexpr Square index_to_square(int i) { return Square((7 - (i >> 3)) * 16 + (i & 7)); }

enum Side : int { WHITE = 0, BLACK = 1, NO_SIDE = 2 };

enum PieceType : int { KING = 0, QUEEN = 1, ROOK = 2, BISHOP = 3, KNIGHT = 4, PAWN = 5, EMPTY = 6 };

enum MoveType : int {
    CAPTURE = 0,
    EN_PASSANT = 1,
    CAPTURE_PROMOTE_QUEEN = 2,
    PROMOTE_QUEEN = 3,
    CASTLE_KINGSIDE = 4,
    CASTLE_QUEENSIDE = 5,
    PIECE_MOVE = 6,
    PAWN_PUSH = 7,
    PAWN_DOUBLE_PUSH = 8,
    CAPTURE_PROMOTE_ROOK = 9,
    CAPTURE_PROMOTE_BISHOP = 10,
    CAPTURE_PROMOTE_KNIGHT = 11,
    PROMOTE_ROOK = 12,
    PROMOTE_BISHOP = 13,
    PROMOTE_KNIGHT = 14,
    NO_MOVE = 15
};

constexpr unsigned PROMOTION_TYPES = 0x7E0C;
constexpr unsigned CAPTURE_TYPES = 0x0E07;

constexpr bool is_promotion(int type) { return type < 16 && ((PROMOTION_TYPES >> type) & 1); }
constexpr bool is_capture(int type) { return type < 16 && ((CAPTURE_TYPES >> type) & 1); }

// The piece a promotion type creates; meaningful only for promotion types.
constexpr int promoted_type(int type) {
    switch (type) {
    case CAPTURE_PROMOTE_QUEEN:
    case PROMOTE_QUEEN: return QUEEN;
    case CAPTURE_PROMOTE_ROOK:
    case PROMOTE_ROOK: return ROOK;
    case CAPTURE_PROMOTE_BISHOP:
    case PROMOTE_BISHOP: return BISHOP;
    default: return KNIGHT;
    }
}

struct Move {
    uint8_t from;
    uint8_t to;
    uint8_t type;
    uint8_t spare;
    int32_t score;
};

constexpr Move NO_MOVE_FILLER = {NO_SQUARE, NO_SQUARE, NO_MOVE, 0, 0};

constexpr bool same_move(const Move& a, const Move& b) {
    return a.from == b.from && a.to == b.to && a.type == b.type;
}

// Neither takes nor promotes.
constexpr bool is_quiet(const Move& m) { return !is_capture(m.type) && !is_promotion(m.type); }

// 64-bit Zobrist key kept as two halves, low half first; the table index and
// the opening book both read the halves separately.
struct HashKey {
    uint32_t low;
    uint32_t high;
};

static_assert(sizeof(HashKey) == 8, "keys are xored and compared as one 64-bit word");

constexpr uint64_t key_value(HashKey k) { return (uint64_t(k.high) << 32) | k.low; }
// As one word, not half by half: the halves are adjacent, low first.
inline void key_xor(HashKey& k, HashKey t) {
    k = std::bit_cast<HashKey>(std::bit_cast<uint64_t>(k) ^ std::bit_cast<uint64_t>(t));
}
constexpr bool key_equal(HashKey a, HashKey b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

using AttackMap = uint32_t;

constexpr int PieceValue[7] = {0, 975, 500, 325, 325, 100, 0};
constexpr int PhaseWeight[7] = {0, 12, 5, 3, 3, 0, 0};

// The AttackMap bit of the piece in a slot of a side; zero for NO_SIDE.
constexpr AttackMap piece_bit(int side, int slot) {
    return side > BLACK ? 0u : (AttackMap(1) << (16 * side)) << slot;
}
// The same for a man known to stand on the board: no test of the side.
constexpr AttackMap man_bit(int side, int slot) { return AttackMap(1) << (16 * side + slot); }
