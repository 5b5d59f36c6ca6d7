// The network evaluation: 768 inputs (man type x colour x square, seen
// from each side), or 768 for each of a few places of that side's own
// king with the board turned so that king stands on files a-d; one hidden
// layer per side with squared clipped ReLU,
// the side to move's half first, and one output chosen by the number of
// men. Integer weights: the hidden layer at scale QA, the output at QB.
//
// The Network is read-only once loaded and shared by every thread; each
// searcher keeps its own AccumulatorStack (accumulator.h).
#pragma once

#include <cstdint>
#include <string>

namespace nnue {

// The build reads the shape from the network it builds in.
#if !defined(IXO_NNUE_HIDDEN) || !defined(IXO_NNUE_INPUTS)
#error "IXO_NNUE_HIDDEN and IXO_NNUE_INPUTS give the network's shape"
#endif
// Man type x colour x square: the inputs of one king place.
constexpr int PLACE_INPUTS = 768;
constexpr int INPUTS = IXO_NNUE_INPUTS;
constexpr int KING_BUCKETS = INPUTS / PLACE_INPUTS;
static_assert(INPUTS == PLACE_INPUTS || INPUTS == PLACE_INPUTS * 4, "768 inputs, or 768 for each of 4 king places");
constexpr int HIDDEN = IXO_NNUE_HIDDEN;
static_assert(HIDDEN > 0 && HIDDEN % 16 == 0, "the vector paths take the hidden layer 16 at a time");
constexpr int BUCKETS = 8;
constexpr int QA = 255;
constexpr int QB = 64;
constexpr int SCALE = 400;  // output units to centipawns
// Output weights are kept within this, so that a clipped input times a
// weight fits in 16 bits.
constexpr int MAX_OUTPUT_WEIGHT = 127;
constexpr int NAME_SIZE = 32;
// Network scores are kept below the mate scores.
constexpr int NETWORK_SCORE_LIMIT = 9000;

struct Network {
    alignas(64) int16_t featureWeights[INPUTS * HIDDEN];
    alignas(64) int16_t featureBias[HIDDEN];
    alignas(64) int16_t outputWeights[BUCKETS][2 * HIDDEN];
    int32_t outputBias[BUCKETS];
    char name[NAME_SIZE];
};

// The file: magic, version, inputs, hidden, buckets, the name, the arrays
// above in order (little-endian), and an FNV-1a hash of all before it.
constexpr std::size_t FILE_HEADER_SIZE = 8 + 4 * 4 + NAME_SIZE;
constexpr std::size_t FILE_SIZE = FILE_HEADER_SIZE + 2 * (INPUTS * HIDDEN + HIDDEN + BUCKETS * 2 * HIDDEN) +
                                  4 * BUCKETS + 8;

// Reads a network from bytes; false with a message (and net untouched)
// for a wrong size, magic, shape, checksum or weight out of range.
bool load_network(const unsigned char* data, std::size_t size, Network& net, std::string& error);
bool load_network_file(const std::string& path, Network& net, std::string& error);
// The bytes of the file form.
std::string network_bytes(const Network& net);

// The network the engine evaluates with: the one built in until another
// is loaded. Read-only during a search.
const Network& active_network();
// Loads a file as the active network; on failure the active one stays.
bool use_network_file(const std::string& path, std::string& error);
// Back to the network built in.
void use_builtin_network();
const char* active_network_name();
const char* builtin_network_name();

// Where a side's own king stands, seen from that side (a1 = 0 .. h8 = 63
// with the ranks turned for Black): the block of 768 inputs it selects and
// whether the files are turned round. A king on the back rank is told by
// its wing, elsewhere by its rank; the files are turned for a king on e-h.
struct KingPlace {
    int block;
    int flip;
};
inline KingPlace king_place(int relativeKing) {
    if (KING_BUCKETS == 1) return {0, 0};
    const int file = relativeKing & 7, rank = relativeKing >> 3;
    const int flip = file >= 4 ? 7 : 0;
    const int wingFile = file ^ flip;  // 0..3, 0 the corner
    const int block = rank == 0 ? (wingFile < 2 ? 0 : 1) : rank == 1 ? 2 : 3;
    return {block, flip};
}
inline bool same_place(KingPlace a, KingPlace b) { return a.block == b.block && a.flip == b.flip; }
// The place of perspective's king, on square (a1 = 0) of the board.
inline KingPlace king_place(int perspective, int kingSquare) {
    return king_place(perspective == 0 ? kingSquare : kingSquare ^ 56);
}

// Feature index of a man (side, engine type king 0 .. pawn 5) on square
// (a1 = 0 .. h8 = 63) seen from perspective, whose king's place is given.
inline int feature(int perspective, int side, int type, int square, KingPlace king = {0, 0}) {
    const int relative = side == perspective ? 0 : 1;
    const int sq = (perspective == 0 ? square : square ^ 56) ^ king.flip;
    return king.block * PLACE_INPUTS + (relative * 6 + type) * 64 + sq;
}

inline int output_bucket(int men) {
    const int b = (men - 2) / 4;
    return b < 0 ? 0 : b >= BUCKETS ? BUCKETS - 1 : b;
}

// The vector paths are used where the processor has AVX2; the portable
// ones give the same numbers. Tests call both.
bool has_avx2();
void add_feature(int16_t* acc, const Network& net, int index, bool wide);
void sub_feature(int16_t* acc, const Network& net, int index, bool wide);
// Copies from and applies up to 4 changes at once.
void update_accumulator(int16_t* out, const int16_t* in, const Network& net, const int* added, int addedCount,
                        const int* removed, int removedCount, bool wide);
// The output for the side to move, in centipawns.
int output(const Network& net, const int16_t* us, const int16_t* them, int men, bool wide);

}  // namespace nnue
