#include "perft/perft.h"

#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/position.h"
#include "stats/stats.h"

int64_t perft(int depth) {
    if (depth == 0) {
        ++stats.nodes;
        return 1;
    }
    const bool check = in_check();
    if (depth == 1 && !check) {
        // The last ply only counts: no need to write the moves down.
        const int64_t count = count_legal_moves();
        stats.nodes += count;
        return count;
    }
    Move* cursor = plyEnd[ply - 1];
    generate_moves();
    int64_t sum = 0;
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
