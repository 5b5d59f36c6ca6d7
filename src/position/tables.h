// Start-up tables read on every node: Zobrist keys, piece-square values,
// the square-difference tables and the king-safety curve. init_tables
// builds them once, after the personality is read and before any position
// is set up; they are read-only afterwards.
#pragma once

#include "position/types.h"

constexpr int DirectionOffsets[16] = {-17, -15, 17, 15, -1, -16, 1, 16,
                                      -18, -33, -31, -14, 18, 33, 31, 14};

// Unit step from one square toward another on the same line, by the
// difference of the two squares (stored at difference + 128); 0 when they
// share no rank, file or diagonal.
struct RaySteps {
    int v[256];
    constexpr RaySteps() : v() {
        constexpr int steps[8] = {-17, -15, 17, 15, -1, -16, 1, 16};
        for (int step : steps)
            for (int k = 1; k < 8; ++k) v[step * k + 128] = step;
    }
};
inline constexpr RaySteps RayStep;

// Does a man of this type slide along a line of this unit step?
constexpr bool slides_along(int type, int step) {
    const bool straight = step == 1 || step == -1 || step == 16 || step == -16;
    return type == QUEEN || (straight ? type == ROOK : type == BISHOP);
}

// Selects the attack bits of the given side's opponent.
constexpr AttackMap OpponentMask[2] = {0xFFFF0000u, 0x0000FFFFu};

// 1024 well-mixed 64-bit values, low word first. Entries 0..911 feed the
// Zobrist keys; the opening book derives its own keys from the same table,
// so the two must always travel together.
extern const uint32_t bookKeys[1024][2];

extern HashKey PieceKeys[2][6][128];
extern HashKey CastleKeys[16];
extern HashKey EnPassantKeys[128];

extern int pieceSquare[6][2][128];
extern const int ring[128];
extern const int centreBase[6][7];

// Indexed by the signed square difference d, stored at d + 128.
extern int SquareRelation[256];
extern int SquareDistance[256];

inline int square_relation(int d) { return SquareRelation[d + 128]; }
inline int square_distance(int d) { return SquareDistance[d + 128]; }

extern int kingSafetyCurve[256];


void init_tables();
