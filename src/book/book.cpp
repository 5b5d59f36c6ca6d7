/*
 * Answers a position with a stored opening move by binary search in a byte table. The board
 * becomes 64 piece codes plus side and en passant bytes, these are hashed to a key, and a second
 * probe with colours exchanged lets one entry serve both sides. A hit is decoded into
 * openingBook.entry, a weighted draw picks a move and the result is written as text. Lookup,
 * entry, move count and text all live in the one global openingBook, so each new probe overwrites
 * the last.
 */
#include "book/book.h"

#include <cstdlib>
#include <ctime>

#include "position/tables.h"

namespace {

// Marks a square whose contents have no book code; such a board is never
// looked up.
constexpr uint8_t NO_CODE = 0xFF;
constexpr int HEADER_MIN_PIECES_OFFSET = 20;
constexpr int ENTRY_WEIGHTS_OFFSET = 14;
constexpr int ENTRY_MOVES_OFFSET = 20;

// Bytes are widened before shifting: a plain byte promotes to int, where a shift by 24 could reach
// the sign bit.
inline uint32_t read_u32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

inline uint16_t read_u16(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

inline HashKey book_key_entry(int code, int bookSq) {
    const uint32_t* k = bookKeys[code * 64 + bookSq];
    return {k[0], k[1]};
}

// Only the rank-3 and rank-6 squares can be en passant targets.
constexpr bool is_ep_byte(int ep) { return ep >= 16 && ep <= 47; }

// A rook on its corner keeps its own code while its side may castle there.
int rook_right(Square sq) {
    // Board indices run 16 to a row with rank 8 first, so 119 is h1, 112 a1, 7 h8 and 0 a8.
    switch (sq) {
    case 119: return WHITE_KINGSIDE;
    case 112: return WHITE_QUEENSIDE;
    case 7: return BLACK_KINGSIDE;
    case 0: return BLACK_QUEENSIDE;
    default: return 0;
    }
}

uint8_t square_code(const Position& p, Square sq) {
    const SquareInfo& s = p.board[sq];
    if (s.type == EMPTY && s.side == NO_SIDE) return 0;
    if (s.type < KING || s.type > PAWN || (s.side != WHITE && s.side != BLACK)) return NO_CODE;
    int code = 6 - s.type;
    if (s.type == ROOK) {
        const int right = rook_right(sq);
        // The rook must belong to the side that owns the corner: a white rook standing on h8 says
        // nothing about Black's right there.
        const bool own = (s.side == WHITE) == (right == WHITE_KINGSIDE || right == WHITE_QUEENSIDE);
        if (right != 0 && own && (p.castling & right)) code = BOOK_CASTLE_ROOK;
    }
    return uint8_t(s.side == BLACK ? code + BOOK_BLACK_BIT : code);
}

OpeningBook book_state(const uint8_t* table, std::size_t bytes) {
    OpeningBook b{};
    b.table = table;
    // Below one record, the subtraction for room would wrap around; returning with count 0 also
    // keeps book_find from touching a null table.
    if (table == nullptr || bytes < BOOK_RECORD_BYTES) return b;
    const int32_t count = int32_t(read_u32(table));
    // One record is the header: 100 bytes hold three whole records, so at most two entries.
    const std::size_t room = bytes / BOOK_RECORD_BYTES - 1;
    b.count = count < 0 ? 0 : std::size_t(count) > room ? int(room) : count;
    b.minPieces = int16_t(read_u16(table + HEADER_MIN_PIECES_OFFSET));
    return b;
}

OpeningBook start_book() {
    std::srand(unsigned(std::time(nullptr)));
    return book_state(BookTable, BOOK_TABLE_BYTES);
}

}  // namespace

// Runs before main. The generated table and its size are constant-initialised, so they are ready
// whatever order the source files initialise in.
OpeningBook openingBook = start_book();

void encode_book_board(const Position& p, uint8_t board[BOOK_BOARD_BYTES]) {
    for (int i = 0; i < 64; ++i) board[i] = square_code(p, board_square(i));
    board[64] = uint8_t(p.sideToMove == BLACK ? 1 : 0);
    board[65] = uint8_t(p.epSquare != 0 && on_board(p.epSquare) ? book_square(p.epSquare) : 0);
}

void reverse_book_board(const uint8_t board[BOOK_BOARD_BYTES], uint8_t reversed[BOOK_BOARD_BYTES]) {
    for (int i = 0; i < 64; ++i) {
        const uint8_t code = board[i];
        reversed[mirror_book_square(i)] = code == 0 || code == NO_CODE ? code : uint8_t(code ^ BOOK_BLACK_BIT);
    }
    reversed[64] = uint8_t(board[64] ^ 1);
    reversed[65] = is_ep_byte(board[65]) ? uint8_t(mirror_book_square(board[65])) : board[65];
}

HashKey book_key(const uint8_t board[BOOK_BOARD_BYTES]) {
    HashKey key = {0, 0};
    for (int i = 0; i < 64; ++i)
        if (board[i] != 0 && board[i] < 16) key_xor(key, book_key_entry(board[i], i));
    // Piece codes are 1 to 7 and 9 to 15, so rows 8 and 0 of the keys are free for the side to
    // move and the en passant square.
    if (board[64] == 1) key_xor(key, book_key_entry(8, 0));
    if (is_ep_byte(board[65])) key_xor(key, book_key_entry(0, board[65]));
    return key;
}

// Only the pointer is kept, so the table must outlive its use; the last lookup and move text are
// cleared too.
void book_use_table(const uint8_t* table, std::size_t bytes) { openingBook = book_state(table, bytes); }

int book_find(HashKey key) {
    const uint64_t wanted = key_value(key);
    // Starts at 1 because record 0 is the header, which also leaves 0 free to mean not found. The
    // records must ascend by the full 64-bit key.
    int low = 1, high = openingBook.count;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const uint8_t* record = openingBook.table + std::size_t(middle) * BOOK_RECORD_BYTES;
        const uint64_t value = uint64_t(read_u32(record + 4)) << 32 | read_u32(record);
        if (value == wanted) return middle;
        if (value < wanted)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return 0;
}

void read_book_entry(int index, BookEntry& entry) {
    entry = BookEntry{};
    if (index < 1 || index > openingBook.count) return;
    const uint8_t* record = openingBook.table + std::size_t(index) * BOOK_RECORD_BYTES;
    entry.keyLow = read_u32(record);
    entry.keyHigh = read_u32(record + 4);
    for (int i = 0; i < 6; ++i) entry.reserved[i] = record[8 + i];
    for (int i = 0; i < BOOK_MAX_MOVES; ++i) {
        entry.weights[i] = int8_t(record[ENTRY_WEIGHTS_OFFSET + i]);
        entry.moves[i] = read_u16(record + ENTRY_MOVES_OFFSET + 2 * i);
    }
}

int book_lookup(const Position& p) {
    // Cleared first, so that every early return leaves no moves from an earlier probe.
    openingBook.entry = BookEntry{};
    openingBook.moveCount = 0;

    uint8_t board[BOOK_BOARD_BYTES];
    encode_book_board(p, board);
    int men = 0;
    for (int i = 0; i < 64; ++i) {
        if (board[i] > 15) return 0;
        if (board[i] != 0) ++men;
    }
    if (men < openingBook.minPieces) return 0;

    int index = book_find(book_key(board));
    bool reversed = false;
    if (index == 0) {
        uint8_t other[BOOK_BOARD_BYTES];
        reverse_book_board(board, other);
        index = book_find(book_key(other));
        reversed = true;
    }
    if (index == 0) return 0;

    BookEntry& e = openingBook.entry;
    read_book_entry(index, e);
    int n = 0;
    while (n < BOOK_MAX_MOVES && e.moves[n] != 0) ++n;
    if (reversed) {
        for (int i = 0; i < n; ++i) {
            // The stored moves fit the reversed board, and mirroring is its own inverse: e2e4 (12
            // to 28) becomes e7e5 (52 to 36).
            const int from = mirror_book_square(e.moves[i] & 63);
            const int to = mirror_book_square((e.moves[i] >> 6) & 63);
            e.moves[i] = uint16_t((e.moves[i] & 0xF000) | from | to << 6);
        }
    }
    openingBook.moveCount = n;
    return n;
}

int choose_book_move(const BookEntry& entry, int moveCount, int (*draw)()) {
    // Weight 4 or more beats any draw, 0 or less none. With weights 3 and 1 and evenly spread
    // draws, the first pass takes the first move 3 times in 4 and the second 1 time in 16, so
    // stored order matters.
    for (int pass = 1;; ++pass) {
        for (int i = 0; i < moveCount; ++i)
            if (entry.weights[i] > (draw() & 3)) return i;
        // Every pass number above 3 exceeds any draw, so this ends.
        if (pass > (draw() & 3)) return -1;
    }
}

void format_book_move(uint16_t move, char* text) {
    const int from = move & 63, to = (move >> 6) & 63;
    text[0] = char('a' + from % 8);
    text[1] = char('1' + from / 8);
    text[2] = char('a' + to % 8);
    text[3] = char('1' + to / 8);
    int length = 4;
    switch ((move >> 12) & 7) {
    case 2: text[length++] = 'N'; break;
    case 3: text[length++] = 'B'; break;
    case 4: text[length++] = 'R'; break;
    case 5: text[length++] = 'Q'; break;
    default: break;
    }
    text[length] = 0;
}

const char* bookMove(const Position& p) {
    char* text = openingBook.moveText;
    text[0] = 0;
    // The book knows the normal start only; even its position 518 is a
    // Chess960 game of other castling rules.
    if (p.chess960) return text;
    const int n = book_lookup(p);
    if (n == 0) return text;
    const int chosen = choose_book_move(openingBook.entry, n, std::rand);
    // A draw that ends in -1 leaves the text empty, just like a position not in the book.
    if (chosen >= 0) format_book_move(openingBook.entry.moves[chosen], text);
    return text;
}
