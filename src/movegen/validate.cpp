// Services around the generators: evasion filtering, checking a stored move
// against the generator and the move listing (the check tests are inline in
// the header).
#include <cstdio>

#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"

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
    generate_man_moves(piece.side, m.from, piece.type);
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
