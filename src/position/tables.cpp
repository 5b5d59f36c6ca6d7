#include "position/tables.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>


HashKey PieceKeys[2][6][128];
HashKey CastleKeys[16];
HashKey EnPassantKeys[128];

// Only ROOK and PAWN are given here; init_tables computes the other four
// from ring and centreBase. The BLACK rows are written out rather than
// mirrored at start-up so that the self-check has something to check.
int pieceSquare[6][2][128] = {
    {},  // KING
    {},  // QUEEN
    {
        {  // ROOK, WHITE
          5,  5,  5,  5,  5,  5,  5,  5,  0, 0, 0, 0, 0, 0, 0, 0,
          5,  5,  5,  5,  5,  5,  5,  5,  0, 0, 0, 0, 0, 0, 0, 0,
          5,  5,  5,  5,  5,  5,  5,  5,  0, 0, 0, 0, 0, 0, 0, 0,
          0,  0,  3,  4,  4,  3,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0,
          0,  0,  3,  4,  4,  3,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0,
          0,  0,  3,  4,  4,  3,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0,
          0,  0,  3,  4,  4,  3,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0,
          0,  1,  3,  4,  4,  3,  1,  0,  0, 0, 0, 0, 0, 0, 0, 0,
        },
        {  // ROOK, BLACK
          0,  1,  3,  4,  4,  3,  1,  0,  0, 0, 0, 0, 0, 0, 0, 0,
          0,  0,  3,  4,  4,  3,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0,
          0,  0,  3,  4,  4,  3,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0,
          0,  0,  3,  4,  4,  3,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0,
          0,  0,  3,  4,  4,  3,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0,
          5,  5,  5,  5,  5,  5,  5,  5,  0, 0, 0, 0, 0, 0, 0, 0,
          5,  5,  5,  5,  5,  5,  5,  5,  0, 0, 0, 0, 0, 0, 0, 0,
          5,  5,  5,  5,  5,  5,  5,  5,  0, 0, 0, 0, 0, 0, 0, 0,
        },
    },
    {},  // BISHOP
    {},  // KNIGHT
    {
        {  // PAWN, WHITE
          0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0,
         10, 15, 24, 32, 32, 24, 15, 10,  0, 0, 0, 0, 0, 0, 0, 0,
         10, 15, 24, 32, 32, 24, 15, 10,  0, 0, 0, 0, 0, 0, 0, 0,
          6, 11, 18, 27, 27, 16, 11,  6,  0, 0, 0, 0, 0, 0, 0, 0,
          4,  7, 18, 25, 25, 16,  7,  4,  0, 0, 0, 0, 0, 0, 0, 0,
          4,  6, 12, 12, 12,  4,  6,  4,  0, 0, 0, 0, 0, 0, 0, 0,
          2,  3,  4, -7, -7,  4,  3,  2,  0, 0, 0, 0, 0, 0, 0, 0,
          0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0,
        },
        {  // PAWN, BLACK
          0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0,
          2,  3,  4, -7, -7,  4,  3,  2,  0, 0, 0, 0, 0, 0, 0, 0,
          4,  6, 12, 12, 12,  4,  6,  4,  0, 0, 0, 0, 0, 0, 0, 0,
          4,  7, 18, 25, 25, 16,  7,  4,  0, 0, 0, 0, 0, 0, 0, 0,
          6, 11, 18, 27, 27, 16, 11,  6,  0, 0, 0, 0, 0, 0, 0, 0,
         10, 15, 24, 32, 32, 24, 15, 10,  0, 0, 0, 0, 0, 0, 0, 0,
         10, 15, 24, 32, 32, 24, 15, 10,  0, 0, 0, 0, 0, 0, 0, 0,
          0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0,
        },
    },
};

const int ring[128] = {
     0,  1,  6,  6,  6,  6,  1,  0,  0, 0, 0, 0, 0, 0, 0, 0,
     1,  2,  3,  3,  3,  3,  2,  1,  0, 0, 0, 0, 0, 0, 0, 0,
     6,  3,  4,  4,  4,  4,  3,  6,  0, 0, 0, 0, 0, 0, 0, 0,
     6,  3,  4,  5,  5,  4,  3,  6,  0, 0, 0, 0, 0, 0, 0, 0,
     6,  3,  4,  5,  5,  4,  3,  6,  0, 0, 0, 0, 0, 0, 0, 0,
     6,  3,  4,  4,  4,  4,  3,  6,  0, 0, 0, 0, 0, 0, 0, 0,
     1,  2,  3,  3,  3,  3,  2,  1,  0, 0, 0, 0, 0, 0, 0, 0,
     0,  1,  6,  6,  6,  6,  1,  0,  0, 0, 0, 0, 0, 0, 0, 0,
};

const int centreBase[6][7] = {
    {0, 1, 3, 3, 4, 4, 2},     // KING
    {0, 1, 2, 3, 4, 5, 1},     // QUEEN
    {0, 0, 0, 0, 0, 0, 0},     // ROOK: pieceSquare is constant
    {2, 4, 6, 10, 11, 12, 4},  // BISHOP
    {0, 1, 7, 8, 12, 14, 1},   // KNIGHT
    {0, 0, 0, 0, 0, 0, 0},     // PAWN: pieceSquare is constant
};

int SquareRelation[256];
int SquareDistance[256];
int kingSafetyCurve[256];

namespace {

constexpr int abs_int(int v) { return v < 0 ? -v : v; }
constexpr int max_int(int a, int b) { return a > b ? a : b; }

HashKey book_key(int index) { return HashKey{bookKeys[index][0], bookKeys[index][1]}; }

void build_king_safety_curve() {
    // n + round(n*n/100); n*n never ends in 50, so the rounding has no ties.
    for (int n = 0; n < 256; ++n)
        kingSafetyCurve[n] = n + (n * n + 50) / 100;
}

void build_square_relation() {
    std::memset(SquareRelation, 0, sizeof SquareRelation);
    // Each difference of two on-board squares stands for exactly one
    // (row, file) offset, so walking all pairs visits every reachable d.
    for (int a = 0; a < 128; ++a) {
        if (!on_board(a))
            continue;
        for (int b = 0; b < 128; ++b) {
            if (!on_board(b) || a == b)
                continue;
            const int dr = abs_int(row_of(a) - row_of(b));
            const int df = abs_int(file_of(a) - file_of(b));
            int relation = 0;
            if (dr == 0 || df == 0 || dr == df)
                relation = 1;
            else if ((dr == 1 && df == 2) || (dr == 2 && df == 1))
                relation = 2;
            SquareRelation[a - b + 128] = relation;
        }
    }
}

void build_zobrist_keys() {
    int next = 0;
    for (HashKey& k : CastleKeys)
        k = book_key(next++);
    for (HashKey& k : EnPassantKeys)
        k = book_key(next++);
    // Each white key is paired with the black piece of the opposite type
    // code on the square turned through 180 degrees; the opening book
    // relies on exactly this order.
    for (int s = 0; s < 128; ++s) {
        if (!on_board(s))
            continue;
        for (int t = KING; t <= PAWN; ++t) {
            PieceKeys[WHITE][t][s] = book_key(next++);
            PieceKeys[BLACK][PAWN - t][119 - s] = book_key(next++);
        }
    }
}

void build_square_distance() {
    std::memset(SquareDistance, 0, sizeof SquareDistance);
    for (int m = 0; m < 8; ++m) {
        for (int k = 0; k < 16; ++k) {
            int distance;
            if (k <= 7)
                distance = max_int(m, k);
            else if (k == 8)
                distance = 8;
            else
                distance = max_int(m + 1, 16 - k);
            const int d = 16 * m + k;
            SquareDistance[128 + d] = distance;
            SquareDistance[128 - d] = distance;
        }
    }
}

void build_piece_square() {
    for (int t : {KING, QUEEN, BISHOP, KNIGHT}) {
        for (int sq = 0; sq < 128; ++sq) {
            if (!on_board(sq))
                continue;
            const int base = centreBase[t][ring[sq]];
            // A step into the opponent's half is worth a point.
            pieceSquare[t][WHITE][sq] = base + (row_of(sq) <= 3 ? 1 : 0);
            pieceSquare[t][BLACK][sq] = base + (row_of(sq) >= 4 ? 1 : 0);
        }
    }
}

void check_piece_square() {
    for (int t = KING; t <= PAWN; ++t)
        for (int sq = 0; sq < 128; ++sq)
            if (on_board(sq) && pieceSquare[t][WHITE][sq] != pieceSquare[t][BLACK][mirror_square(sq)])
                std::printf("%d %d\n", t, sq);
}

}  // namespace

void init_tables() {
    build_king_safety_curve();
    build_square_relation();
    build_zobrist_keys();
    build_square_distance();
    build_piece_square();
    check_piece_square();
}
