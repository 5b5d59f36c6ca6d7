#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "eval/pawnhash.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {

// Both tables print this same sentence; each test appends the line naming the default it expects.
const std::string SIZE_ERROR = "Error in hash table size (must be of the form (2^k)-1) for some k.\n";

// Tests leave the tables at the size they found them, since other suites
// in this binary search with them.
class TransTableTest : public testing::Test {
protected:
    // The mask must be read before the resize overwrites it. Mask 1023 is what makes low halves
    // 1024 apart collide, as the replacement tests need.
    void SetUp() override {
        savedMask = transTable.mask;
        tt_resize(1023);
    }
    void TearDown() override { tt_resize(savedMask); }

    // What a slot holds, whatever key it decodes to.
    static HashEntry decoded(const HashSlot& s) {
        // The check word is key ^ data, so XORing it with the data again gives back the key.
        HashEntry e;
        const uint64_t key = s.check ^ s.data;
        e.keyLow = uint32_t(key);
        e.keyHigh = uint32_t(key >> 32);
        // Fills the entry from score onwards in one copy, so the fields from score on must lie in
        // the same order as in the data word.
        std::memcpy(&e.score, &s.data, sizeof s.data);
        return e;
    }
    // Only the low half picks the slot. The reference lets a test overwrite the slot in place;
    // with buckets on, an entry may lie in another slot of its group.
    static HashSlot& slot_of(HashKey k) { return transTable.entries[k.low & transTable.mask]; }
    static HashEntry slot(HashKey k) { return decoded(slot_of(k)); }

    uint32_t savedMask = 0;
    // A searcher's side of the table, as the search keeps it.
    TableCursor cursor;
};

// The two moves differ in from, to and type, so a test can tell whose write a slot holds.
constexpr Move MOVE_A = {52, 36, PAWN_DOUBLE_PUSH, 0, 0};
constexpr Move MOVE_B = {6, 21, PIECE_MOVE, 0, 0};

TEST_F(TransTableTest, ResizeAcceptsFullMasksOnly) {
    struct Case {
        uint32_t size;
        uint32_t mask;
        bool rejected;
    };
    const Case cases[] = {
        {0, 0, false},          {1, 1, false},          {3, 3, false},
        {65535, 65535, false},  {2, 1048575, true},     {4096, 1048575, true},
        {5, 1048575, true},     {1024, 1048575, true},  {0x80000000u, 1048575, true},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        tt_resize(c.size);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(transTable.mask, c.mask) << c.size;
        EXPECT_EQ(out, c.rejected ? SIZE_ERROR + "Using default main hash size.\n" : "") << c.size;
        EXPECT_EQ(transTable.age, 4);
    }
}

TEST_F(TransTableTest, ClearEmptiesEveryEntry) {
    for (uint32_t i = 0; i <= transTable.mask; ++i)
        tt_store(cursor, HashKey{i, i + 1}, 1, 3, 50, BOUND_EXACT, true, MOVE_A);
    tt_new_search();
    tt_clear();
    EXPECT_EQ(transTable.age, 4);
    for (uint32_t i = 0; i <= transTable.mask; ++i) {
        const HashEntry e = decoded(transTable.entries[i]);
        ASSERT_EQ(e.keyLow, 0u);
        ASSERT_EQ(e.keyHigh, 0u);
        ASSERT_EQ(e.score, 0);
        ASSERT_EQ(e.depth, 0);
        ASSERT_EQ(e.flags, 0);
        ASSERT_EQ(e.from, NO_SQUARE);
        ASSERT_EQ(e.to, NO_SQUARE);
    }
}

TEST_F(TransTableTest, ProbeNeedsBothHalvesOfTheKey) {
    const HashKey key = {0x12345678u, 0x9ABCDEF0u};
    EXPECT_EQ(tt_probe(cursor, key), nullptr);
    tt_store(cursor, key, 2, 6, -35, BOUND_LOWER, true, MOVE_A);

    HashEntry* e = tt_probe(cursor, key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(cursor.slot, &slot_of(key));
    EXPECT_EQ(tt_score(*e, 2), -35);
    EXPECT_EQ(e->depth, 6);
    EXPECT_EQ(tt_bound(*e), BOUND_LOWER);
    EXPECT_EQ(tt_age(*e), 4);
    EXPECT_EQ(e->flags & MATE_THREAT, MATE_THREAT);
    EXPECT_EQ(e->from, MOVE_A.from);
    EXPECT_EQ(e->to, MOVE_A.to);
    EXPECT_EQ(e->type, MOVE_A.type);

    EXPECT_EQ(tt_probe(cursor, HashKey{key.low, key.high ^ 1}), nullptr);
    // Same slot under the mask, other low half.
    EXPECT_EQ(tt_probe(cursor, HashKey{key.low + 1024, key.high}), nullptr);
    EXPECT_EQ(tt_probe(cursor, HashKey{key.low ^ 1, key.high}), nullptr);
}

// Two searchers writing one slot at once can leave it with one write's
// check word and the other's result: neither key may find it.
TEST_F(TransTableTest, ATornSlotIsAMiss) {
    const HashKey a = {9, 100}, b = {9 + 1024, 200};  // one slot
    tt_store(cursor, a, 1, 4, 30, BOUND_EXACT, false, MOVE_A);
    const HashSlot fromA = slot_of(a);
    tt_store(cursor, b, 1, 5, -40, BOUND_LOWER, false, MOVE_B);
    const HashSlot fromB = slot_of(b);
    for (const HashSlot torn : {HashSlot{fromA.check, fromB.data}, HashSlot{fromB.check, fromA.data}}) {
        slot_of(a) = torn;
        EXPECT_EQ(tt_probe(cursor, a), nullptr);
        EXPECT_EQ(tt_probe(cursor, b), nullptr);
    }
    slot_of(b) = fromB;
    ASSERT_NE(tt_probe(cursor, b), nullptr);
    EXPECT_EQ(tt_probe(cursor, b)->score, -40);
}

TEST_F(TransTableTest, StoresTheNoMoveRecord) {
    const HashKey key = {77, 78};
    tt_store(cursor, key, 1, 0, 0, BOUND_EXACT, false, NO_MOVE_FILLER);
    HashEntry* e = tt_probe(cursor, key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->to, NO_SQUARE);
    EXPECT_EQ(e->type, NO_MOVE);
    EXPECT_EQ(e->flags, BOUND_EXACT | 4);
}

// A mate's depth becomes 64 less its distance, above any real depth, where
// the search proved it: the mating side's lower bound, the mated side's
// upper bound, a mate on the board. An exact mate or the other bound says
// too that no shorter mate was seen at that depth, so it keeps the depth.
TEST_F(TransTableTest, MateScoresAreStoredAsDistancesFromTheNode) {
    struct Case {
        int storePly, score, bound, depth;
        int storedScore, storedDepth;
        int probePly, probed;
    };
    const Case cases[] = {
        // Checkmated at the node itself.
        {7, 7 - 10001, BOUND_EXACT, 3, -10001, 65, 12, 12 - 10001},
        {1, 1 - 10001, BOUND_EXACT, 0, -10001, 65, 1, -10000},
        {5, 9990, BOUND_LOWER, 2, 9995, 59, 3, 9992},
        {4, -9990, BOUND_UPPER, 2, -9994, 58, 6, -9988},
        {5, 9990, BOUND_EXACT, 2, 9995, 2, 3, 9992},
        {5, 9990, BOUND_UPPER, 2, 9995, 2, 3, 9992},
        {4, -9990, BOUND_EXACT, 2, -9994, 2, 6, -9988},
        {4, -9990, BOUND_LOWER, 2, -9994, 2, 6, -9988},
        // The mate bound itself is an ordinary score.
        {5, 9700, BOUND_LOWER, 4, 9700, 4, 9, 9700},
        {5, -9700, BOUND_UPPER, 4, -9700, 4, 9, -9700},
        {3, 123, BOUND_EXACT, 7, 123, 7, 20, 123},
    };
    for (const Case& c : cases) {
        tt_clear();
        const HashKey key = {0xABCDu, 0x1234u};
        tt_store(cursor, key, c.storePly, c.depth, c.score, c.bound, false, MOVE_A);
        HashEntry* e = tt_probe(cursor, key);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->score, c.storedScore) << c.score;
        EXPECT_EQ(e->depth, c.storedDepth) << c.score;
        EXPECT_EQ(tt_score(*e, c.probePly), c.probed) << c.score;
    }
}

TEST_F(TransTableTest, ReplacementPrefersDepthThenCurrentGeneration) {
    const HashKey first = {5, 1};
    const HashKey rival = {5 + 1024, 2};  // same slot

    tt_store(cursor, first, 1, 5, 10, BOUND_LOWER, false, MOVE_A);
    EXPECT_EQ(cursor.slotsMade, 1);  // the empty slot was of generation 0

    tt_store(cursor, rival, 1, 4, 20, BOUND_UPPER, false, MOVE_B);  // shallower, same generation
    EXPECT_NE(tt_probe(cursor, first), nullptr);
    EXPECT_EQ(tt_probe(cursor, rival), nullptr);

    tt_store(cursor, rival, 1, 5, 20, BOUND_UPPER, false, MOVE_B);  // equal depth wins
    ASSERT_NE(tt_probe(cursor, rival), nullptr);
    EXPECT_EQ(slot(rival).score, 20);
    EXPECT_EQ(cursor.slotsMade, 1);

    tt_new_search();
    cursor.slotsMade = 0;  // as a search starts its count
    tt_store(cursor, first, 1, 1, 30, BOUND_EXACT, false, MOVE_A);  // shallower but older slot
    HashEntry* e = tt_probe(cursor, first);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->depth, 1);
    EXPECT_EQ(tt_age(*e), 8);
    EXPECT_EQ(cursor.slotsMade, 1);

    // A mate entry outlasts any real depth in its generation.
    tt_store(cursor, rival, 4, 2, 4 - 10001, BOUND_EXACT, false, NO_MOVE_FILLER);
    tt_store(cursor, first, 1, 60, 40, BOUND_EXACT, false, MOVE_A);
    EXPECT_EQ(tt_probe(cursor, first), nullptr);
    ASSERT_NE(tt_probe(cursor, rival), nullptr);
    // Only a mate at least as short replaces it: mating next ply (depth
    // 64) does not, being mated at the node (depth 65) does.
    tt_store(cursor, first, 3, 0, 10001 - 4, BOUND_EXACT, false, MOVE_A);
    EXPECT_EQ(tt_probe(cursor, first), nullptr);
    tt_store(cursor, first, 2, 0, 2 - 10001, BOUND_EXACT, false, MOVE_A);
    EXPECT_NE(tt_probe(cursor, first), nullptr);
}

// Buckets: four keys of one group live side by side; a fifth displaces
// the shallowest of the generation, an older generation's entry first; the
// same key keeps its deeper result unless the new one is exact, and keeps
// its move when the new result has none.
TEST_F(TransTableTest, BucketsHoldFourKeysAndDisplaceTheLeastWorth) {
    tt_new_search(true);
    const auto key = [](uint32_t i, uint32_t high) { return HashKey{8 + i * 1024, high}; };  // one slot
    for (uint32_t i = 0; i < 4; ++i) tt_store(cursor, key(i, i), 1, int(5 + i), int(i), BOUND_LOWER, false, MOVE_A);
    for (uint32_t i = 0; i < 4; ++i) ASSERT_NE(tt_probe(cursor, key(i, i)), nullptr) << i;

    tt_store(cursor, key(4, 4), 1, 3, 44, BOUND_UPPER, false, MOVE_B);
    EXPECT_EQ(tt_probe(cursor, key(0, 0)), nullptr);  // depth 5, the shallowest
    ASSERT_NE(tt_probe(cursor, key(4, 4)), nullptr);
    EXPECT_EQ(tt_probe(cursor, key(4, 4))->score, 44);

    tt_store(cursor, key(1, 1), 1, 2, 11, BOUND_UPPER, false, MOVE_B);  // shallower: kept out
    EXPECT_EQ(tt_probe(cursor, key(1, 1))->score, 1);
    tt_store(cursor, key(1, 1), 1, 2, 12, BOUND_EXACT, false, NO_MOVE_FILLER);  // exact: in, old move kept
    EXPECT_EQ(tt_probe(cursor, key(1, 1))->score, 12);
    EXPECT_EQ(tt_probe(cursor, key(1, 1))->to, MOVE_A.to);

    tt_new_search(true);
    tt_store(cursor, key(2, 2), 1, 1, 22, BOUND_LOWER, false, MOVE_B);  // renews key 2 only
    tt_store(cursor, key(5, 5), 1, 0, 55, BOUND_LOWER, false, MOVE_B);
    EXPECT_NE(tt_probe(cursor, key(2, 2)), nullptr);
    EXPECT_NE(tt_probe(cursor, key(5, 5)), nullptr);
    EXPECT_EQ(tt_probe(cursor, key(1, 1)), nullptr);  // the shallowest of the older generation

    // Without buckets only the keys' own slot is looked at, where key 4 is.
    tt_new_search(false);
    int found = 0;
    for (uint32_t i : {2u, 3u, 4u, 5u}) found += tt_probe(cursor, key(i, i)) != nullptr;
    EXPECT_EQ(found, 1);
}

// The generation moves in steps of 4: 4 + 14 * 4 = 60, and the next step, 64, wraps to 0.
TEST_F(TransTableTest, GenerationWrapsAfterFifteenSearches) {
    EXPECT_EQ(transTable.age, 4);
    for (int i = 1; i <= 14; ++i)
        tt_new_search();
    EXPECT_EQ(transTable.age, 60);
    tt_new_search();
    EXPECT_EQ(transTable.age, 0);
    tt_new_search();
    EXPECT_EQ(transTable.age, 4);
}

TEST_F(TransTableTest, TouchRenewsTheAgeAndKeepsBoundAndThreat) {
    const HashKey key = {300, 301};
    tt_store(cursor, key, 1, 3, 12, BOUND_UPPER, true, MOVE_A);
    tt_new_search();
    cursor.slotsMade = 0;
    HashEntry* e = tt_probe(cursor, key);
    ASSERT_NE(e, nullptr);
    tt_touch(cursor, *e);
    EXPECT_EQ(tt_age(*e), 8);
    EXPECT_EQ(tt_bound(*e), BOUND_UPPER);
    EXPECT_EQ(e->flags & MATE_THREAT, MATE_THREAT);
    EXPECT_EQ(cursor.slotsMade, 1);
    tt_touch(cursor, *e);
    EXPECT_EQ(cursor.slotsMade, 1);

    // Through the wrap the age bits are replaced, not added to.
    for (int i = 0; i < 14; ++i)
        tt_new_search();
    ASSERT_EQ(transTable.age, 0);
    tt_touch(cursor, *e);
    EXPECT_EQ(e->flags, BOUND_UPPER | MATE_THREAT);
}

TEST_F(TransTableTest, UsageDividesByTheMask) {
    cursor.slotsMade = 10;
    EXPECT_EQ(tt_usage(cursor.slotsMade), 10u * 100 / 1023);
    cursor.slotsMade = 2046;
    EXPECT_EQ(tt_usage(cursor.slotsMade), 200u);

    tt_resize(3);
    cursor.slotsMade = 10;
    EXPECT_EQ(tt_usage(cursor.slotsMade), 333u);

    tt_resize(0);
    cursor.slotsMade = 7;
    EXPECT_EQ(tt_usage(cursor.slotsMade), 0u);
    // The single slot works like any other.
    const HashKey key = {0xFFFFFFFFu, 3};
    tt_store(cursor, key, 1, 2, 5, BOUND_EXACT, false, MOVE_B);
    ASSERT_NE(tt_probe(cursor, key), nullptr);
    EXPECT_EQ(tt_probe(cursor, HashKey{0, 3}), nullptr);
}

// Each kilobyte counts as 64 entries, rounded down to a full mask: 100 gives 6400 and so 4095.
// Sizes outside 16 to 262144 give -1.
TEST(TransTableSizing, KilobyteExamples) {
    struct Case {
        long kbytes, entries;
    };
    const Case cases[] = {
        {16, 1023},   {17, 1023},    {31, 1023},   {32, 2047},          {100, 4095},
        {1024, 65535}, {65536, 4194303}, {262144, 16777215}, {15, -1}, {262145, -1},
        {0, -1},      {-16, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hash_entries_for_kbytes(c.kbytes), c.entries) << c.kbytes;
}

TEST(TransTableSizing, LargestFullMaskWithinTheWantedEntries) {
    for (long k = 16; k <= 262144; ++k) {
        const long mask = hash_entries_for_kbytes(k);
        const long wanted = k * 64;
        ASSERT_EQ(mask & (mask + 1), 0) << k;
        ASSERT_LE(mask, wanted) << k;
        // The next larger full mask is 2 * mask + 1; it must exceed the wanted count, or the
        // result was not the largest.
        ASSERT_GT(2 * mask + 1, wanted) << k;
    }
}

class PawnHashTest : public testing::Test {
protected:
    void SetUp() override { savedMask = main_searcher().pawns.mask; }
    void TearDown() override { pawn_hash_create(main_searcher().pawns, savedMask); }
    uint32_t savedMask = 0;
    // A searcher's side of the table, as the search keeps it.
    TableCursor cursor;
};

TEST_F(PawnHashTest, CreateAcceptsFullMasksOnly) {
    struct Case {
        uint32_t size, mask;
        bool rejected;
    };
    const Case cases[] = {
        {0, 0, false}, {1, 1, false}, {1023, 1023, false}, {2, 65535, true},
        {5, 65535, true}, {6, 65535, true}, {0xFFFFFFFEu, 65535, true},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        pawn_hash_create(main_searcher().pawns, c.size);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(main_searcher().pawns.mask, c.mask) << c.size;
        EXPECT_EQ(out, c.rejected ? SIZE_ERROR + "Using default pawn hash size.\n" : "") << c.size;
    }
}

TEST_F(PawnHashTest, CreateAndClearZeroEveryEntry) {
    pawn_hash_create(main_searcher().pawns, 255);
    for (uint32_t i = 0; i <= main_searcher().pawns.mask; ++i)
        main_searcher().pawns.entries[i] = PawnHashEntry{i + 1, -1, 2, -3, 4, 5, 6};
    main_searcher().pawns.clear();
    for (uint32_t i = 0; i <= main_searcher().pawns.mask; ++i) {
        const PawnHashEntry& e = main_searcher().pawns.entries[i];
        ASSERT_EQ(e.pawnKey, 0u);
        ASSERT_EQ(e.againstWhite, 0);
        ASSERT_EQ(e.againstBlack, 0);
        ASSERT_EQ(e.forWhite, 0);
        ASSERT_EQ(e.forBlack, 0);
        ASSERT_EQ(e.passedWhite, 0);
        ASSERT_EQ(e.passedBlack, 0);
    }
    main_searcher().pawns.entries[17].pawnKey = 9;
    pawn_hash_create(main_searcher().pawns, 255);
    EXPECT_EQ(main_searcher().pawns.entries[17].pawnKey, 0u);
}

}  // namespace
