// Counting the legal moves of a side that is not in check without writing
// them down: the last ply of perft only needs how many there are. The rules
// are the generators' own, so the count always equals the number of
// generated moves that make_move accepts.
#include <initializer_list>

#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/position.h"
#include "position/tables.h"

namespace {

template <int S>
inline bool attacked(const Position& p, Square sq) {
    return (p.attacks[sq] & OpponentMask[S]) != 0;
}

// For each own slot, the line its man is pinned along (the step from the
// king toward it), or 0. Found from the enemy sliders' side: few of them
// share a line with the king, and only those need a walk.
template <int S>
void find_pins(const Position& p, Square king, int pins[16]) {
    for (int slot = 0; slot < 16; ++slot) pins[slot] = 0;
    const Square* enemies = p.pieces[S ^ 1].squares;
    for (int slot = 1; slot < 16; ++slot) {
        const Square s = enemies[slot];
        if (!on_board(s)) continue;
        const int step = RayStep.v[s - king + 128];
        if (step == 0) continue;
        if (!slides_along(p.board[s].type, step)) continue;
        Square between = king + step;
        while (between != s && p.board[between].type == EMPTY) between += step;
        if (between == s || p.board[between].side != S) continue;
        const Square pinned = between;
        for (between += step; between != s && p.board[between].type == EMPTY;) between += step;
        if (between == s) pins[p.board[pinned].slot] = step;
    }
}

template <int S>
int count_slides(const Position& p, Square sq, int first, int last) {
    int n = 0;
    for (int d = first; d < last; ++d) {
        const int step = DirectionOffsets[d];
        Square to = sq + step;
        for (; on_board(to) && p.board[to].type == EMPTY; to += step) ++n;
        n += on_board(to) && p.board[to].side != S;
    }
    return n;
}

template <int S>
int count_knight(const Position& p, Square sq) {
    int n = 0;
    for (int d = 8; d < 16; ++d) {
        const Square to = sq + DirectionOffsets[d];
        n += on_board(to) && p.board[to].side != S;
    }
    return n;
}

// Everything but en passant, which is played out by the caller.
template <int S>
int count_pawn(const Position& p, Square sq) {
    constexpr int forward = S == WHITE ? -16 : 16;
    const bool promoting = S == WHITE ? sq < 24 : sq > 95;
    const bool startRow = S == WHITE ? sq >= 96 : sq < 24;
    const int each = promoting ? 4 : 1;
    int n = 0;
    const Square ahead = sq + forward;
    if (on_board(ahead) && p.board[ahead].type == EMPTY) {
        n += each;
        if (startRow && !promoting && p.board[ahead + forward].type == EMPTY) ++n;
    }
    for (const int step : {forward - 1, forward + 1}) {
        const Square to = sq + step;
        if (on_board(to) && p.board[to].side == (S ^ 1)) n += each;
    }
    return n;
}

// A pinned man's moves are those its generator makes that stay on the line.
template <int S>
int count_pinned(Generator& g, Square sq, int type, Square king, int step) {
    if (type == KNIGHT) return 0;
    Move* const begin = g.plyEnd[g.ply];
    generate_man_moves(g, S, sq, type == QUEEN || type == ROOK || type == BISHOP ? type : PAWN);
    int n = 0;
    for (const Move* m = begin; m < g.plyEnd[g.ply]; ++m)
        if (m->type != EN_PASSANT) n += RayStep.v[m->to - king + 128] == step;
    g.plyEnd[g.ply] = begin;
    return n;
}

template <int S>
int count_king(const Position& p, Square sq) {
    int n = 0;
    for (int d = 0; d < 8; ++d) {
        const Square to = sq + DirectionOffsets[d];
        n += on_board(to) && p.board[to].side != S && !attacked<S>(p, to);
    }
    return n + castles_available(p);
}

template <int S>
int count_en_passant(Position& p) {
    const Square ep = p.epSquare;
    if (ep == 0) return 0;
    constexpr int back = S == WHITE ? 16 : -16;
    int n = 0;
    for (const int side : {-1, 1}) {
        const Square from = ep + back + side;
        if (!on_board(from) || p.board[from].side != S || p.board[from].type != PAWN) continue;
        const Move m = {uint8_t(from), uint8_t(ep), EN_PASSANT, 0, 0};
        if (make_move(p, m)) {
            unmake_move(p);
            ++n;
        }
    }
    return n;
}

template <int S>
int count_side(Generator& g) {
    Position& p = g.pos;
    const Square* squares = p.pieces[S].squares;
    const Square king = squares[0];
    int pins[16];
    find_pins<S>(p, king, pins);
    int n = count_king<S>(p, king);
    for (int slot = 1; slot < 16; ++slot) {
        const Square sq = squares[slot];
        if (!on_board(sq)) continue;
        const int type = p.board[sq].type;
        const int pin = pins[slot];
        if (pin != 0) {
            n += count_pinned<S>(g, sq, type, king, pin);
            continue;
        }
        switch (type) {
        case QUEEN: n += count_slides<S>(p, sq, 0, 8); break;
        case ROOK: n += count_slides<S>(p, sq, 4, 8); break;
        case BISHOP: n += count_slides<S>(p, sq, 0, 4); break;
        case KNIGHT: n += count_knight<S>(p, sq); break;
        case PAWN: n += count_pawn<S>(p, sq); break;
        default: break;
        }
    }
    return n + count_en_passant<S>(p);
}

}  // namespace

int count_legal_moves(Generator& g) {
    open_ply_list(g);
    return g.pos.sideToMove == WHITE ? count_side<WHITE>(g) : count_side<BLACK>(g);
}
