#include "search/tt.h"

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/output.h"
#include "position/makemove.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace {

constexpr uint32_t START_MASK = 1048575;
// A proven mate's depth becomes 64 minus its distance to mate, above any
// real search depth.
constexpr int MATE_DEPTH_BASE = 9936;
// The stored score of a side checkmated at the node itself.
constexpr int MATED_AT_NODE = -10001;
constexpr int AGE_STEP = 4;
constexpr int AGE_LIMIT = 60;
constexpr int AGE_BITS = 0x3C;

// Stands in when even the start-up table cannot be had, so that entries
// is never null.
HashSlot fallbackEntry;

// Every probe lands on a random slot, so a big table costs a page-table
// walk per probe with small pages; it is asked for in huge pages where the
// system has them, which needs it aligned to one. The block comes from
// calloc, zeroed (a slot's type byte survives clearing and should never be
// read uninitialised), and its own address is kept just below the table
// for the release.
constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
constexpr std::size_t LINE = 64;

HashSlot* allocate_entries(uint32_t mask) {
    const std::size_t bytes = (std::size_t(mask) + 1) * sizeof(HashSlot);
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
    return reinterpret_cast<HashSlot*>(table);
}

void release_entries(HashSlot* entries) {
    if (entries == &fallbackEntry)
        return;
    void* raw;
    std::memcpy(&raw, reinterpret_cast<char*>(entries) - sizeof(void*), sizeof raw);
    std::free(raw);
}

TranspositionTable construct_table() {
    HashSlot* entries = allocate_entries(START_MASK);
    if (entries == nullptr)
        return {&fallbackEntry, 0, AGE_STEP, false};
    return {entries, START_MASK, AGE_STEP, false};
}

// A result word is the entry's last eight bytes, read and written whole.
static_assert(offsetof(HashEntry, score) == 8 && std::endian::native == std::endian::little);

void write_slot(HashSlot& s, const HashEntry& e) {
    uint64_t data;
    std::memcpy(&data, &e.score, sizeof data);
    tt_store_word(s.data, data);
    tt_store_word(s.check, key_word(HashKey{e.keyLow, e.keyHigh}) ^ data);
}

// The fields of a result word, as tt_read lays them out.
constexpr int word_to(uint64_t d) { return uint8_t(d >> 40); }
constexpr uint64_t MOVE_BITS = 0x00FFFFFF00000000u;
static_assert(AGE_BITS == 0x3C);

// The bucket's slot for the key, or the one a new key displaces: an older
// generation's first, then the shallowest. Its present result goes to old.
HashSlot& bucket_slot(HashKey key, uint64_t& old, bool& sameKey) {
    HashSlot* bucket = tt_bucket(key);
    HashSlot* victim = bucket;
    int victimWorth = INT_MAX;
    const uint64_t k = key_word(key);
    sameKey = false;
    for (int i = 0; i < TT_BUCKET; ++i) {
        const uint64_t d = tt_load(bucket[i].data);
        if ((tt_load(bucket[i].check) ^ d) == k) {
            old = d;
            sameKey = true;
            return bucket[i];
        }
        const int worth = tt_word_depth(d) + (tt_word_age(d) == transTable.age ? 256 : 0);
        if (worth < victimWorth) {
            victimWorth = worth;
            victim = &bucket[i];
            old = d;
        }
    }
    return *victim;
}

constexpr bool is_full_mask(uint32_t size) { return (size & (size + 1)) == 0; }

static_assert(sizeof(HashSlot) == KEY_SLOT_BYTES);
void point_key_slots(const TranspositionTable& t) {
    keySlots = KeySlots{reinterpret_cast<const char*>(t.entries), t.mask};
}

}  // namespace

TranspositionTable transTable = [] {
    const TranspositionTable t = construct_table();
    point_key_slots(t);
    return t;
}();

void tt_resize(uint32_t size) {
    if (!is_full_mask(size)) {
        std::printf("Error in hash table size (must be of the form (2^k)-1) for some k.\n");
        std::printf("Using default main hash size.\n");
        size = DEFAULT_MAIN_HASH_SIZE;
    }
    // The new table is had before the old one goes, so a failed request
    // leaves a working table behind.
    HashSlot* entries = allocate_entries(size);
    if (entries == nullptr) {
        // Under UCI only info lines may carry a notice.
        std::printf("%sNot enough memory for %llu main hash entries; keeping %llu.\n", uciMode ? "info string " : "",
                    static_cast<unsigned long long>(size) + 1,
                    static_cast<unsigned long long>(transTable.mask) + 1);
    } else {
        release_entries(transTable.entries);
        transTable.entries = entries;
        transTable.mask = size;
        point_key_slots(transTable);
    }
    tt_clear();
}

void tt_clear() {
    // A cleared slot holds key 0 with no result and the empty move's
    // squares.
    constexpr uint64_t EMPTY = uint64_t(NO_SQUARE) << 32 | uint64_t(NO_SQUARE) << 40;
    const std::size_t count = std::size_t(transTable.mask) + 1;
    HashSlot* slots = transTable.entries;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < count; ++i) slots[i] = HashSlot{EMPTY, EMPTY};
    transTable.age = AGE_STEP;
}

void tt_new_search(bool buckets) {
    // The one-entry fallback has no room for a bucket.
    transTable.buckets = buckets && transTable.mask >= TT_BUCKET - 1;
    transTable.age += AGE_STEP;
    if (transTable.age > AGE_LIMIT)
        transTable.age = 0;
}

int tt_score(const HashEntry& e, int ply) {
    const int s = e.score;
    if (s > TT_MATE_BOUND)
        return s - ply;
    if (s < -TT_MATE_BOUND)
        return s + ply;
    return s;
}

void tt_store_rare(TableCursor& c, HashKey key, int ply, int depth, int score, int bound, bool threat, const Move& m) {
    // Mates are kept as distances from this node, so the entry stays true
    // wherever in the tree the position comes up again. Only what the
    // search proved holds at any depth: a mate on the board, the mating
    // side's lower bound, the mated side's upper bound. An exact mate or
    // the other bound also says that no shorter mate was seen, which a
    // deeper search may yet find, so it keeps the depth it was searched to.
    if (score > TT_MATE_BOUND) {
        score += ply;
        if (bound == BOUND_LOWER) depth = score - MATE_DEPTH_BASE;
    } else if (score < -TT_MATE_BOUND) {
        score -= ply;
        if (bound == BOUND_UPPER || score == MATED_AT_NODE) depth = -score - MATE_DEPTH_BASE;
    }
    if (!transTable.buckets) {
        tt_store_flat(c, key, depth, score, bound, threat, m);
        return;
    }

    uint64_t old = 0;
    bool sameKey;
    HashSlot& slot = bucket_slot(key, old, sameKey);
    const bool stale = tt_word_age(old) != transTable.age;
    // Another key's entry is always displaced: it was chosen as the least
    // worth keeping. The same key keeps a deeper result, unless the new one
    // is exact.
    if (sameKey && depth < tt_word_depth(old) && !stale && bound != BOUND_EXACT)
        return;
    if (stale)
        tt_count_used(c);
    uint64_t data = tt_result_word(depth, score, bound, threat, m, old);
    // Without a move of its own, a bucketed store keeps the key's old one.
    if (sameKey && !on_board(m.to) && on_board(word_to(old)))
        data = (data & ~MOVE_BITS) | (old & MOVE_BITS);
    tt_store_word(slot.data, data);
    tt_store_word(slot.check, key_word(key) ^ data);
}

void tt_touch(TableCursor& c, HashEntry& e) {
    if (tt_age(e) == transTable.age)
        return;
    tt_count_used(c);
    e.flags = static_cast<uint8_t>((e.flags & ~AGE_BITS) | transTable.age);
    // Unless another searcher has put another key there since.
    HashEntry now;
    if (c.slot != nullptr && tt_read(*c.slot, HashKey{e.keyLow, e.keyHigh}, now))
        write_slot(*c.slot, e);
}

unsigned tt_usage(long slotsMade) {
    if (transTable.mask == 0)
        return 0;
    const uint64_t made = uint64_t(slotsMade);
    return static_cast<unsigned>(made * 100 / transTable.mask);
}

bool tt_resize_megabytes(long mb) {
    if (mb < 1 || mb > MAX_HASH_MB) return false;
    const unsigned long long entries = static_cast<unsigned long long>(mb) * 1024 * 1024 / sizeof(HashSlot);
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
