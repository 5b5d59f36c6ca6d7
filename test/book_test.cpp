// The opening book: the compiled table against its source lines, the
// replay of every stored move, the probe (direct, colour-reversed, refused)
// and the weighted choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/bookbuild.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/threads.h"

namespace {

// Reads a file under the source tree as raw bytes; binary mode leaves line endings alone, so the
// text can be compared exactly with what the generator makes. A file that cannot be opened gives
// an empty string, not an error, so a caller has to check for that.
std::string read_source(const char* relative) {
    std::ifstream in(std::string(IXO_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string move_text(uint16_t move) {
    // Eight bytes hold the longest text, five characters such as "e7e8Q" and the terminator.
    char text[8];
    format_book_move(move, text);
    return text;
}

// The moves and weights of the last lookup as "e2e4:3" words.
std::vector<std::string> looked_up_moves() {
    // Reads the shared openingBook, so book_lookup must come first and the next lookup replaces
    // what is seen here.
    std::vector<std::string> words;
    for (int i = 0; i < openingBook.moveCount; ++i)
        words.push_back(move_text(openingBook.entry.moves[i]) + ":" +
                        std::to_string(openingBook.entry.weights[i]));
    return words;
}

// Plays coordinate moves on the game's position, as the command loop does.
void play(std::initializer_list<const char*> moves) {
    // A failed ASSERT leaves only this helper, not the test that called it. After each move the
    // ply goes back to 1 and the moves are generated for the new position before the next text is
    // parsed.
    for (const char* text : moves) {
        Move m;
        ASSERT_TRUE(parse_move(main_searcher(), text, m)) << text;
        ASSERT_EQ(make_move(main_searcher(), m), 1) << text;
        main_searcher().ply = 1;
        generate_moves(main_searcher());
    }
}

// The same two steps the book's keys come from: the position is encoded to a fixed number of
// bytes, then those bytes are hashed. It gives the direct key only; the colour-reversed one is
// left to book_lookup.
HashKey key_of(const Position& p) {
    uint8_t board[BOOK_BOARD_BYTES];
    encode_book_board(p, board);
    return book_key(board);
}

// One record for make_table. Each pair is a move code and its weight; a record has room for six,
// and make_table does not check the number.
struct FixtureEntry {
    HashKey key;
    std::vector<std::pair<uint16_t, int>> moves;
};

// A table in the compiled layout, sorted as the probe expects.
std::vector<uint8_t> make_table(std::vector<FixtureEntry> entries, int minPieces) {
    std::sort(entries.begin(), entries.end(),
              [](const FixtureEntry& a, const FixtureEntry& b) { return key_value(a.key) < key_value(b.key); });
    // Record 0 is the header, so entries are numbered from 1 and book_find can use 0 for "not
    // found". The zero fill matters too: a zero move ends an entry's list.
    std::vector<uint8_t> table((entries.size() + 1) * BOOK_RECORD_BYTES, 0);
    // Writes the low byte first, whatever the host's byte order: put(0, 3, 4) stores 3, 0, 0, 0.
    auto put = [&table](std::size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) table[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, uint32_t(entries.size()), 4);
    put(20, uint32_t(minPieces), 2);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const std::size_t at = (e + 1) * BOOK_RECORD_BYTES;
        put(at, entries[e].key.low, 4);
        put(at + 4, entries[e].key.high, 4);
        for (std::size_t i = 0; i < entries[e].moves.size(); ++i) {
            // Weights take one byte each from offset 14 and moves two bytes each from offset 20,
            // so move 2 of a record has its weight at 16 and its code at 24.
            table[at + 14 + i] = uint8_t(entries[e].moves[i].second);
            put(at + 20 + 2 * i, entries[e].moves[i].first, 2);
        }
    }
    return table;
}

// Turns "e2e4" or "e7e8Q" into a move code. Squares run from a1 = 0 to h8 = 63, so e2 is 4 + 8 * 1
// = 12 and e4 is 28. The text needs at least four characters; without a promotion text[4] is the
// terminator and the default case leaves 0.
uint16_t code(const char* text) {
    auto sq = [](const char* s) { return (s[0] - 'a') + 8 * (s[1] - '1'); };
    int promotion = 0;
    switch (text[4]) {
    case 'N': promotion = 2; break;
    case 'B': promotion = 3; break;
    case 'R': promotion = 4; break;
    case 'Q': promotion = 5; break;
    default: break;
    }
    return book_move_code(sq(text), sq(text + 2), promotion);
}

// The tests share two globals, the book and the main searcher. SetUp puts both in a known state,
// the compiled table and the initial position, and TearDown puts the compiled table back so that a
// test's own local table is not left installed after it.
class BookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    void SetUp() override {
        book_use_table(BookTable, BOOK_TABLE_BYTES);
        ASSERT_TRUE(set_up(main_searcher(), START_FEN));
    }
    void TearDown() override { book_use_table(BookTable, BOOK_TABLE_BYTES); }

    // Depth-first through the book's own moves from the current position:
    // every stored move must be playable, and the entries met are collected.
    void walk(std::set<int>& seen, std::vector<std::string>& fens) {
        // Only the direct key is looked up, so an entry counts as met when its own position
        // arises. The seen set makes the walk end: a position reached by another move order, or
        // repeated, is not entered twice.
        const int index = book_find(key_of(main_searcher().pos));
        if (index == 0 || !seen.insert(index).second) return;
        char fen[FEN_BUFFER_SIZE];
        write_fen(main_searcher().pos, fen);
        fens.push_back(fen);
        int men = 0;
        // The board array has 128 slots of which on_board accepts the real squares; each occupied
        // one adds 1. The bound of 25 is the same as the header's minPieces, so no entry is stored
        // that the probe would turn down for its number of men.
        for (int sq = 0; sq < 128; ++sq) men += on_board(sq) && main_searcher().pos.board[sq].type != EMPTY;
        EXPECT_GE(men, 25) << fen;
        // Each level of the recursion needs its own copy, since the loop goes on with it after
        // deeper levels have read other entries.
        BookEntry e;
        read_book_entry(index, e);
        for (int i = 0; i < BOOK_MAX_MOVES && e.moves[i] != 0; ++i) {
            const std::string text = move_text(e.moves[i]);
            Move m;
            ASSERT_TRUE(parse_move(main_searcher(), text.c_str(), m)) << fen << " " << text;
            ASSERT_EQ(make_move(main_searcher(), m), 1) << fen << " " << text;
            generate_moves(main_searcher());
            walk(seen, fens);
            unmake_move(main_searcher());
            // A failed ASSERT in a deeper call returns from that call alone, so each level has to
            // stop by itself. The test stands after unmake_move so that this level's move is taken
            // back first.
            if (HasFatalFailure()) return;
        }
    }
};

TEST_F(BookTest, CompiledTableIsWhatTheGeneratorMakesFromTheLines) {
    const std::string lines = read_source("src/book/lines.txt");
    ASSERT_FALSE(lines.empty());
    const BookBuild book = build_book(lines);
    ASSERT_EQ(book.error, "");
    EXPECT_TRUE(book.notes.empty());
    // This has to be an ASSERT: the memcmp below reads BOOK_TABLE_BYTES from the built table and
    // would run past the end of a shorter one.
    ASSERT_EQ(book.table.size(), BOOK_TABLE_BYTES);
    EXPECT_EQ(std::memcmp(book.table.data(), BookTable, BOOK_TABLE_BYTES), 0);
    EXPECT_EQ(book_table_source(book.table), read_source("src/book/booktable.cpp"))
        << "regenerate with: cmake --build BUILD --target book";
}

TEST_F(BookTest, HeaderAndEntriesKeepTheirLayout) {
    EXPECT_EQ(openingBook.count, 923);
    EXPECT_EQ(openingBook.minPieces, 25);
    ASSERT_EQ(BOOK_TABLE_BYTES, 924u * BOOK_RECORD_BYTES);
    // Bytes 0 to 3 hold the count, and the two bytes from 20 hold minPieces, low byte first; 25
    // fits in the first of them, so byte 21 is 0 like the rest.
    for (int i = 4; i < 32; ++i)
        EXPECT_EQ(BookTable[i], i == 20 ? 25 : 0) << "header byte " << i;

    uint64_t previous = 0;
    for (int index = 1; index <= openingBook.count; ++index) {
        BookEntry e;
        read_book_entry(index, e);
        const uint64_t key = uint64_t(e.keyHigh) << 32 | e.keyLow;
        // Strictly greater, so the check rules out duplicate keys as well as wrong order. The
        // first entry is exempt because it has no predecessor.
        EXPECT_TRUE(index == 1 || key > previous) << "entry " << index;
        previous = key;
        for (uint8_t r : e.reserved) EXPECT_EQ(r, 0);
        int n = 0;
        while (n < BOOK_MAX_MOVES && e.moves[n] != 0) ++n;
        EXPECT_GE(n, 1) << "entry " << index;
        // Used slots stand together at the front; from the first zero move on, both the moves and
        // the weights must be zero.
        for (int i = 0; i < BOOK_MAX_MOVES; ++i) {
            if (i < n) {
                EXPECT_GE(e.weights[i], 1);
                // Draws run from 0 to 3 and a move is taken when its weight is above the draw, so
                // 4 is already certain and 0 would never be taken.
                EXPECT_LE(e.weights[i], 4);
                // The bits from 12 up hold the promotion piece, and no compiled move promotes.
                EXPECT_EQ(e.moves[i] >> 12, 0) << "entry " << index << " move " << i;
            } else {
                EXPECT_EQ(e.weights[i], 0);
                EXPECT_EQ(e.moves[i], 0);
            }
        }
    }
}

TEST_F(BookTest, EveryStoredMoveIsLegalAndEveryEntryIsReached) {
    std::set<int> seen;
    std::vector<std::string> fens;
    walk(seen, fens);
    ASSERT_FALSE(HasFatalFailure());
    // Equal numbers mean that no entry is cut off from the initial position: each one can be
    // reached by playing stored moves.
    EXPECT_EQ(int(seen.size()), openingBook.count);
}

TEST_F(BookTest, InitialPositionAndFirstReplyOfferTheirMoves) {
    ASSERT_EQ(book_lookup(main_searcher().pos), 6);
    EXPECT_EQ(looked_up_moves(),
              (std::vector<std::string>{"e2e4:3", "d2d4:3", "g1f3:2", "c2c4:2", "b2b4:1", "f2f4:1"}));
    play({"e2e4"});
    ASSERT_EQ(book_lookup(main_searcher().pos), 6);
    EXPECT_EQ(looked_up_moves(),
              (std::vector<std::string>{"e7e5:3", "c7c5:3", "e7e6:2", "c7c6:2", "g8f6:2", "d7d6:2"}));
}

TEST_F(BookTest, LookupFindsEveryKeyAndAnswersMissingOnesWithZero) {
    std::set<uint64_t> stored;
    for (int index = 1; index <= openingBook.count; ++index) {
        BookEntry e;
        read_book_entry(index, e);
        stored.insert(uint64_t(e.keyHigh) << 32 | e.keyLow);
        EXPECT_EQ(book_find({e.keyLow, e.keyHigh}), index);
    }
    // A second loop, because a changed key can be judged missing only when all stored keys are
    // known.
    for (int index = 1; index <= openingBook.count; ++index) {
        BookEntry e;
        read_book_entry(index, e);
        // One neighbour differs in the lowest bit and so lies right beside a stored key; the other
        // differs in the highest bit and lies in the other half of the key range. A neighbour that
        // happens to be stored itself is skipped.
        for (HashKey near : {HashKey{e.keyLow ^ 1u, e.keyHigh}, HashKey{e.keyLow, e.keyHigh ^ 0x80000000u}})
            if (!stored.count(key_value(near))) {
                EXPECT_EQ(book_find(near), 0);
            }
    }
    // The two ends of the key range, where a search could step outside the table.
    EXPECT_EQ(book_find({0, 0}), 0);
    EXPECT_EQ(book_find({0xFFFFFFFFu, 0xFFFFFFFFu}), 0);
}

TEST_F(BookTest, ColourReversedPositionYieldsMirroredMoves) {
    // The initial set-up with Black to move is stored only as White's.
    ASSERT_TRUE(set_up(main_searcher(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -"));
    // The direct key is missing, so the six moves below can come only from the reversed lookup:
    // e2e4 is offered as e7e5 with its weight kept.
    EXPECT_EQ(book_find(key_of(main_searcher().pos)), 0);
    ASSERT_EQ(book_lookup(main_searcher().pos), 6);
    EXPECT_EQ(looked_up_moves(),
              (std::vector<std::string>{"e7e5:3", "d7d5:3", "g8f6:2", "c7c5:2", "b7b5:1", "f7f5:1"}));

    // Stored positions flipped through the position code give back their
    // own moves mirrored, each legal where it is offered.
    ASSERT_TRUE(set_up(main_searcher(), START_FEN));
    std::set<int> seen;
    std::vector<std::string> fens;
    walk(seen, fens);
    ASSERT_FALSE(HasFatalFailure());
    int checked = 0;
    // Every 37th position is enough: 923 positions give 25 samples, and more than 10 of them must
    // get past the "stored both ways" skip for the test to count.
    for (std::size_t i = 0; i < fens.size(); i += 37) {
        ASSERT_TRUE(set_up(main_searcher(), fens[i].c_str()));
        ASSERT_GT(book_lookup(main_searcher().pos), 0);
        // A copy, because the lookup after the flip writes over openingBook.entry.
        const BookEntry stored = openingBook.entry;
        const int n = openingBook.moveCount;
        flip_position(main_searcher().pos);
        // flip_position is given the position alone, so the searcher has to be told before moves
        // are parsed and made on it.
        position_changed(main_searcher(), SearchMemory::CLEAR);
        // When the flipped position has an entry of its own, that entry answers, and its moves
        // need not mirror the first ones.
        if (book_find(key_of(main_searcher().pos)) != 0) continue;  // stored both ways
        ASSERT_EQ(book_lookup(main_searcher().pos), n) << fens[i];
        for (int k = 0; k < n; ++k) {
            // The low six bits are the from square and the next six the to square. Mirroring swaps
            // the ranks and keeps the file: e2e4 is 12 to 28 and becomes 52 to 36, e7e5. The
            // promotion can be 0 since the compiled table has none.
            const uint16_t mirrored = book_move_code(mirror_book_square(stored.moves[k] & 63),
                                                     mirror_book_square((stored.moves[k] >> 6) & 63), 0);
            EXPECT_EQ(openingBook.entry.moves[k], mirrored) << fens[i];
            EXPECT_EQ(openingBook.entry.weights[k], stored.weights[k]);
            Move m;
            const std::string text = move_text(openingBook.entry.moves[k]);
            EXPECT_TRUE(parse_move(main_searcher(), text.c_str(), m) && make_move(main_searcher(), m)) << fens[i] << " " << text;
            // set_up leaves historyCount at 1, so a higher count means a move is there to take
            // back; the next move must be tried from the same position.
            if (main_searcher().pos.historyCount > 1) unmake_move(main_searcher());
        }
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

TEST_F(BookTest, ProbeRefusesFewMenAndEmptyEntries) {
    // Two positions one black pawn apart, on either side of the limit of 25: 24 men are refused
    // and exactly 25 accepted.
    const char* const men24 = "rnbqkbnr/4pppp/8/8/8/8/4PPPP/RNBQKBNR w KQkq -";
    const char* const men25 = "rnbqkbnr/3ppppp/8/8/8/8/4PPPP/RNBQKBNR w KQkq -";
    std::vector<FixtureEntry> entries;
    for (const char* fen : {men24, men25}) {
        ASSERT_TRUE(set_up(main_searcher(), fen));
        entries.push_back({key_of(main_searcher().pos), {{code("e2e4"), 4}}});
    }
    ASSERT_TRUE(set_up(main_searcher(), START_FEN));
    entries.push_back({key_of(main_searcher().pos), {}});

    const std::vector<uint8_t> strict = make_table(entries, 25);
    book_use_table(strict.data(), strict.size());
    ASSERT_TRUE(set_up(main_searcher(), men24));
    EXPECT_STREQ(bookMove(main_searcher().pos), "");
    ASSERT_TRUE(set_up(main_searcher(), men25));
    EXPECT_STREQ(bookMove(main_searcher().pos), "e2e4");
    // Found, but without moves: nothing, and no second lookup either.
    ASSERT_TRUE(set_up(main_searcher(), START_FEN));
    EXPECT_EQ(book_lookup(main_searcher().pos), 0);
    EXPECT_STREQ(bookMove(main_searcher().pos), "");

    const std::vector<uint8_t> loose = make_table(entries, 24);
    book_use_table(loose.data(), loose.size());
    ASSERT_TRUE(set_up(main_searcher(), men24));
    EXPECT_STREQ(bookMove(main_searcher().pos), "e2e4");

    // A header that claims more entries than the table holds is cut down.
    std::vector<uint8_t> lying = loose;
    // Byte 0 is the low byte of the count, so the header now claims 200 entries while the table
    // has room for three after it.
    lying[0] = 200;
    book_use_table(lying.data(), lying.size());
    EXPECT_EQ(openingBook.count, 3);
}

TEST_F(BookTest, MirrorKeepsPromotionsAndEnPassant) {
    ASSERT_TRUE(set_up(main_searcher(), "k7/4P3/8/8/8/8/8/4K3 w - -"));
    // The limit of 2 lets this position with three men through.
    const std::vector<uint8_t> table = make_table({{key_of(main_searcher().pos), {{code("e7e8Q"), 4}}}}, 2);
    book_use_table(table.data(), table.size());
    EXPECT_STREQ(bookMove(main_searcher().pos), "e7e8Q");
    ASSERT_TRUE(set_up(main_searcher(), "4k3/8/8/8/8/8/4p3/K7 b - -"));
    const char* text = bookMove(main_searcher().pos);
    EXPECT_STREQ(text, "e2e1Q");
    Move m;
    ASSERT_TRUE(parse_move(main_searcher(), text, m));
    EXPECT_EQ(m.type, PROMOTE_QUEEN);

    // The en passant square is part of the key and is mirrored with it.
    ASSERT_TRUE(set_up(main_searcher(), "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6"));
    // The same men are probed with and without the f6 square: with it the move is found, without
    // it the key differs and nothing is. The mirrored position needs f3 for the same reason, and
    // e5f6 comes back as e4f3.
    const std::vector<uint8_t> withEp = make_table({{key_of(main_searcher().pos), {{code("e5f6"), 4}}}}, 25);
    book_use_table(withEp.data(), withEp.size());
    EXPECT_STREQ(bookMove(main_searcher().pos), "e5f6");
    ASSERT_TRUE(set_up(main_searcher(), "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq -"));
    EXPECT_STREQ(bookMove(main_searcher().pos), "");
    ASSERT_TRUE(set_up(main_searcher(), "rnbqkbnr/pppp1ppp/8/8/3PpP2/8/PPP1P1PP/RNBQKBNR b KQkq f3"));
    text = bookMove(main_searcher().pos);
    EXPECT_STREQ(text, "e4f3");
    ASSERT_TRUE(parse_move(main_searcher(), text, m));
    EXPECT_EQ(m.type, EN_PASSANT);

    // Promotion codes 2 to 5 print as N, B, R and Q; others, as 1 and 6 here, print no letter.
    const struct {
        uint16_t move;
        const char* text;
    } formats[] = {
        {book_move_code(12, 28, 0), "e2e4"},  {book_move_code(52, 60, 2), "e7e8N"},
        {book_move_code(52, 59, 3), "e7d8B"}, {book_move_code(8, 0, 4), "a2a1R"},
        {book_move_code(55, 63, 5), "h7h8Q"}, {book_move_code(55, 63, 6), "h7h8"},
        {book_move_code(0, 63, 1), "a1h8"},
    };
    for (const auto& f : formats) EXPECT_EQ(move_text(f.move), f.text);
}

// Scripted random numbers for the choice.
std::vector<int> script;
// Counts the scripted draws used. Once the script has run out, scripted_draw gives 0 and the count
// stays, so each case has to be reset before it starts.
std::size_t drawn;
int scripted_draw() { return drawn < script.size() ? script[drawn++] : 0; }

TEST_F(BookTest, ChoiceFollowsThePasses) {
    // Each pass draws once per move, in order, and takes the first whose weight is above the draw.
    // If none is taken, one more draw decides whether to give up: it stops when the pass number,
    // from 1, is above that draw. With weights 3 and 2 and draws 3, 2, 1, 0, both moves fail, 1 >
    // 1 does not stop, and 3 > 0 takes move 0 on the fourth draw.
    const struct {
        std::vector<int> weights;
        std::vector<int> draws;
        int chosen;
        std::size_t used;
    } cases[] = {
        {{4}, {3}, 0, 1},                             // 4 beats any draw
        {{3, 3, 2, 2, 1, 1}, {3, 3, 1}, 2, 3},        // first weight above its draw
        {{3, 2}, {7, 6, 0}, -1, 3},                   // draws are taken AND 3; pass 1 > 0 stops
        {{3, 2}, {3, 2, 1, 0}, 0, 4},                 // pass 1 fails, 1 > 1 does not stop
        {{1}, {1, 3, 2, 3, 3, 3, 3, 3}, -1, 8},       // at most four passes
        {{1}, {1, 3, 2, 3, 0}, 0, 5},                 // taken in the third pass
        {{0, 2}, {0, 1}, 1, 2},                       // weight 0 is never taken
        {{}, {1}, -1, 1},                             // no moves
    };
    for (const auto& c : cases) {
        BookEntry e{};
        for (std::size_t i = 0; i < c.weights.size(); ++i) {
            e.weights[i] = int8_t(c.weights[i]);
            // The codes only have to be other than zero, since a zero move marks an empty slot.
            e.moves[i] = uint16_t(i + 1);
        }
        script = c.draws;
        drawn = 0;
        EXPECT_EQ(choose_book_move(e, int(c.weights.size()), scripted_draw), c.chosen);
        EXPECT_EQ(drawn, c.used);
    }
}

TEST_F(BookTest, DrawsFromTheInitialPositionFavourE2e4AndReachEveryMove) {
    // A fixed seed makes the counts repeat, but std::rand differs between C libraries, so the
    // bounds below are loose. By the passes, e2e4 with weight 3 wins about three quarters of the
    // draws and f2f4, last in line, about 3 in 1000, some 60 of 20000. A probe that gives no move
    // stays well under the 1 in 50 allowed.
    std::srand(20240611);
    std::map<std::string, int> counts;
    constexpr int DRAWS = 20000;
    for (int i = 0; i < DRAWS; ++i) {
        const std::string text = bookMove(main_searcher().pos);
        ++counts[text];
        // The position never changes here, so parsing the first 200 answers is enough.
        if (i < 200 && !text.empty()) {
            Move m;
            EXPECT_TRUE(parse_move(main_searcher(), text.c_str(), m)) << text;
        }
    }
    const std::set<std::string> offered = {"e2e4", "d2d4", "g1f3", "c2c4", "b2b4", "f2f4", ""};
    for (const auto& [text, n] : counts) EXPECT_TRUE(offered.count(text)) << text;
    for (const char* move : {"d2d4", "g1f3", "c2c4", "b2b4", "f2f4"}) {
        EXPECT_GE(counts[move], 1) << move;
        EXPECT_GT(counts["e2e4"], counts[move]) << move;
    }
    EXPECT_GT(counts["e2e4"], DRAWS / 2);
    EXPECT_LT(counts[""], DRAWS / 50);
}

TEST_F(BookTest, GeneratorMergesWeightsAndKeepsTheSixHeaviest) {
    // With a first move in front this makes eight plies, the shortest line allowed. Plies 6 to 8
    // repeat the positions and moves of plies 2 to 4, so the generator also has to merge within
    // one line.
    const std::string knights = " g8f6:3 g1f3:3 f6g8:3 f3g1:3 g8f6:3 g1f3:3 f6g8:3\n";
    std::string text = "# seven first moves\n";
    for (const char* first : {"a2a3:1", "b2b3:2", "c2c3:1", "d2d3:3", "e2e3:2", "h2h3:1", "g2g3:4", "d2d3:1"})
        text += first + knights;
    // b2b3 comes again with weight 1 after 2, as d2d3 did with 1 after 3. The lookup below must
    // show 2 and 3, so repeated weights are not added up. Of the three moves left at weight 1,
    // h2h3 comes last and is the one dropped.
    text += "b2b3:1" + knights;
    const BookBuild book = build_book(text);
    ASSERT_EQ(book.error, "");
    ASSERT_EQ(book.notes.size(), 1u);
    EXPECT_NE(book.notes[0].find("line 2, ply 1: 7 moves"), std::string::npos) << book.notes[0];

    book_use_table(book.table.data(), book.table.size());
    ASSERT_TRUE(set_up(main_searcher(), START_FEN));
    ASSERT_EQ(book_lookup(main_searcher().pos), 6);
    EXPECT_EQ(looked_up_moves(),
              (std::vector<std::string>{"g2g3:4", "d2d3:3", "b2b3:2", "e2e3:2", "a2a3:1", "c2c3:1"}));
    // The knights come back to their squares, so each first move adds four
    // positions; the dropped move's positions stay in the table.
    EXPECT_EQ(openingBook.count, 1 + 7 * 4);
}

TEST_F(BookTest, GeneratorRefusesBadLinesWithTheirPlace) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"# ok\ne2e4:3 e7e5:3 g1f3:3 b8c6:3 f1b5:3 a7a6:3 b5a4:3 g8f6:3\n"
         "e2e4:3 e7e5:3 g1f3:3 b8c6:3 f1b5:3 a7a6:3 b5a4:3 g8f6:3 e1g1:3 e8g8:3\n",
         "line 3, ply 10: illegal move e8g8"},
        // Pseudo-legal, but it leaves the king in check.
        {"e2e4:3 e7e5:3 g1f3:3 d7d6:3 f1b5:3 a7a6:3 b5a4:3 g8f6:3\n", "line 1, ply 6: illegal move a7a6"},
        {"e2e4:3 e7e5:3 g1f3:3 b8c6:3 f1b5:5 a7a6:3 b5a4:3 g8f6:3\n", "line 1, ply 5: expected a move"},
        {"e2e4:3 e7e5:3 g1f3:3 b8c6:3 f1b5 a7a6:3 b5a4:3 g8f6:3\n", "line 1, ply 5: expected a move"},
        {"e2e4:3 e7e5:3 g1f3:3 b8c6:3 f1b5:3 a7a6:3 b5a4:3\n", "line 1, ply 1: a line holds 8 to 20"},
        {"\n\ne2e4:3 e7e5:3 g1f3:3 b8c6:3 f1b5:3 a7a6:3 b5a4:3 g8f6:3 e1g1:3 f8e7:3 f1e1:3"
         " b7b5:3 a4b3:3 d7d6:3 c2c3:3 e8g8:3 h2h3:3 c6a5:3 b3c2:3 c7c5:3 d2d4:3\n",
         "line 3, ply 1: a line holds 8 to 20 moves, this one 21"},
    };
    for (const auto& c : cases) {
        const BookBuild book = build_book(c.text);
        // rfind from position 0 finds the text only at the very start, so this is a prefix test
        // and the message may go on after it.
        EXPECT_EQ(book.error.rfind(c.message, 0), 0u) << book.error;
        // Some cases fail in the middle of a line, after several legal moves; a count above 1
        // would mean that moves were left on the main searcher's position.
        EXPECT_EQ(main_searcher().pos.historyCount, 1) << "the position is left as it was found";
    }
}

}  // namespace
