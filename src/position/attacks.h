// Per-square attack words. A word has bit (slot + 16 * side) set for every
// piece that attacks the square; sliders mark their first blocker of either
// colour. The words are rebuilt only at set-up and otherwise refreshed piece
// by piece by make_move/unmake_move: a piece's attacks must be removed while
// the board still has the occupancy they were added on. The walks read the
// occupancy from Position::occupied, which make and unmake keep beside the
// board and rebuild_attacks sets from it.
#pragma once

#include <cstddef>

#include "position/position.h"
#include "position/tables.h"

void add_piece_attacks(Position& p, Square sq, int side, int type, AttackMap bit);
void remove_piece_attacks(Position& p, Square sq, int side, int type, AttackMap bit);
// Each set bit names a piece of the two lists; White's bits first, lowest first.
void add_attacks_of(Position& p, AttackMap word);
void remove_attacks_of(Position& p, AttackMap word);
void rebuild_attacks(Position& p);

// The one walk behind the routines above, inline for make and unmake: it
// marks (or clears) the piece's bit on every square it reaches, so adding
// and removing can never drift apart.
template <bool ADD>
inline void mark_square(Position& p, std::ptrdiff_t s, AttackMap bit) {
    if constexpr (ADD)
        p.attacks[s] |= bit;
    else
        p.attacks[s] &= ~bit;
}

// The square counted in a full register: as an int it was kept twice, once
// widened for the addresses and once for the edge test.
template <bool ADD>
inline void walk_ray(Position& p, Square sq, int step, AttackMap bit) {
    const std::ptrdiff_t d = step;
    for (std::ptrdiff_t s = sq + d; (s & 0x88) == 0; s += d) {
        mark_square<ADD>(p, s, bit);
        if (p.occupied[s]) break;
    }
}

// A leaper's targets by square, read in place of stepping and testing the
// edge for each. Every row has its full width: the squares past the last
// one on the board repeat the first, as marking a square twice leaves the
// word as marking it once. A pawn is never on its last rank, so each row
// holds at least one square; the rows of off-board squares are never read.
struct LeaperTargets {
    uint8_t knight[128][8];
    uint8_t king[128][8];
    uint8_t pawn[2][128][2];

    template <int N>
    static constexpr void fill(uint8_t (&row)[N], int sq, const int* steps) {
        int n = 0;
        for (int i = 0; i < N; ++i)
            if (on_board(sq + steps[i])) row[n++] = uint8_t(sq + steps[i]);
        for (int i = n; i < N; ++i) row[i] = n ? row[0] : 0;
    }
    constexpr LeaperTargets() : knight(), king(), pawn() {
        constexpr int whitePawn[2] = {-17, -15}, blackPawn[2] = {17, 15};
        for (int sq = 0; sq < 128; ++sq) {
            if (!on_board(sq)) continue;
            fill(knight[sq], sq, DirectionOffsets + 8);
            fill(king[sq], sq, DirectionOffsets);
            fill(pawn[WHITE][sq], sq, whitePawn);
            fill(pawn[BLACK][sq], sq, blackPawn);
        }
    }
};
inline constexpr LeaperTargets LeaperTarget;

template <bool ADD, int N>
inline void mark_targets(Position& p, const uint8_t (&row)[N], AttackMap bit) {
    for (int i = 0; i < N; ++i) mark_square<ADD>(p, row[i], bit);
}

template <bool ADD, int TYPE>
inline void walk_attacks_of_type(Position& p, Square sq, int side, AttackMap bit) {
    if constexpr (TYPE == KING) {
        mark_targets<ADD>(p, LeaperTarget.king[sq], bit);
    } else if constexpr (TYPE == KNIGHT) {
        mark_targets<ADD>(p, LeaperTarget.knight[sq], bit);
    } else if constexpr (TYPE == PAWN) {
        mark_targets<ADD>(p, LeaperTarget.pawn[side][sq], bit);
    } else if constexpr (TYPE == QUEEN) {
        for (int d = 0; d < 8; ++d) walk_ray<ADD>(p, sq, DirectionOffsets[d], bit);
    } else if constexpr (TYPE == ROOK) {
        for (int d = 4; d < 8; ++d) walk_ray<ADD>(p, sq, DirectionOffsets[d], bit);
    } else if constexpr (TYPE == BISHOP) {
        for (int d = 0; d < 4; ++d) walk_ray<ADD>(p, sq, DirectionOffsets[d], bit);
    }
}

template <bool ADD>
inline void walk_piece_attacks(Position& p, Square sq, int side, int type, AttackMap bit) {
    switch (type) {
    case KING: walk_attacks_of_type<ADD, KING>(p, sq, side, bit); break;
    case QUEEN: walk_attacks_of_type<ADD, QUEEN>(p, sq, side, bit); break;
    case ROOK: walk_attacks_of_type<ADD, ROOK>(p, sq, side, bit); break;
    case BISHOP: walk_attacks_of_type<ADD, BISHOP>(p, sq, side, bit); break;
    case KNIGHT: walk_attacks_of_type<ADD, KNIGHT>(p, sq, side, bit); break;
    case PAWN: walk_attacks_of_type<ADD, PAWN>(p, sq, side, bit); break;
    default: break;
    }
}
