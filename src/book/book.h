// The opening book: known positions compiled in as constant data, each with
// up to six weighted candidate moves. A probe encodes the position as a
// 64-square book board, hashes it with bookKeys, looks the key up (and,
// failing that, the key of the colour-reversed board) and draws one of the
// stored moves by weight. The caller checks the text with parse_move.
//
// Table layout, 32-byte records, integers little-endian. Record 0 is the
// header: bytes 0-3 the number of entries, 20-21 the fewest men on the board
// for a probe, the rest zero. Records 1..count are entries sorted by the
// unsigned 64-bit key: bytes 0-3 key low half, 4-7 key high half, 8-13 zero,
// 14-19 six signed weights, 20-31 six 16-bit moves, the list ending at the
// first 0. A move holds the from-square in bits 0-5, the to-square in bits
// 6-11 (book squares, a1 = 0, h1 = 7, a8 = 63) and a promotion piece in bits
// 12-14 (2 knight, 3 bishop, 4 rook, 5 queen; anything else: none).
#pragma once

#include <cstddef>
#include <cstdint>

#include "position/position.h"

constexpr int BOOK_RECORD_BYTES = 32;
constexpr int BOOK_MAX_MOVES = 6;
// 64 squares, the side to move, the en passant square (0: none).
constexpr int BOOK_BOARD_BYTES = 66;
// Codes 1..6 are White's pawn..king, 7 a White rook still carrying a
// castling right; Black's are the same plus 8.
constexpr int BOOK_BLACK_BIT = 8;
constexpr int BOOK_CASTLE_ROOK = 7;

// One entry as laid out in its record.
struct BookEntry {
    uint32_t keyLow;
    uint32_t keyHigh;
    uint8_t reserved[6];
    int8_t weights[BOOK_MAX_MOVES];
    uint16_t moves[BOOK_MAX_MOVES];
};
static_assert(sizeof(BookEntry) == BOOK_RECORD_BYTES);

struct OpeningBook {
    const uint8_t* table;
    int count;
    int minPieces;
    // The last lookup: the entry found, with its moves mirrored back when it
    // was found through the colour-reversed board, and its number of moves.
    BookEntry entry;
    int moveCount;
    // The last answer of bookMove, zero terminated.
    char moveText[6];
};

extern OpeningBook openingBook;

// The compiled table (generated from src/book/lines.txt).
extern const uint8_t BookTable[];
extern const std::size_t BOOK_TABLE_BYTES;

// A board square as a book square, and back.
constexpr int book_square(Square sq) { return 8 * (7 - row_of(sq)) + file_of(sq); }
constexpr Square board_square(int bookSq) { return make_square(7 - bookSq / 8, bookSq % 8); }
// Ranks mirrored, files kept.
constexpr int mirror_book_square(int bookSq) { return bookSq % 8 + 56 - 8 * (bookSq / 8); }

constexpr uint16_t book_move_code(int from, int to, int promotion) {
    return uint16_t(from | (to << 6) | ((promotion & 7) << 12));
}

void encode_book_board(const Position& p, uint8_t board[BOOK_BOARD_BYTES]);
// Colours exchanged and ranks mirrored, the side to move flipped.
void reverse_book_board(const uint8_t board[BOOK_BOARD_BYTES], uint8_t reversed[BOOK_BOARD_BYTES]);
HashKey book_key(const uint8_t board[BOOK_BOARD_BYTES]);

// Reads count and minimum from a table's header; the count is cut down to
// what the given size can hold. The start-up state uses BookTable.
void book_use_table(const uint8_t* table, std::size_t bytes);
// Index (1..count) of the entry with this key, or 0.
int book_find(HashKey key);
void read_book_entry(int index, BookEntry& entry);

// Steps up to the choice: fills openingBook.entry and moveCount and returns
// the number of moves, 0 when the position is not probed, not found or has
// no moves.
int book_lookup(const Position& p);
// The weighted draw over the first moveCount moves: passes over the moves in
// order, each taken when its weight exceeds draw() & 3; after a failed pass
// one more draw ends the choice when the pass number exceeds it. Index of
// the chosen move, or -1.
int choose_book_move(const BookEntry& entry, int moveCount, int (*draw)());
// From, to and an upper-case promotion letter (N, B, R, Q) into a buffer of
// at least 6 bytes.
void format_book_move(uint16_t move, char* text);

// The book's move for p as coordinate text in openingBook.moveText, or an
// empty text. Draws with rand(), seeded from the clock at start-up.
const char* bookMove(const Position& p);
