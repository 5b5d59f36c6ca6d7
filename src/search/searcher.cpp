#include "search/searcher.h"

#include <cstring>

void forget_learnt(Searcher& s) {
    clear_history(s);
    // The per-ply slots too: a search after a new game or a set-up must be
    // the one a fresh process makes.
    clear_ordering_moves(s);
    for (int& e : s.nodeEval) e = NO_EVAL;
    // As a fresh start has them: a bench or a new game must not depend on
    // the games before it.
    for (auto& side : s.counterMoves)
        for (auto& type : side)
            for (Move& m : type) m = Move{};
    std::memset(s.followHistory, 0, sizeof s.followHistory);
    s.pawns.clear();
}
