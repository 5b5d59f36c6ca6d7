#include "position/attacks.h"

#include "position/tables.h"

namespace {

// Marks (or clears) the piece's bit on every square it reaches. The same
// walk serves both directions so that adding and removing can never drift.
template <bool ADD>
inline void apply(Position& p, Square sq, int side, int type, AttackMap bit) {
    AttackMap* a = p.attacks;
    auto mark = [&](int s) {
        if constexpr (ADD)
            a[s] |= bit;
        else
            a[s] &= ~bit;
    };
    auto ray = [&](int first, int last) {
        for (int d = first; d <= last; ++d) {
            int step = DirectionOffsets[d];
            for (int s = sq + step; on_board(s); s += step) {
                mark(s);
                if (p.board[s].type != EMPTY) break;
            }
        }
    };
    auto leap = [&](int first, int last) {
        for (int d = first; d <= last; ++d) {
            int s = sq + DirectionOffsets[d];
            if (on_board(s)) mark(s);
        }
    };
    switch (type) {
    case KING: leap(0, 7); break;
    case QUEEN: ray(0, 7); break;
    case ROOK: ray(4, 7); break;
    case BISHOP: ray(0, 3); break;
    case KNIGHT: leap(8, 15); break;
    case PAWN: {
        int s1 = side == WHITE ? sq - 17 : sq + 17;
        int s2 = side == WHITE ? sq - 15 : sq + 15;
        if (on_board(s1)) mark(s1);
        if (on_board(s2)) mark(s2);
        break;
    }
    default: break;
    }
}

template <bool ADD>
inline void apply_word(Position& p, AttackMap word) {
    const Square* squares = &p.pieces[0].squares[0];
    // White's half first, then Black's, lowest bit first within each.
    for (AttackMap w = word & 0xFFFFu; w; w &= w - 1) {
        int b = __builtin_ctz(w);
        Square sq = squares[b];
        apply<ADD>(p, sq, WHITE, p.board[sq].type, AttackMap(1) << b);
    }
    for (AttackMap w = word & 0xFFFF0000u; w; w &= w - 1) {
        int b = __builtin_ctz(w);
        Square sq = squares[b];
        apply<ADD>(p, sq, BLACK, p.board[sq].type, AttackMap(1) << b);
    }
}

}  // namespace

void add_piece_attacks(Position& p, Square sq, int side, int type, AttackMap bit) {
    apply<true>(p, sq, side, type, bit);
}

void remove_piece_attacks(Position& p, Square sq, int side, int type, AttackMap bit) {
    apply<false>(p, sq, side, type, bit);
}

void add_attacks_of(Position& p, AttackMap word) { apply_word<true>(p, word); }

void remove_attacks_of(Position& p, AttackMap word) { apply_word<false>(p, word); }

void rebuild_attacks(Position& p) {
    for (AttackMap& a : p.attacks) a = 0;
    for (Square sq = 0; sq < 120; ++sq) {
        if (!on_board(sq)) continue;
        const SquareInfo& info = p.board[sq];
        if (info.slot >= 0 && info.slot < 16 && (info.side == WHITE || info.side == BLACK))
            add_piece_attacks(p, sq, info.side, info.type, piece_bit(info.side, info.slot));
    }
}
