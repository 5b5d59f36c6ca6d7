/*
 * Owns the memory of two pawn tables, each held as a pointer and a mask one less than its entry
 * count. Construction allocates both zeroed, and a table that cannot be had falls back to a single
 * entry inside the object. Only the first table can be resized; a resize, granted or refused,
 * leaves both empty.
 */
#include "eval/pawnhash.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/output.h"

namespace {

constexpr uint32_t START_MASK = 65535;

template <typename Entry>
Entry* allocate_entries(uint32_t mask) {
    // Widened before the addition, so that with a 64-bit size_t a mask of 4294967295 does not wrap
    // to zero entries.
    return static_cast<Entry*>(std::calloc(std::size_t(mask) + 1, sizeof(Entry)));
}

// True when all bits below the top one are set: 7 & 8 is 0, but 6 & 7 is 6. Zero passes too and
// means one entry.
constexpr bool is_full_mask(uint32_t size) { return (size & (size + 1)) == 0; }

}  // namespace

PawnCaches::PawnCaches()
    : entries(allocate_entries<PawnHashEntry>(START_MASK)),
      mask(START_MASK),
      modern(allocate_entries<ModernPawnEntry>(MODERN_PAWN_ENTRIES - 1)),
      modernMask(MODERN_PAWN_ENTRIES - 1) {
    if (entries == nullptr) {
        entries = &fallback;
        // Mask 0 matches the single entry, so clear() wipes no more than that.
        mask = 0;
    }
    if (modern == nullptr) {
        modern = &modernFallback;
        modernMask = 0;
    }
}

PawnCaches::~PawnCaches() {
    // The fallback is a member, not heap memory, and must never reach free.
    if (entries != &fallback) std::free(entries);
    if (modern != &modernFallback) std::free(modern);
}

bool PawnCaches::resize(uint32_t newMask) {
    // The new table is had before the old one goes, so a failed request
    // leaves a working table behind.
    PawnHashEntry* made = allocate_entries<PawnHashEntry>(newMask);
    if (made == nullptr) {
        clear();
        refusedMask = newMask;
        return false;
    }
    refusedMask = 0;
    if (entries != &fallback) std::free(entries);
    entries = made;
    mask = newMask;
    std::memset(modern, 0, (std::size_t(modernMask) + 1) * sizeof(ModernPawnEntry));
    return true;
}

void PawnCaches::clear() {
    std::memset(entries, 0, (std::size_t(mask) + 1) * sizeof(PawnHashEntry));
    std::memset(modern, 0, (std::size_t(modernMask) + 1) * sizeof(ModernPawnEntry));
}

void pawn_hash_create(PawnCaches& caches, uint32_t size) {
    if (!is_full_mask(size)) {
        std::printf("Error in hash table size (must be of the form (2^k)-1) for some k.\n");
        std::printf("Using default pawn hash size.\n");
        size = DEFAULT_PAWN_HASH_SIZE;
    }
    const uint32_t kept = caches.mask;
    if (!caches.resize(size))
        // Under UCI only info lines may carry a notice.
        std::printf("%sNot enough memory for %llu pawn hash entries; keeping %llu.\n", uciMode ? "info string " : "",
                    static_cast<unsigned long long>(size) + 1, static_cast<unsigned long long>(kept) + 1);
}
