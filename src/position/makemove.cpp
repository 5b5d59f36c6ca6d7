#include "position/makemove.h"

#include <bit>
#include <cstring>
#include <utility>

#include "position/attacks.h"
#include "position/tables.h"

KeySlots keySlots{};

namespace {

struct CastleSquares {
    Square kingTo, rookFrom, rookTo;
    int keep, castled;
};

// The rook's start comes from the set-up: the corners in normal chess, any
// file in Chess960 (where the move's target is the rook's square, not the
// king's). King and rook may start on each other's targets or stay where
// they are.
inline CastleSquares castle_squares(const Position& p, int type, int side) {
    const int index = castle_index(side, type);
    const int keep = side == WHITE ? 0xFC : 0xF3;
    const int castled = (type == CASTLE_KINGSIDE ? 16 : 32) << (2 * side);
    return CastleSquares{CastleKingTo[index], p.castleRook[index], CastleRookTo[index], keep, castled};
}

// Taking a move back restores the attack words from the copy make_move
// left in the Position instead of walking every disturbed piece again. Only
// the 64 board words are copied: the others are always zero.
using AttackCopy = AttackMap[8][8];

// Copies the words and, in the same pass, takes the given pieces' bits off
// every square: a piece's bit stands exactly on the squares it attacks, so
// this removes its attacks without walking its lines. Four words at a time
// and written out: as a loop, g++ checked the copy and the board for overlap
// and took the last row word by word.
using WordBlock = AttackMap __attribute__((vector_size(16)));

template <int... BLOCK>
[[gnu::always_inline]] inline void save_blocks(Position& p, AttackCopy& c, AttackMap keep,
                                               std::integer_sequence<int, BLOCK...>) {
    const WordBlock mask = {keep, keep, keep, keep};
    const auto one = [&](int block) {
        AttackMap* words = &p.attacks[16 * (block >> 1) + 4 * (block & 1)];
        WordBlock v;
        std::memcpy(&v, words, sizeof v);
        std::memcpy(&c[block >> 1][4 * (block & 1)], &v, sizeof v);
        v &= mask;
        std::memcpy(words, &v, sizeof v);
    };
    (one(BLOCK), ...);
}

// Where the processor has 32-byte vectors a row goes in one piece; the
// functions that use them are compiled twice and one is picked at load time.
using RowBlock = AttackMap __attribute__((vector_size(32)));

template <int... ROW>
[[gnu::always_inline]] inline void save_rows(Position& p, AttackCopy& c, AttackMap keep,
                                             std::integer_sequence<int, ROW...>) {
    const RowBlock mask = {keep, keep, keep, keep, keep, keep, keep, keep};
    const auto one = [&](int row) __attribute__((always_inline)) {
        RowBlock v;
        std::memcpy(&v, &p.attacks[16 * row], sizeof v);
        std::memcpy(&c[row][0], &v, sizeof v);
        v &= mask;
        std::memcpy(&p.attacks[16 * row], &v, sizeof v);
    };
    (one(ROW), ...);
}

template <bool WIDE>
[[gnu::always_inline]] inline void save_attacks(Position& p, AttackCopy& c, AttackMap lifted) {
    if constexpr (WIDE)
        save_rows(p, c, ~lifted, std::make_integer_sequence<int, 8>());
    else
        save_blocks(p, c, ~lifted, std::make_integer_sequence<int, 16>());
}

// Written out block by block like the save: as a loop g++ counts, and row
// copies cost an address computation each.
template <int... BLOCK>
[[gnu::always_inline]] inline void restore_blocks(Position& p, const AttackCopy& c,
                                                  std::integer_sequence<int, BLOCK...>) {
    const auto one = [&](int block) {
        WordBlock v;
        std::memcpy(&v, &c[block >> 1][4 * (block & 1)], sizeof v);
        std::memcpy(&p.attacks[16 * (block >> 1) + 4 * (block & 1)], &v, sizeof v);
    };
    (one(BLOCK), ...);
}

template <int... ROW>
[[gnu::always_inline]] inline void restore_rows(Position& p, const AttackCopy& c,
                                                std::integer_sequence<int, ROW...>) {
    const auto one = [&](int row) __attribute__((always_inline)) {
        RowBlock v;
        std::memcpy(&v, &c[row][0], sizeof v);
        std::memcpy(&p.attacks[16 * row], &v, sizeof v);
    };
    (one(ROW), ...);
}

template <bool WIDE>
[[gnu::always_inline]] inline void restore_attacks(Position& p, const AttackCopy& c) {
    if constexpr (WIDE)
        restore_rows(p, c, std::make_integer_sequence<int, 8>());
    else
        restore_blocks(p, c, std::make_integer_sequence<int, 16>());
}

// The attack maps are a function of the board alone. A move changes the
// occupancy of a few squares; each change is applied on its own, with the
// maps kept exact after every step. When a square empties, every slider
// that attacks it now reaches on along its line to the next blocker; when
// it fills, the rays beyond it are cut back. The pieces that move or are
// taken have their own attacks removed first and added last, so they never
// appear among those sliders.
//
// The sliders are picked out of an attack word by the type masks, read once
// per move: the pieces whose type a move changes are off the maps then.
inline AttackMap slider_bits(const Position& p) {
    return p.men[WHITE][QUEEN] | p.men[WHITE][ROOK] | p.men[WHITE][BISHOP] | p.men[BLACK][QUEEN] |
           p.men[BLACK][ROOK] | p.men[BLACK][BISHOP];
}

template <bool EXTEND>
inline void through(Position& p, Square x, AttackMap sliders) {
    const Square* squares = &p.pieces[0].squares[0];
    for (AttackMap w = p.attacks[x] & sliders; w; w &= w - 1) {
        const int b = __builtin_ctz(w);
        walk_ray<EXTEND>(p, x, RayStep.v[x - squares[b] + 128], AttackMap(1) << b);
    }
}

inline void vacate(Position& p, Square x, AttackMap sliders) {
    p.board[x] = EMPTY_SQUARE;
    p.occupied[x] = 0;
    through<true>(p, x, sliders);
}

inline void occupy(Position& p, Square x, const SquareInfo& piece, AttackMap sliders) {
    p.board[x] = piece;
    p.occupied[x] = 1;
    through<false>(p, x, sliders);
}

inline HashKey complemented(HashKey k) { return std::bit_cast<HashKey>(~std::bit_cast<uint64_t>(k)); }

inline void side_tail(Position& p) {
    p.sideToMove ^= 1;
    p.opponent ^= 1;
}

// The same when the mover's side is at hand: stores without reading back.
inline void side_tail(Position& p, int mover) {
    p.sideToMove = mover ^ 1;
    p.opponent = mover;
}

inline UndoRecord& push_record(Position& p, const Move& m, int s) {
    UndoRecord& r = p.history[p.historyCount++];
    r.move = m;
    r.capturedSide = NO_SIDE;
    r.capturedType = EMPTY;
    r.capturedSlot = NO_SLOT;
    r.fiftyCount = p.fiftyCount;
    r.key = p.key;
    r.castling = p.castling;
    r.epSquare = p.epSquare;
    r.materialBalance = p.material[s] - p.material[s ^ 1];
    return r;
}

template <bool WIDE>
[[gnu::always_inline]] inline void unmake_castle(Position& p, const UndoRecord& r, int s, const AttackCopy& copy) {
    const CastleSquares c = castle_squares(p, r.move.type, s);
    const Square kingFrom = r.move.from, kingTo = c.kingTo;
    const SquareInfo king = p.board[kingTo], rook = p.board[c.rookTo];
    p.board[kingTo] = EMPTY_SQUARE;
    p.board[c.rookTo] = EMPTY_SQUARE;
    p.board[kingFrom] = king;
    p.board[c.rookFrom] = rook;
    p.occupied[kingTo] = p.occupied[c.rookTo] = 0;
    p.occupied[kingFrom] = p.occupied[c.rookFrom] = 1;
    p.pieces[s].squares[0] = kingFrom;
    p.pieces[s].squares[rook.slot] = c.rookFrom;
    restore_attacks<WIDE>(p, copy);
}

template <bool WIDE>
[[gnu::always_inline]] inline int castle_body(Position& p, const Move& m) {
    const int side = p.sideToMove;
    const CastleSquares c = castle_squares(p, m.type, side);
    const Square kingFrom = m.from, kingTo = c.kingTo;
    const SquareInfo king = p.board[kingFrom], rook = p.board[c.rookFrom];
    const int rookSlot = rook.slot;
    const AttackMap kingBit = man_bit(side, 0), rookBit = man_bit(side, rookSlot);
    const int oldCastling = p.castling, oldEp = p.epSquare;
    const int newCastling = (oldCastling & c.keep) | c.castled;

    HashKey key = p.key;
    key_xor(key, PieceKeys[side][KING][kingFrom]);
    key_xor(key, PieceKeys[side][KING][kingTo]);
    key_xor(key, PieceKeys[side][ROOK][c.rookFrom]);
    key_xor(key, PieceKeys[side][ROOK][c.rookTo]);
    key_xor(key, CastleKeys[oldCastling & 15]);
    key_xor(key, CastleKeys[newCastling & 15]);
    key_xor(key, EnPassantKeys[oldEp]);
    key_xor(key, EnPassantKeys[0]);
    key = complemented(key);
    prefetch_slot(key);

    AttackCopy& copy = p.attackCopies[p.historyCount];
    save_attacks<WIDE>(p, copy, kingBit | rookBit);
    push_record(p, m, side);
    const AttackMap sliders = slider_bits(p);
    vacate(p, kingFrom, sliders);
    vacate(p, c.rookFrom, sliders);
    occupy(p, kingTo, king, sliders);
    occupy(p, c.rookTo, rook, sliders);
    p.pieces[side].squares[0] = kingTo;
    p.pieces[side].squares[rookSlot] = c.rookTo;
    walk_piece_attacks<true>(p, kingTo, side, KING, kingBit);
    walk_piece_attacks<true>(p, c.rookTo, side, ROOK, rookBit);

    p.castling = newCastling;
    p.fiftyCount = 0;
    p.epSquare = 0;
    p.key = key;
    side_tail(p, side);
    return 1;
}

// Lifts the mover (and the victim) off the board and sets the mover down on
// its target, with the maps exact afterwards. Their attacks are already off
// the maps (save_attacks took their bits). `victim` is EMPTY_SQUARE for a
// move that takes nothing.
[[gnu::always_inline]] inline void play_on_board(Position& p, int type, Square from, Square to, Square victimSq,
                          const SquareInfo& placed, AttackMap moverBit, AttackMap victimBit) {
    const AttackMap sliders = slider_bits(p);
    vacate(p, from, sliders);
    if (type == EN_PASSANT) {
        vacate(p, victimSq, sliders);
        occupy(p, to, placed, sliders);
    } else if (victimBit) {
        p.board[to] = placed;  // still occupied: no line changes
    } else {
        occupy(p, to, placed, sliders);
    }
    walk_piece_attacks<true>(p, to, placed.side, placed.type, moverBit);
}

// The pawn key holds the pawns of slots 1 to 8 only.
inline void toggle_pawn_key(Position& p, int side, int slot, Square sq) {
    if (unsigned(slot - 1) < 8u) p.pawnKey ^= PieceKeys[side][PAWN][sq].low;
}

inline void take_man(Position& p, int side, int type, AttackMap bit) {
    p.men[side][type] &= ~bit;
    --p.menCount[side][type];
}

inline void put_man(Position& p, int side, int type, AttackMap bit) {
    p.men[side][type] |= bit;
    ++p.menCount[side][type];
}

// Square records are written field by field: a record just assembled in
// registers and copied as a whole would be stored and read back at once.
inline void set_square(Position& p, Square sq, int side, int type, int slot) {
    SquareInfo& s = p.board[sq];
    s.side = side;
    s.type = type;
    s.slot = slot;
}

// The board part of taking a move back; the maps come from the copy.
inline void take_back_board_only(Position& p, int type, Square from, Square to, Square victimSq,
                                 const SquareInfo& mover, const SquareInfo& victim, AttackMap victimBit) {
    if (type == EN_PASSANT) {
        set_square(p, to, NO_SIDE, EMPTY, NO_SLOT);
        set_square(p, victimSq, victim.side, victim.type, victim.slot);
        p.occupied[to] = 0;
        p.occupied[victimSq] = 1;
    } else {
        const bool taken = victimBit != 0;
        set_square(p, to, taken ? victim.side : NO_SIDE, taken ? victim.type : EMPTY,
                   taken ? victim.slot : NO_SLOT);
        p.occupied[to] = taken;
    }
    set_square(p, from, mover.side, mover.type, mover.slot);
    p.occupied[from] = 1;
}

// In check, a move of a man other than the king that neither takes a lone
// checker nor steps between it and the king leaves the king attacked: a
// leaper's attack stays, and so does a slider's line.
inline bool leaves_check(const Position& p, int side, Square to) {
    const Square king = p.pieces[side].squares[0];
    const AttackMap checkers = p.attacks[king] & OpponentMask[side];
    if (checkers == 0) return false;
    if (checkers & (checkers - 1)) return true;
    const int b = __builtin_ctz(checkers);
    const Square checker = p.pieces[b >> 4].squares[b & 15];
    if (to == checker) return false;
    const int step = RayStep.v[king - checker + 128];
    return step == 0 || RayStep.v[to - checker + 128] != step || RayStep.v[king - to + 128] != step;
}

int make_castle_narrow(Position& p, const Move& m) { return castle_body<false>(p, m); }
__attribute__((target("avx2"))) int make_castle_wide(Position& p, const Move& m) { return castle_body<true>(p, m); }

template <bool WIDE>
[[gnu::always_inline]] inline int make_body(Position& p, const Move& m) {
    const int type = m.type;
    if (type >= NO_MOVE) {
        side_tail(p);
        p.key = complemented(p.key);
        return 1;
    }
    if (type == CASTLE_KINGSIDE || type == CASTLE_QUEENSIDE) return WIDE ? make_castle_wide(p, m) : make_castle_narrow(p, m);

    const Square from = m.from, to = m.to;
    const SquareInfo mover = p.board[from];
    const int s = mover.side, o = s ^ 1;
    // Such a move would be refused after the whole make; en passant, whose
    // victim is not on the target, is left to that test.
    if (mover.type != KING && type != EN_PASSANT && leaves_check(p, s, to)) return 0;
    const AttackMap moverBit = man_bit(s, mover.slot);
    const bool capture = is_capture(type);
    const Square victimSq = type == EN_PASSANT ? (s == WHITE ? to + 16 : to - 16) : to;
    const SquareInfo victim = capture ? p.board[victimSq] : EMPTY_SQUARE;
    const AttackMap victimBit = capture ? piece_bit(victim.side, victim.slot) : 0;
    const bool promotion = is_promotion(type);
    const int newType = promotion ? promoted_type(type) : mover.type;
    const SquareInfo placed{s, newType, mover.slot};

    // The new key first, so that its table slot is on its way while the
    // maps are brought up to date.
    const int oldCastling = p.castling, oldEp = p.epSquare;
    int newCastling = oldCastling;
    if (type == CAPTURE || type == PIECE_MOVE || type == CAPTURE_PROMOTE_QUEEN ||
        type == CAPTURE_PROMOTE_ROOK || type == CAPTURE_PROMOTE_BISHOP || type == CAPTURE_PROMOTE_KNIGHT)
        newCastling &= p.castleKeep[from] & p.castleKeep[to];
    int newEp = 0;
    if (type == PAWN_DOUBLE_PUSH) {
        const SquareInfo& left = p.board[to - 1];
        const SquareInfo& right = p.board[to + 1];
        if ((left.type == PAWN && left.side == o) || (right.type == PAWN && right.side == o))
            newEp = s == WHITE ? to + 16 : to - 16;
    }
    HashKey key = p.key;
    key_xor(key, PieceKeys[s][mover.type][from]);
    key_xor(key, PieceKeys[s][newType][to]);
    if (capture) key_xor(key, PieceKeys[o][victim.type][victimSq]);
    // Rights and en-passant square mostly stay as they were, and then
    // their keys would cancel.
    if (newCastling != oldCastling) {
        key_xor(key, CastleKeys[oldCastling & 15]);
        key_xor(key, CastleKeys[newCastling & 15]);
    }
    if (oldEp != newEp) {
        key_xor(key, EnPassantKeys[oldEp]);
        key_xor(key, EnPassantKeys[newEp]);
    }
    key = complemented(key);
    prefetch_slot(key);

    AttackCopy& copy = p.attackCopies[p.historyCount];
    save_attacks<WIDE>(p, copy, moverBit | victimBit);
    play_on_board(p, type, from, to, victimSq, placed, moverBit, victimBit);
    if (capture) p.pieces[o].squares[victim.slot] = NO_SQUARE;
    p.pieces[s].squares[mover.slot] = to;

    if (p.attacks[p.pieces[s].squares[0]] & OpponentMask[s]) {
        // Refused: the exact way back.
        take_back_board_only(p, type, from, to, victimSq, mover, victim, victimBit);
        restore_attacks<WIDE>(p, copy);
        p.pieces[s].squares[mover.slot] = from;
        if (capture) p.pieces[o].squares[victim.slot] = victimSq;
        return 0;
    }

    UndoRecord& r = push_record(p, m, s);
    if (capture) {
        r.capturedSide = victim.side;
        r.capturedType = victim.type;
        r.capturedSlot = victim.slot;
        p.material[o] -= PieceValue[victim.type];
        p.phase[o] -= PhaseWeight[victim.type];
        take_man(p, o, victim.type, victimBit);
        if (victim.type == PAWN) toggle_pawn_key(p, o, victim.slot, victimSq);
    }
    if (mover.type == PAWN) {
        toggle_pawn_key(p, s, mover.slot, from);
        if (!promotion) toggle_pawn_key(p, s, mover.slot, to);
    }
    if (promotion) {
        p.material[s] += PieceValue[newType] - PieceValue[PAWN];
        p.phase[s] += PhaseWeight[newType];
        take_man(p, s, PAWN, moverBit);
        put_man(p, s, newType, moverBit);
    }
    p.fiftyCount = type == PIECE_MOVE ? p.fiftyCount + 1 : 0;
    p.epSquare = newEp;
    p.castling = newCastling;
    p.key = key;
    side_tail(p, s);
    return 1;
}

template <bool WIDE>
[[gnu::always_inline]] inline void unmake_body(Position& p) {
    --p.historyCount;
    const UndoRecord& r = p.history[p.historyCount];
    const AttackCopy& copy = p.attackCopies[p.historyCount];
    p.fiftyCount = r.fiftyCount;
    p.castling = r.castling;
    p.epSquare = r.epSquare;
    p.key = r.key;

    const Square from = r.move.from, to = r.move.to;
    const int type = r.move.type;
    // A Chess960 castling move's target is the rook's start, which may be
    // empty now; the mover is the side not to move.
    const int s = type == CASTLE_KINGSIDE || type == CASTLE_QUEENSIDE ? p.opponent : p.board[to].side;
    p.sideToMove = s;
    p.opponent = s ^ 1;

    if (type == CASTLE_KINGSIDE || type == CASTLE_QUEENSIDE) {
        unmake_castle<WIDE>(p, r, s, copy);
        return;
    }

    SquareInfo mover = p.board[to];
    const AttackMap moverBit = man_bit(s, mover.slot);
    const bool capture = r.capturedSlot != NO_SLOT;
    const SquareInfo victim = capture ? SquareInfo{r.capturedSide, r.capturedType, r.capturedSlot} : EMPTY_SQUARE;
    const AttackMap victimBit = capture ? man_bit(r.capturedSide, r.capturedSlot) : 0;
    const Square victimSq = type == EN_PASSANT ? (s == WHITE ? to + 16 : to - 16) : to;

    if (is_promotion(type)) {
        p.material[s] -= PieceValue[mover.type] - PieceValue[PAWN];
        p.phase[s] -= PhaseWeight[mover.type];
        take_man(p, s, mover.type, moverBit);
        put_man(p, s, PAWN, moverBit);
        mover.type = PAWN;
    } else if (mover.type == PAWN) {
        toggle_pawn_key(p, s, mover.slot, to);
    }
    if (mover.type == PAWN) toggle_pawn_key(p, s, mover.slot, from);
    take_back_board_only(p, type, from, to, victimSq, mover, victim, victimBit);
    restore_attacks<WIDE>(p, copy);
    p.pieces[s].squares[mover.slot] = from;
    if (capture) {
        p.pieces[r.capturedSide].squares[r.capturedSlot] = victimSq;
        p.material[r.capturedSide] += PieceValue[r.capturedType];
        p.phase[r.capturedSide] += PhaseWeight[r.capturedType];
        put_man(p, r.capturedSide, r.capturedType, victimBit);
        if (r.capturedType == PAWN) toggle_pawn_key(p, r.capturedSide, r.capturedSlot, victimSq);
    }
}

int make_move_narrow(Position& p, const Move& m) { return make_body<false>(p, m); }
__attribute__((target("avx2"))) int make_move_wide(Position& p, const Move& m) { return make_body<true>(p, m); }
void unmake_move_narrow(Position& p) { unmake_body<false>(p); }
__attribute__((target("avx2"))) void unmake_move_wide(Position& p) { unmake_body<true>(p); }

}  // namespace

// Resolved once, when the program is loaded; a call then costs no test.
// That is before the sanitizers' run time is set up, so they must keep out.
#define IXO_RESOLVER __attribute__((no_sanitize("address", "undefined", "thread")))
extern "C" {
IXO_RESOLVER static bool wide_vectors() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
IXO_RESOLVER decltype(&make_move_narrow) ixo_resolve_make_move() {
    return wide_vectors() ? make_move_wide : make_move_narrow;
}
IXO_RESOLVER decltype(&unmake_move_narrow) ixo_resolve_unmake_move() {
    return wide_vectors() ? unmake_move_wide : unmake_move_narrow;
}
}
#undef IXO_RESOLVER

int make_move(Position& p, const Move& m) __attribute__((ifunc("ixo_resolve_make_move")));
void unmake_move(Position& p) __attribute__((ifunc("ixo_resolve_unmake_move")));
