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
    const AttackMap u = p.attacks[kingFrom] | piece_bit(side, 0) | p.attacks[kingTo] |
                        p.attacks[c.rookFrom] | p.attacks[c.rookTo] | piece_bit(side, rookSlot);
    const int oldCastling = p.castling, oldEp = p.epSquare;

    UndoRecord& r = push_record(p, m);
    r.affected = u;
    remove_attacks_of(p, u);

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

    p.castling = (p.castling & c.keep) | c.castled;
    p.fiftyCount = 0;
    p.epSquare = 0;
    add_attacks_of(p, u);
    common_tail(p, oldCastling, oldEp);
    return 1;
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

    remove_attacks_of(p, u);

    // The board as it stands after the move.
    if (capture) {
        p.board[victimSq] = EMPTY_SQUARE;
        p.pieces[victim.side].squares[victim.slot] = NO_SQUARE;
    }
    p.board[to] = SquareInfo{s, newType, mover.slot};
    p.board[from] = EMPTY_SQUARE;
    p.pieces[s].squares[mover.slot] = to;

    const AttackMap refresh = u & ~victimBit;
    add_attacks_of(p, refresh & OpponentMask[s]);

    if (p.attacks[p.pieces[s].squares[0]] & OpponentMask[s]) {
        remove_attacks_of(p, refresh & OpponentMask[s]);
        p.board[from] = mover;
        p.pieces[s].squares[mover.slot] = from;
        p.board[to] = EMPTY_SQUARE;
        if (capture) {
            p.board[victimSq] = victim;
            p.pieces[victim.side].squares[victim.slot] = victimSq;
        }
        add_attacks_of(p, u);
        return 0;
    }
    add_attacks_of(p, refresh & OpponentMask[o]);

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

    const AttackMap victimBit =
        r.capturedSlot == NO_SLOT ? 0 : piece_bit(r.capturedSide, r.capturedSlot);
    remove_attacks_of(p, r.affected & ~victimBit);

    if (type == CASTLE_KINGSIDE || type == CASTLE_QUEENSIDE) {
        const CastleSquares c = castle_squares(type, s);
        p.board[from] = p.board[to];
        p.board[to] = EMPTY_SQUARE;
        p.pieces[s].squares[0] = from;
        const int rookSlot = p.board[c.rookTo].slot;
        p.board[c.rookFrom] = p.board[c.rookTo];
        p.board[c.rookTo] = EMPTY_SQUARE;
        p.pieces[s].squares[rookSlot] = c.rookFrom;
    } else {
        SquareInfo mover = p.board[to];
        if (is_promotion(type)) {
            p.material[s] -= PieceValue[mover.type] - PieceValue[PAWN];
            p.phase[s] -= PhaseWeight[mover.type];
            mover.type = PAWN;
        }
        p.board[from] = mover;
        p.pieces[s].squares[mover.slot] = from;
        p.board[to] = EMPTY_SQUARE;
        if (r.capturedSlot != NO_SLOT) {
            const Square victimSq = type == EN_PASSANT ? (s == WHITE ? to + 16 : to - 16) : to;
            p.board[victimSq] = SquareInfo{r.capturedSide, r.capturedType, r.capturedSlot};
            p.pieces[r.capturedSide].squares[r.capturedSlot] = victimSq;
            p.material[r.capturedSide] += PieceValue[r.capturedType];
            p.phase[r.capturedSide] += PhaseWeight[r.capturedType];
        }
    }
    add_attacks_of(p, r.affected);
}
