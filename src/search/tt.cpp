#include "search/tt.h"

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace {

constexpr uint32_t START_MASK = 1048575;
// A mate score's depth becomes 64 minus its distance to mate, above any
// real search depth.
constexpr int MATE_DEPTH_BASE = 9936;
constexpr int AGE_STEP = 4;
constexpr int AGE_LIMIT = 60;
constexpr int AGE_BITS = 0x3C;

// Stands in when even the start-up table cannot be had, so that entries
// is never null.
HashEntry fallbackEntry;

// Every probe lands on a random slot, so a big table costs a page-table
// walk per probe with small pages; it is asked for in huge pages where the
// system has them, which needs it aligned to one. The block comes from
// calloc, zeroed (a slot's type byte survives clearing and should never be
// read uninitialised), and its own address is kept just below the table
// for the release.
constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
constexpr std::size_t LINE = 64;

HashEntry* allocate_entries(uint32_t mask) {
    const std::size_t bytes = (std::size_t(mask) + 1) * sizeof(HashEntry);
    const std::size_t align = bytes >= HUGE_PAGE ? HUGE_PAGE : LINE;
    char* raw = static_cast<char*>(std::calloc(1, bytes + align + sizeof(void*)));
    if (raw == nullptr)
        return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw + sizeof(void*));
    char* table = raw + ((start + align - 1) & ~(align - 1)) - reinterpret_cast<std::uintptr_t>(raw);
    std::memcpy(table - sizeof(void*), &raw, sizeof raw);
#ifdef MADV_HUGEPAGE
    if (align == HUGE_PAGE)
        madvise(table, bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<HashEntry*>(table);
}

void release_entries(HashEntry* entries) {
    if (entries == &fallbackEntry)
        return;
    void* raw;
    std::memcpy(&raw, reinterpret_cast<char*>(entries) - sizeof(void*), sizeof raw);
    std::free(raw);
}

TranspositionTable construct_table() {
    HashEntry* entries = allocate_entries(START_MASK);
    if (entries == nullptr)
        return {&fallbackEntry, 0, AGE_STEP, 0, false};
    return {entries, START_MASK, AGE_STEP, 0, false};
}

// The bucket's entry for the key, or the one a new key displaces: an
// older generation's first, then the shallowest.
HashEntry& bucket_slot(HashKey key) {
    HashEntry* bucket = tt_bucket(key);
    HashEntry* victim = bucket;
    int victimWorth = INT_MAX;
    for (int i = 0; i < TT_BUCKET; ++i) {
        HashEntry& e = bucket[i];
        if (tt_holds(e, key)) return e;
        const int worth = e.depth + (tt_age(e) == transTable.age ? 256 : 0);
        if (worth < victimWorth) {
            victimWorth = worth;
            victim = &e;
        }
    }
    return *victim;
}

constexpr bool is_full_mask(uint32_t size) { return (size & (size + 1)) == 0; }

}  // namespace

TranspositionTable transTable = construct_table();

void tt_resize(uint32_t size) {
    if (!is_full_mask(size)) {
        std::printf("Error in hash table size (must be of the form (2^k)-1) for some k.\n");
        std::printf("Using default main hash size.\n");
        size = DEFAULT_MAIN_HASH_SIZE;
    }
    // The new table is had before the old one goes, so a failed request
    // leaves a working table behind.
    HashEntry* entries = allocate_entries(size);
    if (entries == nullptr) {
        std::printf("Not enough memory for %llu main hash entries; keeping %llu.\n",
                    static_cast<unsigned long long>(size) + 1,
                    static_cast<unsigned long long>(transTable.mask) + 1);
    } else {
        release_entries(transTable.entries);
        transTable.entries = entries;
        transTable.mask = size;
    }
    tt_clear();
}

void tt_clear() {
    // Each entry but its type and spare bytes (the last two) is written
    // without being read: the keys, score to flags, then the empty move's
    // two squares, whose bytes are alike in either byte order. Two words
    // cover them, the second overlapping the first's last two bytes.
    static_assert(offsetof(HashEntry, score) == 8 && offsetof(HashEntry, from) == 12 &&
                  offsetof(HashEntry, to) == 13 && offsetof(HashEntry, type) == 14);
    constexpr unsigned char NO_KEY[8] = {};
    constexpr unsigned char NO_RESULT[8] = {0, 0, 0, 0, 0, 0, NO_SQUARE, NO_SQUARE};
    char* bytes = reinterpret_cast<char*>(transTable.entries);
    const std::size_t count = std::size_t(transTable.mask) + 1;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < count; ++i) {
        char* e = bytes + i * sizeof(HashEntry);
        std::memcpy(e, NO_KEY, sizeof NO_KEY);
        std::memcpy(e + 6, NO_RESULT, sizeof NO_RESULT);
    }
    transTable.age = AGE_STEP;
    transTable.used = 0;
}

void tt_new_search(bool buckets) {
    // The one-entry fallback has no room for a bucket.
    transTable.buckets = buckets && transTable.mask >= TT_BUCKET - 1;
    transTable.age += AGE_STEP;
    if (transTable.age > AGE_LIMIT)
        transTable.age = 0;
    transTable.used = 0;
}

int tt_score(const HashEntry& e, int ply) {
    const int s = e.score;
    if (s > TT_MATE_BOUND)
        return s - ply;
    if (s < -TT_MATE_BOUND)
        return s + ply;
    return s;
}

void tt_store_rare(HashKey key, int ply, int depth, int score, int bound, bool threat, const Move& m) {
    // Mates are kept as distances from this node, so the entry stays true
    // wherever in the tree the position comes up again.
    if (score > TT_MATE_BOUND) {
        score += ply;
        depth = score - MATE_DEPTH_BASE;
    } else if (score < -TT_MATE_BOUND) {
        score -= ply;
        depth = -score - MATE_DEPTH_BASE;
    }
    if (!transTable.buckets) {
        tt_store_flat(key, depth, score, bound, threat, m);
        return;
    }

    HashEntry& e = bucket_slot(key);
    const bool stale = tt_age(e) != transTable.age;
    const bool sameKey = tt_holds(e, key);
    // Another key's entry is always displaced: it was chosen as the least
    // worth keeping. The same key keeps a deeper result, unless the new one
    // is exact.
    if (sameKey && depth < e.depth && !stale && bound != BOUND_EXACT)
        return;
    if (stale)
        tt_count_used();
    tt_fill(e, key, depth, score, bound, threat);
    // Without a move of its own, a bucketed store keeps the key's old one.
    if (sameKey && !on_board(m.to) && on_board(e.to))
        return;
    e.from = m.from;
    e.to = m.to;
    e.type = m.type;
}

void tt_touch(HashEntry& e) {
    if (tt_age(e) == transTable.age)
        return;
    tt_count_used();
    e.flags = static_cast<uint8_t>((e.flags & ~AGE_BITS) | transTable.age);
}

unsigned tt_usage() {
    if (transTable.mask == 0)
        return 0;
    return static_cast<unsigned>(static_cast<uint64_t>(transTable.used) * 100 / transTable.mask);
}

bool tt_resize_megabytes(long mb) {
    if (mb < 1 || mb > MAX_HASH_MB) return false;
    const unsigned long long entries = static_cast<unsigned long long>(mb) * 1024 * 1024 / sizeof(HashEntry);
    unsigned long long p = 1;
    while (p * 2 <= entries) p *= 2;
    tt_resize(uint32_t(p - 1));
    return true;
}

long hash_entries_for_kbytes(long kbytes) {
    if (kbytes < 16 || kbytes > 262144)
        return -1;
    const long wanted = kbytes * 1024 / 16;
    long p = 2;
    while (2 * p - 1 <= wanted)
        p *= 2;
    return p - 1;
}
