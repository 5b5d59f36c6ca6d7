// Playing and taking back moves, with every field of the Position kept up to
// date incrementally. make_move refuses (returns 0, Position untouched) a
// move that leaves the mover's king attacked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "position/position.h"

int make_move(Position& p, const Move& m);

// Where a key's slot in the transposition table lies, so that make_move can
// start loading it as soon as it knows the new key; the table sets it
// whenever it is made or moved.
struct KeySlots {
    const char* base;
    uint32_t mask;
};
constexpr int KEY_SLOT_BYTES = 16;
extern KeySlots keySlots;
inline void prefetch_slot(HashKey key) {
    __builtin_prefetch(keySlots.base + std::size_t(key.low & keySlots.mask) * KEY_SLOT_BYTES);
}
// Takes back the last move pushed by make_move. Needs historyCount >= 2.
void unmake_move(Position& p);
