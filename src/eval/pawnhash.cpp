#include "eval/pawnhash.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval/modern.h"
#include "platform/output.h"

namespace {

constexpr uint32_t START_MASK = 65535;

// Stands in when even the start-up table cannot be had, so that entries
// is never null. Each searcher writes its own.
constinit thread_local PawnHashEntry fallbackEntry{};

PawnHashEntry* allocate_entries(uint32_t mask) {
    return static_cast<PawnHashEntry*>(std::calloc(std::size_t(mask) + 1, sizeof(PawnHashEntry)));
}

PawnHashTable construct_table() {
    PawnHashEntry* entries = allocate_entries(START_MASK);
    if (entries == nullptr)
        return {&fallbackEntry, 0};
    return {entries, START_MASK};
}

constexpr bool is_full_mask(uint32_t size) { return (size & (size + 1)) == 0; }

}  // namespace

constinit thread_local PawnHashTable pawnTable = {nullptr, 0};

namespace {
// The main thread's table, made before anything evaluates.
[[maybe_unused]] const bool mainTableMade = (pawnTable = construct_table(), true);
}  // namespace

void pawn_hash_create_for_searcher(uint32_t size) {
    pawnTable = {&fallbackEntry, 0};
    PawnHashEntry* entries = allocate_entries(size);
    if (entries != nullptr) pawnTable = {entries, size};
    modern_pawn_cache_clear();
}

void pawn_hash_release() {
    if (pawnTable.entries != &fallbackEntry) std::free(pawnTable.entries);
    pawnTable = {&fallbackEntry, 0};
}

void pawn_hash_create(uint32_t size) {
    if (!is_full_mask(size)) {
        std::printf("Error in hash table size (must be of the form (2^k)-1) for some k.\n");
        std::printf("Using default pawn hash size.\n");
        size = DEFAULT_PAWN_HASH_SIZE;
    }
    // The new table is had before the old one goes, so a failed request
    // leaves a working table behind.
    PawnHashEntry* entries = allocate_entries(size);
    if (entries == nullptr) {
        // Under UCI only info lines may carry a notice.
        std::printf("%sNot enough memory for %llu pawn hash entries; keeping %llu.\n", uciMode ? "info string " : "",
                    static_cast<unsigned long long>(size) + 1,
                    static_cast<unsigned long long>(pawnTable.mask) + 1);
    } else {
        if (pawnTable.entries != &fallbackEntry)
            std::free(pawnTable.entries);
        pawnTable.entries = entries;
        pawnTable.mask = size;
    }
    pawn_hash_clear();
}

void pawn_hash_clear() {
    std::memset(pawnTable.entries, 0, (std::size_t(pawnTable.mask) + 1) * sizeof(PawnHashEntry));
    modern_pawn_hash_clear();
}
