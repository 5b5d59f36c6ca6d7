/*
 * Keeps each thread's move lists back to back in one array and scores every move as it is
 * appended. A list lies between plyEnd[ply - 1] and plyEnd[ply], so its end must be set to its
 * start before the first push_move. Scoring reads the global position, so the moving piece must
 * still stand on its from square.
 */
#include "movegen/movestack.h"

#include "position/position.h"
#include "position/tables.h"

constinit thread_local Move MoveStack[MOVE_STACK_SIZE]{};
constinit thread_local Move* plyEnd[128]{};
constinit thread_local int ply = 1;

constinit thread_local Move hashMove[MAX_PLY]{};
constinit thread_local Move killer1[MAX_PLY]{};
constinit thread_local Move killer2[MAX_PLY]{};
constinit thread_local Move counterReply[MAX_PLY]{};
constinit thread_local int HistoryShift[2]{};

namespace {

// Every record starts as the no-move filler, so a stale slot never matches
// a generated move.
[[maybe_unused]] const bool mainStackMade = (prepare_move_stack(), true);

}  // namespace

void prepare_move_stack() {
    for (Move& m : MoveStack) m = NO_MOVE_FILLER;
    clear_ordering_moves();
    plyEnd[0] = MoveStack;
}

void push_move(int from, int to, int type, int bonus) {
    Move* m = plyEnd[ply];
    m->from = uint8_t(from);
    m->to = uint8_t(to);
    m->type = uint8_t(type);
    m->spare = 0;
    // The first match wins: a move that is both hash move and killer gets 1000000, not 149.
    if (same_move(*m, hashMove[ply])) {
        m->score = 1000000;
    } else if (same_move(*m, killer1[ply])) {
        m->score = 149;
    } else if (same_move(*m, killer2[ply])) {
        m->score = 148;
    } else if (same_move(*m, counterReply[ply])) {
        m->score = COUNTER_MOVE_SCORE;
    } else {
        const int side = position.sideToMove;
        const int piece = position.board[from].type;
        m->score = int(HistoryTable[side][from][to] >> HistoryShift[side]) + bonus +
                   pieceSquare[piece][side][to] - pieceSquare[piece][side][from];
    }
    plyEnd[ply] = m + 1;
}

void sort_moves() {
    Move* begin = plyEnd[ply - 1];
    Move* end = plyEnd[ply];
    for (Move* i = begin + 1; i < end; ++i) {
        const Move m = *i;
        Move* j = i;
        // Only strictly lower scores are shifted, so equal moves keep their order: 5, 9a, 9b
        // becomes 9a, 9b, 5.
        while (j > begin && (j - 1)->score < m.score) {
            *j = *(j - 1);
            --j;
        }
        *j = m;
    }
}

void reset_move_stack() {
    ply = 1;
    plyEnd[0] = MoveStack;
    // Equal ends make the list of ply 1 empty.
    plyEnd[1] = plyEnd[0];
}

void clear_ordering_moves() {
    for (int p = 0; p < MAX_PLY; ++p) {
        hashMove[p] = NO_MOVE_FILLER;
        killer1[p] = NO_MOVE_FILLER;
        killer2[p] = NO_MOVE_FILLER;
        counterReply[p] = NO_MOVE_FILLER;
    }
}
