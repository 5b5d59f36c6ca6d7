#include "search/searcher.h"

#include <cstring>

#include "eval/pawnhash.h"
#include "movegen/movegen.h"

bool set_up(Searcher& s, const char* fen, SearchMemory memory) {
    if (!read_fen(s.pos, fen)) return false;
    position_changed(s, memory);
    return true;
}

void position_changed(Searcher& s, SearchMemory memory) {
    s.drawHalfMoves = 100;
    if (memory == SearchMemory::CLEAR) clear_search_memory(s);
    reset_move_stack(s);
    generate_moves(s);
}

void clear_search_memory(Searcher& s) {
    clear_history(s);
    // As a fresh start has them: a bench or a new game must not depend on
    // the games before it.
    for (auto& side : s.counterMoves)
        for (auto& type : side)
            for (Move& m : type) m = Move{};
    std::memset(s.followHistory, 0, sizeof s.followHistory);
    tt_clear();
    s.table.slotsMade = 0;
    pawn_hash_clear();
}
