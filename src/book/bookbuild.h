// Building the opening book table from its text source: every line is
// played from the initial position with the engine's own move code, each
// position before a move is keyed as a book board, and the moves met there
// are merged. Used by the bookgen program and by the tests that check the
// compiled table against its source.
//
// Works on a board and move lists of its own, with the engine's tables, so
// those must be built (init_tables) first; the game is left alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int BOOK_MIN_PIECES = 25;
constexpr int BOOK_MIN_LINE_PLIES = 8;
constexpr int BOOK_MAX_LINE_PLIES = 20;

struct BookBuild {
    std::vector<uint8_t> table;  // header record and entries, as compiled in
    std::string error;           // empty when the build succeeded
    std::vector<std::string> notes;
    int lines;
};

BookBuild build_book(const std::string& text);

// The C++ source file holding a table.
std::string book_table_source(const std::vector<uint8_t>& table);
