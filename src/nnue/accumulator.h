// A searcher's accumulators: one entry a ply, each the hidden layer's
// input sums for both perspectives. A move pushes an entry that only
// notes what changed; the sums are brought up to date when the position
// is evaluated, from the nearest entry above that has them, so that the
// moves never evaluated cost nothing.
#pragma once

#include "nnue/network.h"
#include "position/position.h"

namespace nnue {

class AccumulatorStack {
public:
    static constexpr int DEPTH = 256;

    // Empties the stack and computes its bottom entry from the board: the
    // search's root.
    void reset(const Position& p, const Network& net = active_network());
    // After make_move (or a null move) on p: notes the move's changes.
    void push(const Position& p);
    // Before the move is taken back.
    void pop();
    int height() const { return top; }

    // The network's score of p for the side to move, in centipawns; p
    // must be the position of the top entry.
    int evaluate(const Position& p, const Network& net = active_network());
    // The same computed from the board alone, for comparison.
    static int evaluate_fresh(const Position& p, const Network& net = active_network(),
                              bool wide = has_avx2());
    // The wide or the portable path (tests); entries already computed stay.
    void set_wide(bool on) { wide = on; }
    // Tests: every evaluation is also computed from the board, and the
    // disagreements counted.
    bool verify = false;
    long mismatches = 0;
    long evaluations = 0, fromBoard = 0;  // counted while verifying

private:
    struct Entry {
        alignas(64) int16_t sums[2][HIDDEN];
        // Up to two men added and two removed, as (side, type, square).
        int added[2][3];
        int removed[2][3];
        int addedCount;
        int removedCount;
        HashKey key{};  // of the entry's position, to catch a push or pop missed
        KingPlace kings[2]{};  // each side's own king's place, which picks its inputs
        // The side whose king changed place, its sums computed from the
        // board when the move was made; -1 for none.
        int refreshed = -1;
        bool computed = false;
        bool fromBoard = true;  // no changes noted: computed from the board only
    };
    static void refresh_side(Entry& e, int persp, const Position& p, const Network& net, bool wide);
    static void refresh(Entry& e, const Position& p, const Network& net, bool wide);
    // The same from the sums last computed from the board for that view
    // and king place, changed by the men that differ since: a king that
    // walks back and forth costs a few changes, not the whole board.
    void refresh_side_cached(Entry& e, int persp, const Position& p, const Network& net);
    void refresh_cached(Entry& e, const Position& p, const Network& net);
    void apply(Entry& to, const Entry& from, const Network& net);

    static constexpr int PLACES = KING_BUCKETS * 2;
    static constexpr uint8_t NO_MAN = 12;
    struct BoardSums {
        alignas(64) int16_t sums[HIDDEN];
        uint8_t men[64];  // side * 6 + type by square (a1 = 0), NO_MAN
        bool valid = false;
    };
    BoardSums boardSums[2][PLACES];
    const Network* boardSumsFor = nullptr;

    Entry entries[DEPTH];
    int top = 0;
    int rootHistory = 0;  // the root's historyCount
    int beyond = 0;  // pushes past the deepest entry
    bool wide = has_avx2();
    // Entries computed for another network are not reused.
    const Network* computedFor = nullptr;
};

// A side has nothing but its king: the network, which saw few such
// endings, leaves them to the hand-written evaluation's mating rules.
inline bool network_passes(const Position& p) {
    for (int side = 0; side < 2; ++side) {
        int men = 0;
        for (int type = QUEEN; type <= PAWN; ++type) men += p.menCount[side][type];
        if (men == 0) return true;
    }
    return false;
}

// The score of p by the active network from the board alone, within the
// range of non-mate scores: for callers without a searcher's stack.
int evaluate_position(const Position& p);

}  // namespace nnue
