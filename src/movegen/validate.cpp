// Services around the generators: check test, evasion filtering, checking a
// stored move against the generator, perft and the move listing.
#include <cstdio>

#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/stats.h"

bool in_check() {
    const int side = position.sideToMove;
    return (position.attacks[position.pieces[side].squares[0]] & OpponentMask[side]) != 0;
}

// Only a king move, a capture, or a move onto a line through the king can
// answer a check; a quiet move a knight's jump away never can.
bool may_evade(const Move& m) {
    if (position.board[m.from].type == KING) return true;
    const Square king = position.pieces[position.sideToMove].squares[0];
    const int relation = square_relation(king - m.to);
    if (relation == 0) return false;
    if (is_capture(m.type)) return true;
    return relation == 1;
}

int filter_evasions() {
    Move* cursor = plyEnd[ply - 1];
    Move* end = plyEnd[ply];
    int kept = 0;
    while (cursor < end) {
        if (!may_evade(*cursor) || !make_move(position, *cursor)) {
            // Fill the hole from the end; the moved-in move is examined next.
            *cursor = *(end - 1);
            --end;
            continue;
        }
        unmake_move(position);
        ++kept;
        ++cursor;
    }
    plyEnd[ply] = end;
    return kept;
}

bool move_is_pseudo_legal(const Move& m) {
    if (!on_board(m.from)) return false;
    const SquareInfo& piece = position.board[m.from];
    if (piece.type == EMPTY || piece.side != position.sideToMove) return false;
    open_ply_list();
    const bool white = piece.side == WHITE;
    switch (piece.type) {
    case KING: white ? gen_white_king(m.from) : gen_black_king(m.from); break;
    case QUEEN: white ? gen_white_queen(m.from) : gen_black_queen(m.from); break;
    case ROOK: white ? gen_white_rook(m.from) : gen_black_rook(m.from); break;
    case BISHOP: white ? gen_white_bishop(m.from) : gen_black_bishop(m.from); break;
    case KNIGHT: white ? gen_white_knight(m.from) : gen_black_knight(m.from); break;
    case PAWN: white ? gen_white_pawn(m.from) : gen_black_pawn(m.from); break;
    default: return false;
    }
    for (const Move* g = plyEnd[ply - 1]; g < plyEnd[ply]; ++g)
        if (g->to == m.to && g->type == m.type) return true;
    return false;
}

namespace {

// Legality without playing the move, for a side that is not in check: king
// steps are safe (the generator skips attacked squares, and no ray through
// an unattacked king can cover its neighbours), so only a pinned man leaving
// its line can be illegal. En passant, which can uncover two lines at once,
// is played out.
bool legal_when_not_in_check(const Move& m) {
    const Position& p = position;
    const int side = p.sideToMove;
    if (m.type == EN_PASSANT) {
        if (!make_move(position, m)) return false;
        unmake_move(position);
        return true;
    }
    const Square king = p.pieces[side].squares[0];
    if (m.from == king) return true;
    const int step = RayStep.v[m.from - king + 128];
    if (step == 0) return true;
    // Is a slider of the other side standing behind the man on that line?
    const Square* squares = &p.pieces[0].squares[0];
    for (AttackMap w = p.attacks[m.from] & OpponentMask[side]; w; w &= w - 1) {
        const Square s = squares[__builtin_ctz(w)];
        if (RayStep.v[s - m.from + 128] != step) continue;
        const int type = p.board[s].type;
        if (type != QUEEN && type != ROOK && type != BISHOP) continue;
        for (Square between = king + step; between != m.from; between += step)
            if (p.board[between].type != EMPTY) return true;
        return RayStep.v[m.to - king + 128] == step;
    }
    return true;
}

}  // namespace

int64_t perft(int depth) {
    if (depth == 0) {
        ++stats.nodes;
        return 1;
    }
    const bool check = in_check();
    Move* cursor = plyEnd[ply - 1];
    generate_moves();
    int64_t sum = 0;
    if (depth == 1 && !check) {
        // The last ply only counts: no need to play each move out.
        int64_t count = 0;
        for (; cursor < plyEnd[ply]; ++cursor) count += legal_when_not_in_check(*cursor);
        stats.nodes += count;
        return count;
    }
    for (; cursor < plyEnd[ply]; ++cursor) {
        if (check && !may_evade(*cursor)) continue;
        if (!make_move(position, *cursor)) continue;
        if (depth == 1) {
            // Same count as recursing to depth 0, without the extra call.
            ++stats.nodes;
            ++sum;
        } else {
            sum += perft(depth - 1);
        }
        unmake_move(position);
    }
    return sum;
}

void list_moves() {
    generate_moves();
    if (in_check()) filter_evasions();
    sort_moves();
    for (const Move* m = plyEnd[ply - 1]; m < plyEnd[ply]; ++m) {
        print_san(*m);
        std::printf(" %d\t", int(m->score));
    }
    std::printf("\n");
}
