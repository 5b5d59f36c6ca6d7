// What every fuzz target shares: one-time start-up of the engine's tables
// and the invariant check run after each input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "eval/pawnhash.h"
#include "eval/personality.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/tt.h"
#include "search/threads.h"

inline void fuzz_start_up() {
    static bool done = false;
    if (done) return;
    done = true;
    init_tables();
    // Small tables: clearing them at every set-up stays cheap.
    tt_resize(1023);
    pawn_hash_create(main_searcher().pawns, 1023);
}

// Piece lists, attack maps against a rebuild, key against a recomputation,
// material and phase: any difference is a fault.
inline void fuzz_check_position() {
    if (!position_is_ok(main_searcher().pos)) {
        std::fprintf(stderr, "position invariants broken\n");
        std::abort();
    }
}

inline std::string fuzz_text(const unsigned char* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}
