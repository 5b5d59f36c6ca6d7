// The transposition table: one flat power-of-two array of 16-byte entries
// indexed by the low half of the key, with no buckets and no second probe.
// Mate scores are stored as distances from the node; the replacement rule
// prefers deeper results and entries of the current generation. The modern
// style reads the array as buckets of four entries (one cache line).
#pragma once

#include <climits>

#include "position/types.h"

enum BoundCode : int { BOUND_UPPER = 0, BOUND_LOWER = 1, BOUND_EXACT = 2 };
constexpr int MATE_THREAT = 0x40;
constexpr uint32_t DEFAULT_MAIN_HASH_SIZE = 1048575;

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

struct TranspositionTable {
    HashEntry* entries;
    uint32_t mask;
    int age;
    int used;
    bool buckets;  // four entries a key, chosen at each search's start
};

extern TranspositionTable transTable;

// Starts loading a key's slot, so that the probe that follows finds it in
// the cache; make_move calls it as soon as it knows the new key.
inline void tt_prefetch(HashKey key) { __builtin_prefetch(&transTable.entries[key.low & transTable.mask]); }

// Wanted entries minus one; a size not of the form 2^k - 1 is reported and
// replaced by the default. Clears the table.
void tt_resize(uint32_t size);
void tt_clear();
// A new generation; buckets is the style's choice of layout.
void tt_new_search(bool buckets = false);
constexpr int TT_BUCKET = 4;
constexpr bool tt_holds(const HashEntry& e, HashKey key) { return e.keyLow == key.low && e.keyHigh == key.high; }
inline HashEntry* tt_bucket(HashKey key) {
    return &transTable.entries[key.low & transTable.mask & ~uint32_t(TT_BUCKET - 1)];
}

// The entry for the current position, or nullptr. Inline, as every node
// probes.
inline HashEntry* tt_probe(HashKey key) {
    HashEntry* e = &transTable.entries[key.low & transTable.mask];
    if (!transTable.buckets) return tt_holds(*e, key) ? e : nullptr;
    HashEntry* bucket = tt_bucket(key);
    for (int i = 0; i < TT_BUCKET; ++i)
        if (tt_holds(bucket[i], key)) return &bucket[i];
    return nullptr;
}
// Score as stored, converted back to the current ply.
int tt_score(const HashEntry& e, int ply);
void tt_touch(HashEntry& e);
unsigned tt_usage();
inline int tt_bound(const HashEntry& e) { return e.flags & 3; }
inline int tt_age(const HashEntry& e) { return e.flags & 0x3C; }

// Beyond this either way a score is a mate, stored as its distance.
constexpr int TT_MATE_BOUND = 9700;
// An entry of an older generation taken into use; the figure may grow past
// 100 but must not overflow.
inline void tt_count_used() {
    if (transTable.used < INT_MAX) ++transTable.used;
}
// The entry's key and result, of this generation; the move is the caller's.
inline void tt_fill(HashEntry& e, HashKey key, int depth, int score, int bound, bool threat) {
    e.keyLow = key.low;
    e.keyHigh = key.high;
    e.score = static_cast<int16_t>(score);
    e.depth = static_cast<int8_t>(depth);
    e.flags = static_cast<uint8_t>((bound & 3) | transTable.age | (threat ? MATE_THREAT : 0));
}
// The flat table's store of a score that is no mate: a deeper result of
// this generation stays.
inline void tt_store_flat(HashKey key, int depth, int score, int bound, bool threat, const Move& m) {
    HashEntry& e = transTable.entries[key.low & transTable.mask];
    const bool stale = tt_age(e) != transTable.age;
    if (depth < e.depth && !stale) return;
    if (stale) tt_count_used();
    tt_fill(e, key, depth, score, bound, threat);
    e.from = m.from;
    e.to = m.to;
    e.type = m.type;
}
// Mates and the buckets.
void tt_store_rare(HashKey key, int ply, int depth, int score, int bound, bool threat, const Move& m);
// Inline, as nearly every node stores: the common case without a call.
inline void tt_store(HashKey key, int ply, int depth, int score, int bound, bool threat, const Move& m) {
    if (transTable.buckets || score > TT_MATE_BOUND || score < -TT_MATE_BOUND)
        tt_store_rare(key, ply, depth, score, bound, threat, m);
    else
        tt_store_flat(key, depth, score, bound, threat, m);
}

// Entries-minus-one for a size in kilobytes (16 .. 262144), or -1 when out
// of range. Shared by the hash and phash commands.
long hash_entries_for_kbytes(long kbytes);
// The main table at the most entries (a power of two) that fit mb
// megabytes; sizes outside 1 .. MAX_HASH_MB are refused (false).
constexpr long MAX_HASH_MB = 4096;
bool tt_resize_megabytes(long mb);
