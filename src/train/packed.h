// Training positions in a compact binary form: 32 bytes a position (the
// men, the side to move, the search score and the game's result), after a
// 64-byte header that carries the count, the generator's parameters (so
// that an interrupted run can go on where it stopped), a hash of the
// records and a hash of the header itself. Files of the same record size
// can be concatenated by merge_packed_files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "position/position.h"

// Squares here count a1 = 0 .. h8 = 63; men are coded side * 6 + type with
// the engine's types (king 0 .. pawn 5).
struct PackedPosition {
    uint64_t occupied;    // bit per square
    uint8_t men[16];      // a nibble a man, in square order, low nibble first
    int16_t score;        // search score, White's view, centipawns
    uint8_t result;       // 0 Black won, 1 draw, 2 White won
    uint8_t flags;        // bit 0: Black to move
    uint16_t gamePly;
    uint8_t fiftyCount;
    uint8_t menCount;
};
static_assert(sizeof(PackedPosition) == 32);

constexpr int PACKED_NONE = 12;  // no man on the square

// The unpacked form the trainer and the tests read: a man code per square.
struct PackedBoard {
    uint8_t square[64];  // side * 6 + type, or PACKED_NONE
    int sideToMove;
    int score;           // White's view
    int result;          // 0, 1, 2 as above
};


PackedPosition pack_position(const Position& p, int whiteScore, int result, int gamePly);
// False for a record no legal position gives (men beyond 32, codes out of
// range, a count that disagrees with the bits).
bool unpack_position(const PackedPosition& r, PackedBoard& out);
// A FEN of the men and the side to move (no castling, no en passant).
std::string packed_fen(const PackedBoard& b);

struct PackedHeader {
    char magic[8];
    uint32_t version;
    uint32_t recordSize;
    uint64_t count;
    uint64_t games;
    uint64_t dataHash;    // FNV-1a of the records in order
    uint32_t seed;
    uint32_t nodes;
    uint32_t worker;
    uint32_t workers;
    uint64_t headerHash;  // FNV-1a of the 56 bytes above
};
static_assert(sizeof(PackedHeader) == 64);

uint64_t fnv1a(const void* data, std::size_t bytes, uint64_t hash = 14695981039346656037ull);
PackedHeader new_packed_header(uint32_t seed, uint32_t nodes, uint32_t worker, uint32_t workers);
void seal_header(PackedHeader& h);
// Reads and checks the header of an open file: magic, version, record
// size, header hash, and a length that holds the records counted (more
// bytes are allowed: an append cut short). The message says what is wrong.
bool read_packed_header(std::FILE* f, PackedHeader& h, std::string& error);

// Appends records to a file and keeps its header true after every batch,
// so that a run stopped at any point leaves a file that can be read or
// continued.
class PackedWriter {
public:
    // Opens path: a new file with these parameters, or an existing one
    // written with the same parameters, cut back to the records its header
    // counts. False with a message otherwise.
    bool open(const std::string& path, uint32_t seed, uint32_t nodes, uint32_t worker, uint32_t workers,
              std::string& error);
    // Writes the batch (one game's positions) and the header.
    bool append(const std::vector<PackedPosition>& batch);
    bool close();
    ~PackedWriter();
    const PackedHeader& header() const { return head; }

private:
    std::FILE* file = nullptr;
    PackedHeader head{};
};

// Reads every record of one file, checking the data hash. False with a
// message on any fault.
bool read_packed_file(const std::string& path, std::vector<PackedPosition>& out, std::string& error);

// Writes the records of all inputs, in order, to a new file.
bool merge_packed_files(const std::string& out, const std::vector<std::string>& inputs, std::string& error);

// Whether a file name asks for the binary form (it ends in ".bin").
bool is_packed_name(const std::string& path);
