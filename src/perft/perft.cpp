#include "perft/perft.h"

#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/position.h"

int64_t perft(Generator& g, int depth) {
    if (depth == 0) return 1;
    const bool check = in_check(g);
    if (depth == 1 && !check) {
        // The last ply only counts: no need to write the moves down.
        return count_legal_moves(g);
    }
    Move* cursor = ply_begin(g);
    generate_moves(g);
    int64_t sum = 0;
    for (; cursor < ply_end(g); ++cursor) {
        if (check && !may_evade(g.pos, *cursor)) continue;
        if (!make_move(g, *cursor)) continue;
        // Depth 1 counts as recursing to depth 0 would, without the call.
        sum += depth == 1 ? 1 : perft(g, depth - 1);
        unmake_move(g);
    }
    return sum;
}
