// Board display, coordinate and SAN input, SAN output.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"
#include "random_games.h"
#include "search/threads.h"

namespace {

// Checks move text in both directions on one shared searcher: most tests set up a position from
// FEN, turn text into a move or a move into text, and compare the result with a table row. The
// position has to be set up before a move is looked up, since lookups go by the moves listed for
// it. The SAN output tests get their moves through parse_move, so a break there shows up in them
// too. Square numbers are computed here apart from the parser, as file plus 16 for each rank below
// the eighth: a8 is 0, e2 is 4 + 96 = 100.
Square square(const char* text) { return (text[0] - 'a') + 16 * ('8' - text[1]); }

// The listed move with these squares (and promotion letter, if any).
Move listed_move(const char* text) {
    Move m = NO_MOVE_FILLER;
    // A failed lookup is reported but does not stop the caller, which then goes on with whatever
    // parse_move left in the filler move.
    EXPECT_EQ(parse_move(main_searcher(), text, m), 1) << text;
    return m;
}

// Fixture whose helpers all work on main_searcher(), so a position stays in place until the next
// setup call replaces it. The tables are initialised once for the whole suite, before its first
// test.
class MoveText : public testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    static void setup(const char* fen) {
        // A fatal assertion leaves only this helper, not the test that called it. After a bad FEN
        // the ordering moves are not cleared and the test body still runs on.
        ASSERT_TRUE(set_up(main_searcher(), fen)) << fen;
        // The searcher is reused from case to case, so ordering moves kept from an earlier
        // position are dropped here.
        clear_ordering_moves(main_searcher());
    }
    // Returns a copy as a string, so two snapshots can be compared after the local buffer is gone.
    static std::string fen_text() {
        char buffer[FEN_BUFFER_SIZE];
        write_fen(main_searcher().pos, buffer);
        return buffer;
    }
};

TEST_F(MoveText, SanOfListedMoves) {
    struct Case {
        const char* fen;
        const char* move;
        const char* san;
    };
    // The rook rows show when a origin character appears. With rooks on a1 and a5 both reach a3,
    // and as they share a file the rank digit tells them apart: R1a3. For a6 the a5 rook blocks
    // the other one, so plain Ra6 is enough. In Nb1d2 the letter b answers the knight on f1 and
    // the digit 1 the knight on b3. Qe5 and Qa8 both give check, yet the expected text carries no
    // check mark.
    const Case cases[] = {
        {START_FEN, "g1f3", "Nf3"},
        {START_FEN, "e2e4", "e4"},
        {START_FEN, "b1c3", "Nc3"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1", "O-O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", "O-O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1f1", "Kf1"},
        {"4k3/8/8/8/8/8/4K3/R6R w - -", "a1d1", "Rad1"},
        {"4k3/8/8/8/8/8/4K3/R6R w - -", "h1d1", "Rhd1"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - -", "a1a3", "R1a3"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - -", "a5a3", "R5a3"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - -", "a5a6", "Ra6"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", "exd6"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4d5", "exd5"},
        {"4k3/8/8/8/8/5N2/3p4/1N5K w - -", "b1d2", "Nbxd2"},
        {"4k3/8/8/8/8/5N2/3p4/1N5K w - -", "f3d2", "Nfxd2"},
        // One character per rival, in list order.
        {"4k3/8/8/8/8/1N6/8/1N3N1K w - -", "b1d2", "Nb1d2"},
        {"4r3/3P4/8/8/8/8/k7/7K w - -", "d7d8q", "d8=Q"},
        {"4r3/3P4/8/8/8/8/k7/7K w - -", "d7e8n", "dxe8=N"},
        {"4r3/3P4/8/8/8/8/k7/7K w - -", "d7e8r", "dxe8=R"},
        {"8/4P3/8/8/8/8/k7/4K3 w - -", "e7e8q", "e8=Q"},
        {"8/4P3/8/8/8/8/k7/4K3 w - -", "e7e8b", "e8=B"},
        {"4k3/8/8/8/8/8/p7/4K3 b - -", "a2a1n", "a1=N"},
        {"4k3/8/8/8/8/8/8/Q3K3 w - -", "a1e5", "Qe5"},
        {"4k3/8/8/8/8/8/8/Q3K3 w - -", "a1a8", "Qa8"},
    };
    for (const Case& c : cases) {
        setup(c.fen);
        const Move m = listed_move(c.move);
        char text[16];
        EXPECT_EQ(move_to_san(main_searcher(), m, text), 1) << c.fen << " " << c.move;
        EXPECT_STREQ(text, c.san) << c.fen << " " << c.move;
    }
}

TEST_F(MoveText, SanOfMovesOutsideTheListIsEmpty) {
    setup(START_FEN);
    // The buffer starts with junk so that an empty result proves the call wrote a terminator,
    // rather than leaving the text untouched.
    char text[16] = "junk";
    EXPECT_EQ(move_to_san(main_searcher(), NO_MOVE_FILLER, text), 0);
    EXPECT_STREQ(text, "");
    std::strcpy(text, "junk");
    const Move notListed = {uint8_t(square("e2")), uint8_t(square("e5")), PAWN_PUSH, 0, 0};
    EXPECT_EQ(move_to_san(main_searcher(), notListed, text), 0);
    EXPECT_STREQ(text, "");
    // Right squares, wrong type.
    const Move wrongType = {uint8_t(square("e2")), uint8_t(square("e4")), PAWN_PUSH, 0, 0};
    // The list holds e2e4 as PAWN_DOUBLE_PUSH, so matching squares are not enough: the type has to
    // agree as well.
    EXPECT_EQ(move_to_san(main_searcher(), wrongType, text), 0);
}

TEST_F(MoveText, PrintSanWritesABlankFirst) {
    setup(START_FEN);
    testing::internal::CaptureStdout();
    // The expected output is a blank plus "Nf3" from this call, then a lone blank from the next
    // one, whose move has no SAN. parse_move also runs while stdout is captured, so anything it
    // printed would break the comparison.
    print_san(main_searcher(), listed_move("g1f3"));
    print_san(main_searcher(), NO_MOVE_FILLER);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Nf3 ");
}

TEST_F(MoveText, ParseMoveFindsListedMovesOnly) {
    struct Case {
        const char* fen;
        const char* text;
        int result;
        int type;
    };
    // The g7 pawn can step to the empty g8 or take the rook on h8, so one position serves both the
    // plain and the capturing promotion types.
    const char* promo = "4k2r/6P1/8/8/8/8/8/4K3 w - -";
    const char* castle = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
    const Case cases[] = {
        {START_FEN, "e2e4", 1, PAWN_DOUBLE_PUSH},
        {START_FEN, "e2e3", 1, PAWN_PUSH},
        {START_FEN, "g1f3", 1, PIECE_MOVE},
        // A fifth letter only for a promotion, and nothing after the move.
        {START_FEN, "e2e4q", 0, 0},
        {START_FEN, "e2e4e", 0, 0},
        {START_FEN, "e2e4xyz", 0, 0},
        {START_FEN, "e2e4 ", 0, 0},
        {START_FEN, "d2d4!!", 0, 0},
        {START_FEN, "e2e5", 0, 0},
        {START_FEN, "e7e5", 0, 0},  // not the side to move
        {START_FEN, "zzzz", 0, 0},
        {START_FEN, "e2", 0, 0},
        {START_FEN, "", 0, 0},
        {castle, "e1g1", 1, CASTLE_KINGSIDE},
        {castle, "e1c1", 1, CASTLE_QUEENSIDE},
        {promo, "g7g8q", 1, PROMOTE_QUEEN},
        {promo, "g7g8Q", 1, PROMOTE_QUEEN},
        {promo, "g7g8r", 1, PROMOTE_ROOK},
        {promo, "g7g8B", 1, PROMOTE_BISHOP},
        {promo, "g7g8N", 1, PROMOTE_KNIGHT},
        {promo, "g7h8n", 1, CAPTURE_PROMOTE_KNIGHT},
        {promo, "g7h8q", 1, CAPTURE_PROMOTE_QUEEN},
        {promo, "g7g8", 0, 0},
        {promo, "g7g8x", 0, 0},
        {promo, "g7g8qq", 0, 0},
        {promo, "e1e2q", 0, 0},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", 1, EN_PASSANT},
    };
    for (const Case& c : cases) {
        setup(c.fen);
        // Exactly as long as the text, so reading past it would be caught.
        const size_t n = std::strlen(c.text) + 1;
        std::unique_ptr<char[]> text(new char[n]);
        std::memcpy(text.get(), c.text, n);
        // The score starts at 77 so that the later check for 0 shows parse_move set it, not that
        // it happened to be 0 already.
        Move m = {0, 0, NO_MOVE, 0, 77};
        // Refused text has to be turned down silently, so output is captured for good and bad
        // input alike.
        testing::internal::CaptureStdout();
        const int result = parse_move(main_searcher(), text.get(), m);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.text;
        EXPECT_EQ(result, c.result) << c.fen << " " << c.text;
        // Refused rows carry a type of 0 as a mere placeholder, and the contents of the move are
        // not checked for them.
        if (result != 1) continue;
        EXPECT_EQ(m.type, c.type) << c.text;
        EXPECT_EQ(m.from, square(c.text)) << c.text;
        // Only two characters are read from the given start, so a promotion letter in fifth place
        // does not disturb the target square.
        EXPECT_EQ(m.to, square(c.text + 2)) << c.text;
        EXPECT_EQ(m.score, 0) << c.text;
    }
}

TEST_F(MoveText, ParseSanFindsTheOneLegalMove) {
    struct Case {
        const char* fen;
        const char* text;
        const char* coord;  // nullptr: refused
    };
    const char* knights = "4k3/8/8/8/8/8/8/1N2KN2 w - -";
    const char* pinned = "4k3/4r3/8/8/8/8/4N3/1N2K3 w - -";
    // Promotion pieces are accepted with or without the equals sign and in either case, as in
    // g8=Q, gxh8N and g8q, while a leading piece letter has to be a capital.
    const Case cases[] = {
        {START_FEN, "Nf3", "g1f3"},
        {START_FEN, "e4", "e2e4"},
        {START_FEN, "e4+!?", "e2e4"},  // marks are read past
        {START_FEN, "Ng1f3", "g1f3"},   // more disambiguation than needed
        {START_FEN, "Nf4", nullptr},
        {START_FEN, "e5", nullptr},
        {START_FEN, "Ke2", nullptr},    // own pawn there
        {START_FEN, "nf3", nullptr},    // piece letters are capitals
        {knights, "Nd2", nullptr},      // ambiguous
        {knights, "Nbd2", "b1d2"},
        {knights, "Nfd2", "f1d2"},
        {knights, "N1d2", nullptr},     // both stand on the first rank
        {pinned, "Nd2", "b1d2"},        // the pinned knight's move is not legal
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "O-O", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "0-0-0", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "O-O-O", "e8c8"},
        {"4k2r/6P1/8/8/8/8/8/4K3 w - -", "g8=Q", "g7g8q"},
        {"4k2r/6P1/8/8/8/8/8/4K3 w - -", "gxh8N", "g7h8n"},
        {"4k2r/6P1/8/8/8/8/8/4K3 w - -", "g8q", "g7g8q"},
        {"4k2r/6P1/8/8/8/8/8/4K3 w - -", "g8", nullptr},  // the piece is needed
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "exd6", "e5d6"},
        {START_FEN, "", nullptr},
        {START_FEN, "x", nullptr},
        {START_FEN, "e2e4", nullptr},   // coordinates, which parse_move reads
        {START_FEN, "d2d4!!", nullptr},
        {START_FEN, "Nxxxxxxxxxxxxxxxxxxf3", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.text);
        setup(c.fen);
        // Parsing must leave the position as it found it, for refused text as well, so the FEN is
        // taken before and compared after.
        const std::string before = fen_text();
        Move m = NO_MOVE_FILLER;
        const int result = parse_san(main_searcher(), c.text, m);
        EXPECT_EQ(fen_text(), before);
        EXPECT_EQ(result, c.coord ? 1 : 0);
        if (!c.coord || result != 1) continue;
        char coord[8];
        move_to_coord(m, coord);
        EXPECT_STREQ(coord, c.coord);
    }
}

// What the engine writes it reads: the SAN of every legal move along
// random games names that move again.
TEST_F(MoveText, SanOfEveryLegalMoveParsesBack) {
    // The fixed seed makes the generator deliver the same numbers on each run, so a failure can be
    // reproduced.
    std::mt19937 rng(30);
    for (int game = 0; game < 20; ++game) {
        setup(START_FEN);
        for (int half = 0; half < 120; ++half) {
            Searcher& s = main_searcher();
            s.ply = 1;
            generate_moves(s);
            // The moves are copied out first, so nothing the calls below do to the searcher's own
            // list can disturb this loop.
            const std::vector<Move> moves(ply_begin(s), ply_end(s));
            for (const Move& m : moves) {
                // make_move serves as the legality test here. When it refuses a move there is
                // nothing to take back; when it accepts, the move is undone at once, because SAN
                // has to be written and read from the position before the move.
                if (!make_move(s, m)) continue;
                unmake_move(s);
                char san[16];
                ASSERT_EQ(move_to_san(s, m, san), 1);
                Move back = NO_MOVE_FILLER;
                ASSERT_EQ(parse_san(s, san, back), 1) << fen_text() << " " << san;
                EXPECT_TRUE(same_move(back, m)) << fen_text() << " " << san;
            }
            // A game ends early once no random move can be played; otherwise it stops after 120
            // half moves.
            if (!play_random_move(rng)) break;
        }
    }
}

TEST_F(MoveText, CoordinateText) {
    char text[8];
    struct Case {
        Move move;
        const char* coord;
    };
    // These moves are built by hand and no position is set up, so the text must follow from
    // squares and type alone. Promotion letters are lower case for both sides, as in b2a1n, and a
    // move without a target square gives "0000".
    const Case cases[] = {
        {{uint8_t(square("e2")), uint8_t(square("e4")), PAWN_DOUBLE_PUSH, 0, 0}, "e2e4"},
        {{uint8_t(square("e7")), uint8_t(square("e8")), PROMOTE_QUEEN, 0, 0}, "e7e8q"},
        {{uint8_t(square("b2")), uint8_t(square("a1")), CAPTURE_PROMOTE_KNIGHT, 0, 0}, "b2a1n"},
        {{uint8_t(square("g7")), uint8_t(square("h8")), CAPTURE_PROMOTE_ROOK, 0, 0}, "g7h8r"},
        {{uint8_t(square("c7")), uint8_t(square("c8")), PROMOTE_BISHOP, 0, 0}, "c7c8b"},
        {{uint8_t(square("e1")), uint8_t(square("g1")), CASTLE_KINGSIDE, 0, 0}, "e1g1"},
        {{uint8_t(square("h1")), uint8_t(square("a8")), CAPTURE, 0, 0}, "h1a8"},
        {NO_MOVE_FILLER, "0000"},
        {{uint8_t(square("e2")), NO_SQUARE, PAWN_PUSH, 0, 0}, "0000"},
    };
    for (const Case& c : cases) {
        move_to_coord(c.move, text);
        EXPECT_STREQ(text, c.coord);
    }
}

// One square as displayed: pad, middle, pad, shades as UTF-8.
std::string cell(int parity, const std::string& middle) {
    // Each cell is five columns wide, two of shade on either side of the middle. After the
    // two-column rank label the middle of the a file falls in column 4 and that of the b file in
    // column 9, counted from 0, under the letters of the header.
    const std::string pad = parity ? "\u2593\u2593" : "\u2592\u2592";
    return pad + middle + pad;
}

TEST_F(MoveText, BoardDisplayLayout) {
    setup(START_FEN);
    testing::internal::CaptureStdout();
    display_board(main_searcher().pos);
    const std::string out = testing::internal::GetCapturedStdout();

    std::vector<std::string> lines;
    std::stringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // An empty line, the header, two lines for each of the eight ranks and the footer make 1 + 1 +
    // 16 + 1 = 19. The assertion is fatal because the checks below index into the lines. Rank r
    // starts at index 2 + 2 * (8 - r), so rank 6 is at 6 and rank 1 at 16.
    ASSERT_EQ(lines.size(), 19u);
    // std::getline gives the same lines with or without a final newline, so that newline is
    // checked on the raw output.
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "    a    b    c    d    e    f    g    h               WHITE\tBLACK");
    EXPECT_EQ(lines[18], "    a    b    c    d    e    f    g    h ");

    const std::string light = "\u2592", dark = "\u2593", block = "\u2588";
    std::string rank8 = "8 ", rank8Colour = "  ", rank1Colour = "  ", rank6 = "6 ";
    // Both sides are shown with capital letters. The line under the letters tells them apart, with
    // a solid block in the middle for Black and a blank for White.
    const char* backRank = "RNBQKBNR";
    for (int file = 0; file < 8; ++file) {
        const int parity = file & 1;
        rank8 += cell(parity, std::string(1, backRank[file]));
        rank8Colour += cell(parity, block);
        // Rank 1 lies seven ranks below rank 8, an odd distance, so its shades are swapped. Rank 6
        // is two below and keeps the same parity. An empty square has its own shade in the middle.
        rank1Colour += cell(parity ^ 1, " ");
        rank6 += cell(parity, parity ? dark : light);
    }
    EXPECT_EQ(lines[2], rank8 + " 8 ");
    EXPECT_EQ(lines[3], rank8Colour);
    EXPECT_EQ(lines[6], rank6 + " 6 ");
    const std::string rank1Start = "1 " + cell(1, "R") + cell(0, "N") + cell(1, "B");
    EXPECT_EQ(lines[16].substr(0, rank1Start.size()), rank1Start);
    EXPECT_EQ(lines[17], rank1Colour);
    // a8 as its own bytes: two light shades, the letter, two light shades.
    EXPECT_EQ(lines[2].substr(2, 13), "\xE2\x96\x92\xE2\x96\x92R\xE2\x96\x92\xE2\x96\x92");
}

}  // namespace
