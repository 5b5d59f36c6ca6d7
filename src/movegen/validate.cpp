// Services around the generators: check test, evasion filtering, checking a
// stored move against the generator and the move listing.
#include <cstdio>

#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"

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
