/*
 * Applies the header's ray and target walks to single men or to whole attack words, one template
 * serving both adding and removing. The word routines look up each bit's square and type, so the
 * men named must still stand on the board. The rebuild needs the board alone.
 */
#include "position/attacks.h"

namespace {

template <bool ADD>
inline void apply_word(Position& p, AttackMap word) {
    // Indexed by attack bit across both lists, which must lie back to back: bit 19 is Black's slot
    // 3.
    const Square* squares = &p.pieces[0].squares[0];
    // White's half first, then Black's, lowest bit first within each.
    for (AttackMap w = word & 0xFFFFu; w; w &= w - 1) {
        int b = __builtin_ctz(w);
        Square sq = squares[b];
        walk_piece_attacks<ADD>(p, sq, WHITE, p.board[sq].type, AttackMap(1) << b);
    }
    for (AttackMap w = word & 0xFFFF0000u; w; w &= w - 1) {
        int b = __builtin_ctz(w);
        Square sq = squares[b];
        walk_piece_attacks<ADD>(p, sq, BLACK, p.board[sq].type, AttackMap(1) << b);
    }
}

}  // namespace

void add_piece_attacks(Position& p, Square sq, int side, int type, AttackMap bit) {
    walk_piece_attacks<true>(p, sq, side, type, bit);
}

void remove_piece_attacks(Position& p, Square sq, int side, int type, AttackMap bit) {
    walk_piece_attacks<false>(p, sq, side, type, bit);
}

void add_attacks_of(Position& p, AttackMap word) { apply_word<true>(p, word); }

void remove_attacks_of(Position& p, AttackMap word) { apply_word<false>(p, word); }

void rebuild_attacks(Position& p) {
    for (AttackMap& a : p.attacks) a = 0;
    // All occupancy is set before the first walk, since rays stop by it.
    for (Square sq = 0; sq < 128; ++sq) p.occupied[sq] = p.board[sq].type != EMPTY;
    for (Square sq = 0; sq < 120; ++sq) {
        if (!on_board(sq)) continue;
        const SquareInfo& info = p.board[sq];
        if (info.slot >= 0 && info.slot < 16 && (info.side == WHITE || info.side == BLACK))
            add_piece_attacks(p, sq, info.side, info.type, piece_bit(info.side, info.slot));
    }
}
