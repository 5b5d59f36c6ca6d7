// The caches of pawn-structure terms, indexed by a pawn key: the classic
// evaluation's (side-relative, sized by the personality) and the modern
// evaluation's (fixed size). Each searcher owns one pair and passes it to
// the evaluation, so no thread reads another's entries.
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

// Pawns by file: a bit per row for each side's pawns on it.
struct PawnFiles {
    uint8_t rows[2][10];  // index file + 1; 0 and 9 stay empty
    uint8_t light[2];     // pawns on light squares
};

struct ModernPawnEntry {
    int64_t score;     // packed as the modern weights are
    uint64_t passers;  // bit row * 8 + file, either colour
    uint32_t key;
    PawnFiles files;
};
constexpr uint32_t MODERN_PAWN_ENTRIES = 16384;

// Entries are never null: when memory cannot be had, a table is a single
// entry of the object's own.
struct PawnCaches {
    PawnHashEntry* entries;
    uint32_t mask;
    ModernPawnEntry* modern;
    uint32_t modernMask;
    // The last size the system refused (0: none), so that a helper does
    // not ask again at every search.
    uint32_t refusedMask = 0;

    PawnCaches();
    ~PawnCaches();
    PawnCaches(const PawnCaches&) = delete;
    PawnCaches& operator=(const PawnCaches&) = delete;

    // The classic table at mask + 1 entries, cleared; false, with the old
    // table kept and cleared, when the memory cannot be had.
    bool resize(uint32_t newMask);
    void clear();

    PawnHashEntry& classic_entry(uint32_t key) { return entries[key & mask]; }
    ModernPawnEntry& modern_entry(uint32_t key) { return modern[key & modernMask]; }

private:
    PawnHashEntry fallback{};
    ModernPawnEntry modernFallback{};
};

// The Pawn Hash Size setting: validates the size (2^k - 1, else the
// default with a message) and resizes the caches, saying so when the
// memory cannot be had.
void pawn_hash_create(PawnCaches& caches, uint32_t size);
