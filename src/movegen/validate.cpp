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

int filter_evasions(Generator& g) {
    Move* cursor = g.plyEnd[g.ply - 1];
    Move* end = g.plyEnd[g.ply];
    int kept = 0;
    while (cursor < end) {
        if (!may_evade(g.pos, *cursor) || !make_move(g, *cursor)) {
            // Fill the hole from the end; the moved-in move is examined next.
            *cursor = *(end - 1);
            --end;
            continue;
        }
        unmake_move(g);
        ++kept;
        ++cursor;
    }
    g.plyEnd[g.ply] = end;
    return kept;
}

bool move_is_pseudo_legal(Generator& g, const Move& m) {
    if (!on_board(m.from)) return false;
    const SquareInfo& piece = g.pos.board[m.from];
    if (piece.type == EMPTY || piece.side != g.pos.sideToMove) return false;
    open_ply_list(g);
    generate_man_moves(g, piece.side, m.from, piece.type);
    for (const Move* e = ply_begin(g); e < ply_end(g); ++e)
        if (e->to == m.to && e->type == m.type) return true;
    return false;
}

void list_moves(Generator& g) {
    generate_moves(g);
    if (in_check(g)) filter_evasions(g);
    sort_moves(g);
    for (const Move* m = ply_begin(g); m < ply_end(g); ++m) {
        print_san(g, *m);
        std::printf(" %d\t", int(m->score));
    }
    std::printf("\n");
}
