// Cache of the static pawn-structure terms, indexed by a pawn key.
#pragma once

#include <cstdint>

constexpr uint32_t DEFAULT_PAWN_HASH_SIZE = 65535;

struct PawnHashEntry {
    uint32_t pawnKey;
    int16_t againstWhite;
    int16_t againstBlack;
    int16_t forWhite;
    int16_t forBlack;
    uint8_t passedWhite;
    uint8_t passedBlack;
};

struct PawnHashTable {
    PawnHashEntry* entries;
    uint32_t mask;
};

// Each searcher has its own (the main thread's is made at start-up).
extern constinit thread_local PawnHashTable pawnTable;

// Frees the old table, validates the size (2^k - 1, else the default with a
// message), allocates size + 1 entries and clears them.
void pawn_hash_create(uint32_t size);
void pawn_hash_clear();
// A helper searcher's own table of size + 1 entries, cleared (the single
// fallback entry when it cannot be had), and its release at the end.
void pawn_hash_create_for_searcher(uint32_t size);
void pawn_hash_release();
