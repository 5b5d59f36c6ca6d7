/*
 * Turns engine positions into fixed 32-byte records and back, and keeps files of them that can be
 * continued, checked and joined. A record goes from pack_position to PackedWriter::append, later
 * comes back through read_packed_file, and is opened up by unpack_position. Two FNV-1a hashes
 * guard a file: one runs over the records in order and is carried forward as they are added, the
 * other covers the header and must be renewed by seal_header after a field changes. Records are
 * written before the header that counts them, which lets open() cut off an unfinished batch.
 */
#include "train/packed.h"

#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace {

constexpr char MAGIC[8] = {'I', 'X', 'O', 'D', 'A', 'T', 'A', '\n'};
constexpr uint32_t VERSION = 1;
// The hash stops short of its own field, so storing it does not alter what it covers.
constexpr std::size_t HASHED_HEADER = offsetof(PackedHeader, headerHash);

// Leaves the file position at the end, so callers must seek before they read. A failure gives -1,
// which the header check treats as too short.
long file_length(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    return std::ftell(f);
}

}  // namespace

// Passing an earlier result as the starting hash continues it: hashing A and then B this way
// equals hashing A followed by B in one go. append and merge_packed_files depend on this. With
// zero bytes the hash comes back unchanged and data is not read, so null is allowed.
uint64_t fnv1a(const void* data, std::size_t bytes, uint64_t hash) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
    return hash;
}

PackedPosition pack_position(const Position& p, int whiteScore, int result, int gamePly) {
    PackedPosition r{};
    int n = 0;
    for (int i = 0; i < 64; ++i) {
        const SquareInfo& s = p.board[index_to_square(i)];
        if (s.type == EMPTY) continue;
        r.occupied |= 1ull << i;
        // Two men share a byte. The fourth man (n = 3) goes into the high nibble of men[1]; a
        // black pawn there has code 1 * 6 + 5 = 11. Past 32 men nothing more is stored, but n
        // still rises, so unpack_position refuses the record.
        if (n < 32) r.men[n / 2] |= uint8_t((s.side * 6 + s.type) << (4 * (n & 1)));
        ++n;
    }
    r.menCount = uint8_t(n);
    // Clamped before the cast, since a score outside 16 bits would otherwise wrap and could change
    // sign.
    r.score = int16_t(whiteScore < -32000 ? -32000 : whiteScore > 32000 ? 32000 : whiteScore);
    r.result = uint8_t(result);
    r.flags = p.sideToMove == BLACK ? 1 : 0;
    r.gamePly = uint16_t(gamePly < 0 ? 0 : gamePly > 65535 ? 65535 : gamePly);
    r.fiftyCount = uint8_t(p.fiftyCount < 0 ? 0 : p.fiftyCount > 255 ? 255 : p.fiftyCount);
    return r;
}

// On false, out may be partly filled and must not be used.
bool unpack_position(const PackedPosition& r, PackedBoard& out) {
    const int n = __builtin_popcountll(r.occupied);
    // The bound of 32 also keeps the loop below inside the 16 bytes of men.
    if (n > 32 || n != r.menCount || r.result > 2 || (r.flags & ~1u) != 0) return false;
    std::memset(out.square, PACKED_NONE, sizeof out.square);
    int k = 0, kings[2] = {0, 0};
    // Clearing the lowest set bit visits squares in rising order, the order in which pack_position
    // stored the nibbles; k counts the men along with it.
    for (uint64_t bits = r.occupied; bits; bits &= bits - 1, ++k) {
        const int code = (r.men[k / 2] >> (4 * (k & 1))) & 15;
        // Codes 12 to 15 name no man, and 12 would be taken for an empty square later.
        if (code >= 12) return false;
        if (code % 6 == KING) ++kings[code / 6];
        out.square[__builtin_ctzll(bits)] = uint8_t(code);
    }
    // Later code looks up one king of each side, so a board without exactly that is refused.
    if (kings[0] != 1 || kings[1] != 1) return false;
    out.sideToMove = r.flags & 1 ? BLACK : WHITE;
    out.score = r.score;
    out.result = r.result;
    return true;
}

std::string packed_fen(const PackedBoard& b) {
    static constexpr char LETTERS[] = "KQRBNPkqrbnp";
    std::string fen;
    // A FEN starts at rank 8 while squares count from a1, hence the downward loop. Empty squares
    // are gathered in gap until a man or the end of the rank: a lone white king on e1 gives 4K3.
    for (int rank = 7; rank >= 0; --rank) {
        int gap = 0;
        for (int file = 0; file < 8; ++file) {
            const int code = b.square[rank * 8 + file];
            if (code == PACKED_NONE) {
                ++gap;
                continue;
            }
            if (gap) fen += char('0' + gap);
            gap = 0;
            fen += LETTERS[code];
        }
        if (gap) fen += char('0' + gap);
        if (rank) fen += '/';
    }
    fen += b.sideToMove == WHITE ? " w - -" : " b - -";
    return fen;
}

PackedHeader new_packed_header(uint32_t seed, uint32_t nodes, uint32_t worker, uint32_t workers) {
    PackedHeader h{};
    std::memcpy(h.magic, MAGIC, sizeof MAGIC);
    h.version = VERSION;
    h.recordSize = sizeof(PackedPosition);
    // The hash of no bytes is the starting value, from which append goes on.
    h.dataHash = fnv1a(nullptr, 0);
    h.seed = seed;
    h.nodes = nodes;
    h.worker = worker;
    h.workers = workers;
    seal_header(h);
    return h;
}

void seal_header(PackedHeader& h) { h.headerHash = fnv1a(&h, HASHED_HEADER); }

bool read_packed_header(std::FILE* f, PackedHeader& h, std::string& error) {
    const long length = file_length(f);
    // The length check moved the position to the end, so it is set back before reading.
    if (length < long(sizeof h) || std::fseek(f, 0, SEEK_SET) != 0 || std::fread(&h, sizeof h, 1, f) != 1) {
        error = "too short for a data file";
        return false;
    }
    if (std::memcmp(h.magic, MAGIC, sizeof MAGIC) != 0) {
        error = "not a data file";
        return false;
    }
    if (h.version != VERSION || h.recordSize != sizeof(PackedPosition)) {
        error = "unknown version or record size";
        return false;
    }
    if (h.headerHash != fnv1a(&h, HASHED_HEADER)) {
        error = "header checksum mismatch";
        return false;
    }
    // Dividing the length avoids the overflow that multiplying a huge count could bring. With 100
    // bytes after the header, 100 / 32 = 3, so a count of 4 is refused.
    if (h.count > uint64_t(length - long(sizeof h)) / sizeof(PackedPosition)) {
        error = "shorter than its header says";
        return false;
    }
    return true;
}

bool PackedWriter::open(const std::string& path, uint32_t seed, uint32_t nodes, uint32_t worker,
                        uint32_t workers, std::string& error) {
    close();
    // This mode opens an existing file without emptying it; the one further down creates a new
    // file.
    file = std::fopen(path.c_str(), "r+b");
    if (file) {
        PackedHeader h;
        if (!read_packed_header(file, h, error)) {
            error = path + ": " + error;
            close();
            return false;
        }
        if (h.seed != seed || h.nodes != nodes || h.worker != worker || h.workers != workers) {
            error = path + ": written with other parameters (seed, nodes or workers)";
            close();
            return false;
        }
        // Records past the count were cut short by a stop; the count is
        // only raised once they are all on disk.
        const long keep = long(sizeof h + h.count * sizeof(PackedPosition));
        // With a count of 10 the file is cut to 64 + 320 = 384 bytes, so the next batch follows
        // directly on the last counted record.
        if (std::fflush(file) != 0 || ftruncate(fileno(file), keep) != 0 || std::fseek(file, 0, SEEK_END) != 0) {
            error = path + ": cannot be cut back to its records";
            close();
            return false;
        }
        // Taking over the stored header lets the counts and the data hash continue from the
        // earlier run.
        head = h;
        return true;
    }
    file = std::fopen(path.c_str(), "w+b");
    if (!file) {
        error = path + ": cannot be written";
        return false;
    }
    head = new_packed_header(seed, nodes, worker, workers);
    if (std::fwrite(&head, sizeof head, 1, file) != 1 || std::fflush(file) != 0) {
        error = path + ": cannot be written";
        close();
        return false;
    }
    return true;
}

bool PackedWriter::append(const std::vector<PackedPosition>& batch) {
    if (!file) return false;
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    if (!batch.empty() && std::fwrite(batch.data(), sizeof batch[0], batch.size(), file) != batch.size())
        return false;
    if (std::fflush(file) != 0) return false;
    head.count += batch.size();
    // Every successful write of a batch counts as one game, even when the batch is empty.
    head.games += 1;
    head.dataHash = fnv1a(batch.data(), batch.size() * sizeof(PackedPosition), head.dataHash);
    seal_header(head);
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(&head, sizeof head, 1, file) == 1 &&
           std::fflush(file) == 0;
}

bool PackedWriter::close() {
    if (!file) return true;
    const bool ok = std::fclose(file) == 0;
    file = nullptr;
    return ok;
}

PackedWriter::~PackedWriter() { close(); }

bool read_packed_file(const std::string& path, std::vector<PackedPosition>& out, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": cannot be read";
        return false;
    }
    PackedHeader h;
    bool ok = read_packed_header(f, h, error);
    if (ok) {
        const std::size_t first = out.size();
        // The header check has already bounded count by the file's length, so this cannot ask for
        // more than the file holds.
        out.resize(first + h.count);
        ok = std::fseek(f, sizeof h, SEEK_SET) == 0 &&
             std::fread(out.data() + first, sizeof(PackedPosition), h.count, f) == h.count;
        if (!ok) error = "cannot be read";
        else if (fnv1a(out.data() + first, h.count * sizeof(PackedPosition)) != h.dataHash) {
            error = "data checksum mismatch";
            ok = false;
        }
        // Records are added behind what out already held; on a fault it shrinks back to just that.
        if (!ok) out.resize(first);
    }
    std::fclose(f);
    if (!ok) error = path + ": " + error;
    return ok;
}

bool merge_packed_files(const std::string& outPath, const std::vector<std::string>& inputs, std::string& error) {
    PackedHeader head = new_packed_header(0, 0, 0, 0);
    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    if (!out) {
        error = outPath + ": cannot be written";
        return false;
    }
    // This header only holds the place; the final counts and hash replace it once all inputs are
    // copied.
    bool ok = std::fwrite(&head, sizeof head, 1, out) == 1;
    std::vector<PackedPosition> records;
    for (const std::string& in : inputs) {
        if (!ok) break;
        records.clear();
        // One file at a time: a merged file of tens of millions fits, a
        // copy of all of them at once might not.
        if (!read_packed_file(in, records, error)) {
            ok = false;
            break;
        }
        PackedHeader h;
        std::FILE* f = std::fopen(in.c_str(), "rb");
        std::string ignored;
        // read_packed_file hands back records alone, so the header is read again for its number of
        // games.
        if (f && read_packed_header(f, h, ignored)) head.games += h.games;
        if (f) std::fclose(f);
        ok = records.empty() || std::fwrite(records.data(), sizeof records[0], records.size(), out) == records.size();
        head.count += records.size();
        head.dataHash = fnv1a(records.data(), records.size() * sizeof(PackedPosition), head.dataHash);
    }
    if (ok) {
        seal_header(head);
        ok = std::fseek(out, 0, SEEK_SET) == 0 && std::fwrite(&head, sizeof head, 1, out) == 1;
        if (!ok) error = outPath + ": cannot be written";
    }
    // Closing flushes what is still buffered, so a full disk may show up only here. An earlier
    // message is kept.
    if (std::fclose(out) != 0 && ok) {
        error = outPath + ": cannot be written";
        ok = false;
    }
    if (!ok) std::remove(outPath.c_str());
    return ok;
}

bool is_packed_name(const std::string& path) {
    // The size test comes first, because the unsigned subtraction would wrap for a shorter name.
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".bin") == 0;
}
