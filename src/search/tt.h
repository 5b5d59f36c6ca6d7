// The transposition table, shared by every searcher: one flat power-of-two
// array of 16-byte entries indexed by the low half of the key, with no
// buckets and no second probe.
// Mate scores are stored as distances from the node; the replacement rule
// prefers deeper results and entries of the current generation. The modern
// style reads the array as buckets of four entries (one cache line).
#pragma once

#include <climits>
#include <cstdint>

#include "position/types.h"

enum BoundCode : int { BOUND_UPPER = 0, BOUND_LOWER = 1, BOUND_EXACT = 2 };
constexpr int MATE_THREAT = 0x40;
constexpr uint32_t DEFAULT_MAIN_HASH_SIZE = 1048575;

// What a probe reads: the key and the result. The table keeps it in a
// slot of two words (below); the search reads a copy, never the slot.
struct HashEntry {
    uint32_t keyLow;
    uint32_t keyHigh;
    int16_t score;
    int8_t depth;
    uint8_t flags;
    uint8_t from;
    uint8_t to;
    uint8_t type;
    uint8_t spare;
};
static_assert(sizeof(HashEntry) == 16);

// A slot holds the result's eight bytes as one word and the key xored with
// them as the other. Searchers write slots without locks: a reader that
// meets the halves of two different writes decodes a key that matches
// nothing, so a torn slot is a miss, never a wrong result. Both words are
// read and written as relaxed atomics.
struct HashSlot {
    uint64_t check;
    uint64_t data;
};
static_assert(sizeof(HashSlot) == sizeof(HashEntry));

// Read at every probe and written only between searches, so it has a
// cache line of its own that no searcher's writes take away from the rest.
struct alignas(64) TranspositionTable {
    HashSlot* entries;
    uint32_t mask;
    int age;
    bool buckets;  // four entries a key, chosen at each search's start
};

extern TranspositionTable transTable;

// One searcher's side of the table: a copy of its last hit and the slot it
// came from, and the slots it has made current in this generation. Each
// searcher counts its own (one shared counter written at nearly every store
// made every core wait); the table's usage is the sum (see tt_usage).
struct TableCursor {
    HashEntry entry{};
    HashSlot* slot = nullptr;
    int slotsMade = 0;
};


// Wanted entries minus one; a size not of the form 2^k - 1 is reported and
// replaced by the default. Clears the table.
void tt_resize(uint32_t size);
void tt_clear();
// A new generation; buckets is the style's choice of layout.
void tt_new_search(bool buckets = false);
constexpr int TT_BUCKET = 4;
constexpr bool tt_holds(const HashEntry& e, HashKey key) { return e.keyLow == key.low && e.keyHigh == key.high; }
inline HashSlot* tt_bucket(HashKey key) {
    return &transTable.entries[key.low & transTable.mask & ~uint32_t(TT_BUCKET - 1)];
}

constexpr uint64_t key_word(HashKey key) { return uint64_t(key.low) | uint64_t(key.high) << 32; }
inline uint64_t tt_load(const uint64_t& w) { return __atomic_load_n(&w, __ATOMIC_RELAXED); }
inline void tt_store_word(uint64_t& w, uint64_t v) { __atomic_store_n(&w, v, __ATOMIC_RELAXED); }
// The slot's result, when it holds this key.
inline bool tt_read(const HashSlot& s, HashKey key, HashEntry& out) {
    const uint64_t data = tt_load(s.data);
    if ((tt_load(s.check) ^ data) != key_word(key)) return false;
    out.keyLow = key.low;
    out.keyHigh = key.high;
    __builtin_memcpy(&out.score, &data, sizeof data);
    return true;
}

// A copy of the entry for the key, or nullptr; valid until the cursor's
// next probe. Inline, as every node probes.
inline HashEntry* tt_probe(TableCursor& c, HashKey key) {
    HashSlot* s = &transTable.entries[key.low & transTable.mask];
    if (!transTable.buckets) {
        if (!tt_read(*s, key, c.entry)) return nullptr;
        c.slot = s;
        return &c.entry;
    }
    HashSlot* bucket = tt_bucket(key);
    for (int i = 0; i < TT_BUCKET; ++i)
        if (tt_read(bucket[i], key, c.entry)) {
            c.slot = &bucket[i];
            return &c.entry;
        }
    return nullptr;
}
// One more current-generation entry.
inline void tt_count_used(TableCursor& c) {
    if (c.slotsMade < INT_MAX) ++c.slotsMade;
}
// Score as stored, converted back to the current ply.
int tt_score(const HashEntry& e, int ply);

// Beyond this either way a score is a mate, stored as its distance.
constexpr int TT_MATE_BOUND = 9700;
// The fields of a result word, as tt_read lays them out.
constexpr int tt_word_depth(uint64_t d) { return int8_t(d >> 16); }
constexpr int tt_word_age(uint64_t d) { return int(d >> 24) & 0x3C; }
constexpr uint64_t TT_SPARE_BITS = 0xFF00000000000000u;
// A result word of this generation with its move, the spare byte kept.
inline uint64_t tt_result_word(int depth, int score, int bound, bool threat, const Move& m, uint64_t old) {
    const unsigned flags = unsigned(bound & 3) | unsigned(transTable.age) | (threat ? MATE_THREAT : 0u);
    return uint64_t(uint16_t(score)) | uint64_t(uint8_t(depth)) << 16 | uint64_t(flags & 0xFF) << 24 |
           uint64_t(m.from) << 32 | uint64_t(m.to) << 40 | uint64_t(m.type) << 48 | (old & TT_SPARE_BITS);
}
// The flat table's store of a score that is no mate: a deeper result of
// this generation stays.
inline void tt_store_flat(TableCursor& c, HashKey key, int depth, int score, int bound, bool threat, const Move& m) {
    HashSlot& slot = transTable.entries[key.low & transTable.mask];
    const uint64_t old = tt_load(slot.data);
    const bool stale = tt_word_age(old) != transTable.age;
    if (depth < tt_word_depth(old) && !stale) return;
    if (stale) tt_count_used(c);
    const uint64_t data = tt_result_word(depth, score, bound, threat, m, old);
    tt_store_word(slot.data, data);
    tt_store_word(slot.check, key_word(key) ^ data);
}
// Mates and the buckets.
void tt_store_rare(TableCursor& c, HashKey key, int ply, int depth, int score, int bound, bool threat, const Move& m);
// Inline, as nearly every node stores: the common case without a call.
inline void tt_store(TableCursor& c, HashKey key, int ply, int depth, int score, int bound, bool threat,
                     const Move& m) {
    if (transTable.buckets || score > TT_MATE_BOUND || score < -TT_MATE_BOUND)
        tt_store_rare(c, key, ply, depth, score, bound, threat, m);
    else
        tt_store_flat(c, key, depth, score, bound, threat, m);
}
// Renews the age of the entry the cursor's last probe returned, in its
// slot too.
void tt_touch(TableCursor& c, HashEntry& e);
// Per cent of the table made current in this generation, from the slots
// all searchers made.
unsigned tt_usage(long slotsMade);
inline int tt_bound(const HashEntry& e) { return e.flags & 3; }
inline int tt_age(const HashEntry& e) { return e.flags & 0x3C; }

// Entries-minus-one for a size in kilobytes (16 .. 262144), or -1 when out
// of range. Shared by the hash and phash commands.
long hash_entries_for_kbytes(long kbytes);
// The main table at the most entries (a power of two) that fit mb
// megabytes; sizes outside 1 .. MAX_HASH_MB are refused (false).
constexpr long MAX_HASH_MB = 4096;
bool tt_resize_megabytes(long mb);
