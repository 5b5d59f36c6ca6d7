#include "perft/perft.h"

#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/position.h"
#include "stats/stats.h"

int64_t perft(Generator& g, int depth) {
    if (depth == 0) {
        ++stats.nodes;
        return 1;
    }
    const bool check = in_check(g);
    if (depth == 1 && !check) {
        // The last ply only counts: no need to write the moves down.
        const int64_t count = count_legal_moves(g);
        stats.nodes += count;
        return count;
    }
    Move* cursor = ply_begin(g);
    generate_moves(g);
    int64_t sum = 0;
    for (; cursor < ply_end(g); ++cursor) {
        if (check && !may_evade(g.pos, *cursor)) continue;
        if (!make_move(g, *cursor)) continue;
        if (depth == 1) {
            // Same count as recursing to depth 0, without the extra call.
            ++stats.nodes;
            ++sum;
        } else {
            sum += perft(g, depth - 1);
        }
        unmake_move(g);
    }
    return sum;
}
