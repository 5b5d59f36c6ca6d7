// The modern evaluation: a sum of weights times feature counts, each weight
// a middlegame/endgame pair, tapered once at the end by the material phase
// and scaled down in drawish endings. Because every term is linear in its
// weight, the same code that scores a position can record how often each
// feature occurs (the trace), and a tuner can fit the weights to game
// results as a linear model over the traces.
//
// Counts are White's minus Black's; the score is White's view until the
// last step turns it to the side to move.
#pragma once

#include <cstdint>

#include "position/position.h"

struct PawnCaches;

// Every weight of the evaluation, by block. A block of a table lists its
// entries in order: by piece type (queen, rook, bishop, knight, pawn), by
// relative rank (1 to 8), by mobility count, or by square of White's half
// board folded onto files a to d (rank 8 first: index row * 4 + file).
enum ModernParam : int {
    MP_MATERIAL = 0,                     // queen, rook, bishop, knight, pawn
    MP_PSQT = MP_MATERIAL + 5,           // 6 types (king first) x 32 squares
    MP_MOBILITY_KNIGHT = MP_PSQT + 6 * 32,  // 0..8 squares
    MP_MOBILITY_BISHOP = MP_MOBILITY_KNIGHT + 9,   // 0..13
    MP_MOBILITY_ROOK = MP_MOBILITY_BISHOP + 14,    // 0..14
    MP_MOBILITY_QUEEN = MP_MOBILITY_ROOK + 15,     // 0..27
    MP_KING_ATTACK = MP_MOBILITY_QUEEN + 28,       // queen, rook, bishop, knight
    MP_SAFE_CHECK = MP_KING_ATTACK + 4,            // queen, rook, bishop, knight
    MP_SHIELD_NEAR = MP_SAFE_CHECK + 4,  // own pawn just ahead of the king, per file
    MP_SHIELD_FAR,                       // two ahead
    MP_SHIELD_MISSING,                   // no own pawn ahead on that file
    MP_ISOLATED,
    MP_DOUBLED,
    MP_BACKWARD,
    MP_SUPPORTED,                        // by relative rank
    MP_PHALANX = MP_SUPPORTED + 8,       // by relative rank
    MP_PASSED = MP_PHALANX + 8,          // by relative rank
    MP_PASSED_OWN_KING = MP_PASSED + 8,  // times own king distance to the stop square
    MP_PASSED_ENEMY_KING = MP_PASSED_OWN_KING + 8,
    MP_PASSED_FREE = MP_PASSED_ENEMY_KING + 8,  // nothing on the way to promotion
    MP_UNSTOPPABLE = MP_PASSED_FREE + 8,
    MP_THREAT_BY_PAWN,                   // queen, rook, bishop, knight attacked
    MP_THREAT_BY_MINOR = MP_THREAT_BY_PAWN + 4,  // queen, rook
    MP_THREAT_BY_ROOK = MP_THREAT_BY_MINOR + 2,  // queen
    MP_HANGING,
    MP_ROOK_OPEN,
    MP_ROOK_HALF_OPEN,
    MP_ROOK_SEVENTH,
    MP_QUEEN_OPEN,
    MP_QUEEN_SEVENTH,
    MP_BISHOP_PAIR,
    MP_KNIGHT_OUTPOST,
    MP_BISHOP_OUTPOST,
    MP_TEMPO,
    MP_BISHOP_PAWN_COLOUR,               // times own pawns on the bishop's colour
    MP_PASSED_SAFE_STOP,                 // by relative rank: stop square empty, unattacked
    MP_ROOK_BEHIND_PASSER = MP_PASSED_SAFE_STOP + 8,
    MP_MINOR_BEHIND_PAWN,
    MP_KNIGHT_PAWNS,                     // knights times own pawns
    MP_ROOK_PAWNS,                       // rooks times own pawns
    MP_SPACE,                            // safe central squares, twice behind own pawns
    MP_KING_PAWN_DISTANCE,               // to the nearest own pawn
    MODERN_PARAMS
};

// Names of the blocks above, for the tuner's output.
struct ModernBlock {
    const char* name;
    int first;
    int count;
};
extern const ModernBlock MODERN_BLOCKS[];
extern const int MODERN_BLOCK_COUNT;

struct ModernWeight {
    int16_t mg;
    int16_t eg;
};

// The weights in force, compiled in from modern_weights.inc. They stay as
// they are while the engine runs: the evaluation sums a packed copy made
// at start-up, and the pawn caches hold scores made with them.
extern const ModernWeight modernWeights[MODERN_PARAMS];

constexpr int MODERN_PHASE_MAX = 24;
constexpr int MODERN_SCALE_NORMAL = 64;

// What one evaluation saw: the feature counts, the phase and the endgame
// scale. `linear` is false when the score came from a rule (king and pawn
// against king, a mating net) instead of the weights.
struct ModernTrace {
    int16_t count[MODERN_PARAMS];
    int phase;
    int scale;
    bool linear;
};

// The score for the side to move. With a trace, also fills it (the pawn
// cache is then passed over, so that every count is seen).
int evaluate_modern(Position& p, PawnCaches& caches, ModernTrace* trace = nullptr);

// The score the weights give a trace, as evaluate_modern computes it, for
// the side to move: the tapered, scaled sum of weight times count.
int modern_score_of_trace(const ModernTrace& t, const ModernWeight* weights, int sideToMove);
