#include "position/makemove.h"

#include "movegen/movestack.h"
#include "position/attacks.h"
#include "position/tables.h"

namespace {

// Rights lost when a move leaves or lands on a king or rook home square.
constexpr int castle_mask(int sq) {
    switch (sq) {
    case 0: return 247;    // a8
    case 4: return 243;    // e8
    case 7: return 251;    // h8
    case 112: return 253;  // a1
    case 116: return 252;  // e1
    case 119: return 254;  // h1
    default: return on_board(sq) ? 255 : 0;
    }
}

struct CastleMaskTable {
    int v[128];
    constexpr CastleMaskTable() : v() {
        for (int i = 0; i < 128; ++i) v[i] = castle_mask(i);
    }
};
constexpr CastleMaskTable CastleMask;

struct CastleSquares {
    Square rookFrom, rookTo;
    int keep, castled;
};

constexpr CastleSquares castle_squares(int type, int side) {
    if (type == CASTLE_KINGSIDE)
        return side == WHITE ? CastleSquares{119, 117, 0xFC, 16} : CastleSquares{7, 5, 0xF3, 64};
    return side == WHITE ? CastleSquares{112, 115, 0xFC, 32} : CastleSquares{0, 3, 0xF3, 128};
}

constexpr bool diagonal_step(int step) { return step == 15 || step == -15 || step == 17 || step == -17; }

// A slider's attacks change only along the ray that meets a square whose
// occupancy the move changes; every other piece's attacks depend on its own
// square alone. So instead of taking back and re-adding whole pieces, only
// those rays are cleared on the old board and marked again on the new one.
// The maps come out exactly as a full refresh would leave them.
template <bool SET>
inline void ray(Position& p, Square from, int step, AttackMap bit) {
    for (Square s = from + step; on_board(s); s += step) {
        if constexpr (SET)
            p.attacks[s] |= bit;
        else
            p.attacks[s] &= ~bit;
        if (p.board[s].type != EMPTY) break;
    }
}

template <bool SET, int N>
inline void slider_rays(Position& p, AttackMap sliders, const Square (&changed)[N]) {
    const Square* squares = &p.pieces[0].squares[0];
    for (AttackMap w = sliders; w; w &= w - 1) {
        const int b = __builtin_ctz(w);
        const Square sq = squares[b];
        const int type = p.board[sq].type;
        if (type != QUEEN && type != ROOK && type != BISHOP) continue;
        const AttackMap bit = AttackMap(1) << b;
        for (Square x : changed) {
            const int step = RayStep.v[x - sq + 128];
            if (step == 0 || (type == ROOK && diagonal_step(step)) ||
                (type == BISHOP && !diagonal_step(step)))
                continue;
            ray<SET>(p, sq, step, bit);
        }
    }
}

inline void common_tail(Position& p, int oldCastling, int oldEp) {
    ++ply;
    p.sideToMove ^= 1;
    p.opponent ^= 1;
    key_xor(p.key, CastleKeys[oldCastling & 15]);
    key_xor(p.key, CastleKeys[p.castling & 15]);
    key_xor(p.key, EnPassantKeys[oldEp]);
    key_xor(p.key, EnPassantKeys[p.epSquare]);
    p.key.low = ~p.key.low;
    p.key.high = ~p.key.high;
}

inline UndoRecord& push_record(Position& p, const Move& m) {
    UndoRecord& r = p.history[p.historyCount++];
    r.move = m;
    r.capturedSide = NO_SIDE;
    r.capturedType = EMPTY;
    r.capturedSlot = NO_SLOT;
    r.fiftyCount = p.fiftyCount;
    r.key = p.key;
    r.castling = p.castling;
    r.epSquare = p.epSquare;
    r.materialBalance = p.material[p.sideToMove] - p.material[p.opponent];
    return r;
}

int make_castle(Position& p, const Move& m) {
    const int side = p.sideToMove;
    const CastleSquares c = castle_squares(m.type, side);
    const Square kingFrom = m.from, kingTo = m.to;
    const int rookSlot = p.board[c.rookFrom].slot;
    const AttackMap kingBit = piece_bit(side, 0), rookBit = piece_bit(side, rookSlot);
    const AttackMap u = p.attacks[kingFrom] | kingBit | p.attacks[kingTo] |
                        p.attacks[c.rookFrom] | p.attacks[c.rookTo] | rookBit;
    const AttackMap others = u & ~(kingBit | rookBit);
    const Square changed[4] = {kingFrom, kingTo, c.rookFrom, c.rookTo};
    const int oldCastling = p.castling, oldEp = p.epSquare;

    UndoRecord& r = push_record(p, m);
    r.affected = u;
    remove_piece_attacks(p, kingFrom, side, KING, kingBit);
    remove_piece_attacks(p, c.rookFrom, side, ROOK, rookBit);
    slider_rays<false>(p, others, changed);

    p.board[kingTo] = p.board[kingFrom];
    p.board[kingFrom] = EMPTY_SQUARE;
    p.pieces[side].squares[0] = kingTo;
    key_xor(p.key, PieceKeys[side][KING][kingFrom]);
    key_xor(p.key, PieceKeys[side][KING][kingTo]);

    p.board[c.rookTo] = p.board[c.rookFrom];
    p.board[c.rookFrom] = EMPTY_SQUARE;
    p.pieces[side].squares[rookSlot] = c.rookTo;
    key_xor(p.key, PieceKeys[side][ROOK][c.rookFrom]);
    key_xor(p.key, PieceKeys[side][ROOK][c.rookTo]);

    slider_rays<true>(p, others, changed);
    add_piece_attacks(p, kingTo, side, KING, kingBit);
    add_piece_attacks(p, c.rookTo, side, ROOK, rookBit);

    p.castling = (p.castling & c.keep) | c.castled;
    p.fiftyCount = 0;
    p.epSquare = 0;
    common_tail(p, oldCastling, oldEp);
    return 1;
}

// The squares whose occupancy a move changes: a capture leaves its target
// occupied, en passant also empties the captured pawn's square.
template <typename F>
inline void with_changed_squares(int type, Square from, Square to, Square victimSq, F&& f) {
    if (type == EN_PASSANT) {
        const Square changed[3] = {from, to, victimSq};
        f(changed);
    } else if (is_capture(type)) {
        const Square changed[1] = {from};
        f(changed);
    } else {
        const Square changed[2] = {from, to};
        f(changed);
    }
}

}  // namespace

int make_move(Position& p, const Move& m) {
    const int type = m.type;
    if (type >= NO_MOVE) {
        common_tail(p, p.castling, p.epSquare);
        return 1;
    }
    if (type == CASTLE_KINGSIDE || type == CASTLE_QUEENSIDE) return make_castle(p, m);

    const Square from = m.from, to = m.to;
    const SquareInfo mover = p.board[from];
    const int s = mover.side, o = s ^ 1;
    const AttackMap moverBit = piece_bit(s, mover.slot);
    const bool capture = is_capture(type);
    const Square victimSq = type == EN_PASSANT ? (s == WHITE ? to + 16 : to - 16) : to;
    const SquareInfo victim = capture ? p.board[victimSq] : EMPTY_SQUARE;
    const AttackMap victimBit = capture ? piece_bit(victim.side, victim.slot) : 0;
    const bool promotion = is_promotion(type);
    const int newType = promotion ? promoted_type(type) : mover.type;

    AttackMap u = p.attacks[from] | moverBit | victimBit;
    if (!capture || type == EN_PASSANT) u |= p.attacks[to];
    if (type == EN_PASSANT) u |= p.attacks[victimSq];
    const AttackMap others = u & ~(moverBit | victimBit);

    // Off with the old attacks while the board is as they were made on.
    remove_piece_attacks(p, from, s, mover.type, moverBit);
    if (capture) remove_piece_attacks(p, victimSq, o, victim.type, victimBit);
    with_changed_squares(type, from, to, victimSq,
                         [&](const auto& changed) { slider_rays<false>(p, others, changed); });

    if (capture) {
        p.board[victimSq] = EMPTY_SQUARE;
        p.pieces[o].squares[victim.slot] = NO_SQUARE;
    }
    p.board[to] = SquareInfo{s, newType, mover.slot};
    p.board[from] = EMPTY_SQUARE;
    p.pieces[s].squares[mover.slot] = to;

    with_changed_squares(type, from, to, victimSq,
                         [&](const auto& changed) { slider_rays<true>(p, others, changed); });
    add_piece_attacks(p, to, s, newType, moverBit);

    if (p.attacks[p.pieces[s].squares[0]] & OpponentMask[s]) {
        // Refused: the exact way back.
        remove_piece_attacks(p, to, s, newType, moverBit);
        with_changed_squares(type, from, to, victimSq,
                             [&](const auto& changed) { slider_rays<false>(p, others, changed); });
        p.board[from] = mover;
        p.pieces[s].squares[mover.slot] = from;
        p.board[to] = EMPTY_SQUARE;
        if (capture) {
            p.board[victimSq] = victim;
            p.pieces[o].squares[victim.slot] = victimSq;
        }
        with_changed_squares(type, from, to, victimSq,
                             [&](const auto& changed) { slider_rays<true>(p, others, changed); });
        add_piece_attacks(p, from, s, mover.type, moverBit);
        if (capture) add_piece_attacks(p, victimSq, o, victim.type, victimBit);
        return 0;
    }

    UndoRecord& r = push_record(p, m);
    r.affected = u;
    if (capture) {
        r.capturedSide = victim.side;
        r.capturedType = victim.type;
        r.capturedSlot = victim.slot;
    }

    const int oldCastling = p.castling, oldEp = p.epSquare;
    p.fiftyCount = type == PIECE_MOVE ? p.fiftyCount + 1 : 0;
    p.epSquare = 0;
    if (type == PAWN_DOUBLE_PUSH) {
        const SquareInfo& left = p.board[to - 1];
        const SquareInfo& right = p.board[to + 1];
        if ((left.type == PAWN && left.side == o) || (right.type == PAWN && right.side == o))
            p.epSquare = s == WHITE ? to + 16 : to - 16;
    }
    if (type == CAPTURE || type == PIECE_MOVE || type == CAPTURE_PROMOTE_QUEEN ||
        type == CAPTURE_PROMOTE_ROOK || type == CAPTURE_PROMOTE_BISHOP || type == CAPTURE_PROMOTE_KNIGHT)
        p.castling &= CastleMask.v[from] & CastleMask.v[to];

    key_xor(p.key, PieceKeys[s][mover.type][from]);
    key_xor(p.key, PieceKeys[s][newType][to]);
    if (capture) {
        key_xor(p.key, PieceKeys[o][victim.type][victimSq]);
        p.material[o] -= PieceValue[victim.type];
        p.phase[o] -= PhaseWeight[victim.type];
    }
    if (promotion) {
        p.material[s] += PieceValue[newType] - PieceValue[PAWN];
        p.phase[s] += PhaseWeight[newType];
    }
    common_tail(p, oldCastling, oldEp);
    return 1;
}

void unmake_move(Position& p) {
    --p.historyCount;
    --ply;
    const UndoRecord& r = p.history[p.historyCount];
    p.fiftyCount = r.fiftyCount;
    p.castling = r.castling;
    p.epSquare = r.epSquare;
    p.key = r.key;

    const Square from = r.move.from, to = r.move.to;
    const int type = r.move.type;
    const int s = p.board[to].side;
    p.sideToMove = s;
    p.opponent = s ^ 1;

    if (type == CASTLE_KINGSIDE || type == CASTLE_QUEENSIDE) {
        const CastleSquares c = castle_squares(type, s);
        const int rookSlot = p.board[c.rookTo].slot;
        const AttackMap kingBit = piece_bit(s, 0), rookBit = piece_bit(s, rookSlot);
        const AttackMap others = r.affected & ~(kingBit | rookBit);
        const Square changed[4] = {from, to, c.rookFrom, c.rookTo};
        remove_piece_attacks(p, to, s, KING, kingBit);
        remove_piece_attacks(p, c.rookTo, s, ROOK, rookBit);
        slider_rays<false>(p, others, changed);
        p.board[from] = p.board[to];
        p.board[to] = EMPTY_SQUARE;
        p.pieces[s].squares[0] = from;
        p.board[c.rookFrom] = p.board[c.rookTo];
        p.board[c.rookTo] = EMPTY_SQUARE;
        p.pieces[s].squares[rookSlot] = c.rookFrom;
        slider_rays<true>(p, others, changed);
        add_piece_attacks(p, from, s, KING, kingBit);
        add_piece_attacks(p, c.rookFrom, s, ROOK, rookBit);
        return;
    }

    SquareInfo mover = p.board[to];
    const AttackMap moverBit = piece_bit(s, mover.slot);
    const bool capture = r.capturedSlot != NO_SLOT;
    const AttackMap victimBit = capture ? piece_bit(r.capturedSide, r.capturedSlot) : 0;
    const AttackMap others = r.affected & ~(moverBit | victimBit);
    const Square victimSq = type == EN_PASSANT ? (s == WHITE ? to + 16 : to - 16) : to;

    remove_piece_attacks(p, to, s, mover.type, moverBit);
    with_changed_squares(type, from, to, victimSq,
                         [&](const auto& changed) { slider_rays<false>(p, others, changed); });

    if (is_promotion(type)) {
        p.material[s] -= PieceValue[mover.type] - PieceValue[PAWN];
        p.phase[s] -= PhaseWeight[mover.type];
        mover.type = PAWN;
    }
    p.board[from] = mover;
    p.pieces[s].squares[mover.slot] = from;
    p.board[to] = EMPTY_SQUARE;
    if (capture) {
        p.board[victimSq] = SquareInfo{r.capturedSide, r.capturedType, r.capturedSlot};
        p.pieces[r.capturedSide].squares[r.capturedSlot] = victimSq;
        p.material[r.capturedSide] += PieceValue[r.capturedType];
        p.phase[r.capturedSide] += PhaseWeight[r.capturedType];
    }

    with_changed_squares(type, from, to, victimSq,
                         [&](const auto& changed) { slider_rays<true>(p, others, changed); });
    add_piece_attacks(p, from, s, mover.type, moverBit);
    if (capture) add_piece_attacks(p, victimSq, r.capturedSide, r.capturedType, victimBit);
}
