/*
 * Checks the lookup tables behind init_tables and the constants they rest on: the book's keys, the
 * hash keys taken from them, square relations and distances, king safety, piece-square values and
 * the state of a fresh Generator. Expected values are either literals or worked out here by a
 * second route, such as running the key sequence again or comparing rows and files. The fixture's
 * tests share global tables, so a test that changes an entry has to put it back. Squares are
 * indexes 0 to 127, sixteen to a row, of which the first eight are on the board.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "movegen/movestack.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/threads.h"

namespace {

class TablesTest : public testing::Test {
protected:
    // Runs once, before the first test of this suite. The tests declared with plain TEST do not go
    // through it and must hold without it.
    static void SetUpTestSuite() { init_tables(); }
};

// Joins the two 32-bit halves, the high one at index 1, into the 64-bit value the generator
// yields.
uint64_t book_value(int i) { return (uint64_t(bookKeys[i][1]) << 32) | bookKeys[i][0]; }

bool same_key(HashKey k, int bookIndex) {
    return k.low == bookKeys[bookIndex][0] && k.high == bookKeys[bookIndex][1];
}

// The k-th on-board square in increasing index order.
int on_board_square(int k) { return (k / 8) * 16 + k % 8; }

int abs_int(int v) { return v < 0 ? -v : v; }

TEST(TablesBookKeys, MatchTheSplitmixGeneratorExceptTheFixedEntries) {
    uint64_t state = 0x49584F2D4B455953ull;
    for (int i = 0; i < 1024; ++i) {
        // The state advances before the skip below, so entry i is compared with step i + 1 and the
        // fixed entries do not shift those after them.
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        if (i <= 3 || i == 1023)
            continue;
        ASSERT_EQ(book_value(i), z) << "entry " << i;
    }
    EXPECT_EQ(book_value(0), 0x4F22B9F9E18711A6ull);
    EXPECT_EQ(book_value(1), 0xAD46EF2C8726B71Bull);
    EXPECT_EQ(book_value(2), 0xCAD04BC7D938DD0Dull);
    EXPECT_EQ(book_value(3), 0xD5F4BEC2D9E684B4ull);
    EXPECT_EQ(book_value(1023), 0x1CF52A43672B80A3ull);
}

// Entries 0 to 15 serve castling, 16 to 143 en passant by square, and 144 to 911 the pieces:
// twelve for each board square, White at even and Black at odd indexes.
TEST_F(TablesTest, ZobristKeysComeFromBookKeysInTheFixedOrder) {
    EXPECT_TRUE(same_key(PieceKeys[WHITE][KING][0], 144));
    EXPECT_TRUE(same_key(PieceKeys[BLACK][PAWN][119], 145));
    EXPECT_TRUE(same_key(PieceKeys[BLACK][KING][0], 911));

    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(same_key(CastleKeys[i], i)) << "castle " << i;
    for (int sq = 0; sq < 128; ++sq)
        EXPECT_TRUE(same_key(EnPassantKeys[sq], 16 + sq)) << "en passant " << sq;
    // The book computes its keys from this exact layout.
    for (int k = 0; k < 64; ++k) {
        const int s = on_board_square(k);
        for (int t = KING; t <= PAWN; ++t) {
            EXPECT_TRUE(same_key(PieceKeys[WHITE][t][s], 144 + 12 * k + 2 * t)) << k << " " << t;
            // Black runs through types and squares backwards. With k = 0 and t = 0, entry 145 is
            // the pawn on 119; with k = 63 and t = 5 it is 145 + 756 + 10 = 911, the king on 0.
            EXPECT_TRUE(same_key(PieceKeys[BLACK][PAWN - t][119 - s], 145 + 12 * k + 2 * t)) << k << " " << t;
        }
    }
}

TEST_F(TablesTest, PieceKeysOffTheBoardAreZeroAndAllKeysDistinct) {
    std::set<uint64_t> seen;
    for (int side = WHITE; side <= BLACK; ++side) {
        for (int t = KING; t <= PAWN; ++t) {
            for (int sq = 0; sq < 128; ++sq) {
                const HashKey k = PieceKeys[side][t][sq];
                if (on_board(sq))
                    seen.insert(key_value(k));
                else
                    EXPECT_EQ(key_value(k), 0u) << side << " " << t << " " << sq;
            }
        }
    }
    for (HashKey k : CastleKeys)
        seen.insert(key_value(k));
    for (HashKey k : EnPassantKeys)
        seen.insert(key_value(k));
    // 2 sides, 6 types and 64 squares make 768 keys; 16 castling and 128 en passant keys bring
    // them to 912. A single repeated key would leave the set smaller.
    EXPECT_EQ(seen.size(), 912u);
}

TEST_F(TablesTest, SquareRelationAndDistanceExamples) {
    struct Case {
        int d, relation, distance;
    };
    // Relation 1 is a shared row, file or diagonal, 2 a knight's jump, 0 neither; distance counts
    // king steps. So 14 = 16 - 2 is one row and two files, a knight's jump at distance 2, while 9
    // = 16 - 7 is one row and seven files, unrelated at distance 7.
    const Case cases[] = {
        {0, 0, 0},     {15, 1, 1},    {-15, 1, 1},  {14, 2, 2},  {-33, 2, 2},  {13, 0, 3},
        {119, 1, 7},   {9, 0, 7},     {-1, 1, 1},   {16, 1, 1},  {7, 1, 7},    {8, 0, 8},
        {-8, 0, 8},    {127, 0, 8},   {-127, 0, 8}, {-128, 0, 0}, {112, 1, 7}, {33, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(square_relation(c.d), c.relation) << "d = " << c.d;
        EXPECT_EQ(square_distance(c.d), c.distance) << "d = " << c.d;
    }
}

// Every difference two real squares can have, checked against rows and
// files; every other difference is unrelated and 8 away (0 for -128).
TEST_F(TablesTest, SquareRelationAndDistanceAgreeWithRowsAndFiles) {
    bool reachable[256] = {};
    for (int a = 0; a < 128; ++a) {
        for (int b = 0; b < 128; ++b) {
            if (!on_board(a) || !on_board(b))
                continue;
            // A row is worth 16 and files differ by at most 7, so a difference fits just one pair
            // of row and file offsets. That is why the lookup can work from d alone.
            const int d = a - b;
            const int dr = abs_int(row_of(a) - row_of(b));
            const int df = abs_int(file_of(a) - file_of(b));
            int relation = 0;
            // Without the test for 0, a square would count as in line with itself, since dr and df
            // are both 0 then.
            if (d != 0 && (dr == 0 || df == 0 || dr == df))
                relation = 1;
            else if (dr * df == 2)
                relation = 2;
            // Real differences run from -119 to 119; adding 128 turns them into indexes and leaves
            // room for the whole range walked below.
            reachable[d + 128] = true;
            ASSERT_EQ(square_relation(d), relation) << a << " " << b;
            ASSERT_EQ(square_distance(d), dr > df ? dr : df) << a << " " << b;
        }
    }
    for (int d = -128; d < 128; ++d) {
        if (reachable[d + 128])
            continue;
        EXPECT_EQ(square_relation(d), 0) << d;
        EXPECT_EQ(square_distance(d), d == -128 ? 0 : 8) << d;
    }
}

TEST_F(TablesTest, KingSafetyCurve) {
    const int start[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 15};
    for (int n = 0; n < 14; ++n)
        EXPECT_EQ(kingSafetyCurve[n], start[n]) << n;
    EXPECT_EQ(kingSafetyCurve[8], 9);
    EXPECT_EQ(kingSafetyCurve[50], 75);
    EXPECT_EQ(kingSafetyCurve[100], 200);
    EXPECT_EQ(kingSafetyCurve[255], 905);
    // The curve must rise at every step, also between the values sampled above.
    for (int n = 1; n < 256; ++n)
        EXPECT_GT(kingSafetyCurve[n], kingSafetyCurve[n - 1]) << n;
}

TEST_F(TablesTest, PieceSquareExamples) {
    // Rows count down from rank 8, so row 3 is rank 5 and row 4 is rank 4.
    const int knightRank5[8] = {2, 9, 13, 15, 15, 13, 9, 2};
    const int knightRank4[8] = {1, 8, 12, 14, 14, 12, 8, 1};
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(pieceSquare[KNIGHT][WHITE][make_square(3, f)], knightRank5[f]) << f;
        EXPECT_EQ(pieceSquare[KNIGHT][WHITE][make_square(4, f)], knightRank4[f]) << f;
    }
    const int d2 = make_square(6, 3), e2 = make_square(6, 4);
    EXPECT_EQ(pieceSquare[PAWN][WHITE][d2], -7);
    EXPECT_EQ(pieceSquare[PAWN][WHITE][e2], -7);
    EXPECT_EQ(pieceSquare[PAWN][BLACK][mirror_square(d2)], -7);
    // The pawn table is lopsided between the c and f files.
    EXPECT_EQ(pieceSquare[PAWN][WHITE][make_square(3, 2)], 18);
    EXPECT_EQ(pieceSquare[PAWN][WHITE][make_square(3, 5)], 16);
    EXPECT_EQ(pieceSquare[PAWN][WHITE][make_square(5, 2)], 12);
    EXPECT_EQ(pieceSquare[PAWN][WHITE][make_square(5, 5)], 4);
    EXPECT_EQ(pieceSquare[ROOK][WHITE][make_square(1, 0)], 5);
    EXPECT_EQ(pieceSquare[ROOK][WHITE][make_square(7, 1)], 1);
    EXPECT_EQ(pieceSquare[ROOK][BLACK][make_square(0, 1)], 1);
    // Kings: ring 0 in the corner, plus one in the far half only.
    EXPECT_EQ(pieceSquare[KING][WHITE][make_square(7, 0)], 0);
    EXPECT_EQ(pieceSquare[KING][WHITE][make_square(0, 0)], 1);
    EXPECT_EQ(pieceSquare[BISHOP][WHITE][make_square(4, 3)], 12);
    EXPECT_EQ(pieceSquare[QUEEN][BLACK][make_square(4, 3)], 6);
}

TEST_F(TablesTest, PieceSquareBlackMirrorsWhiteAndOffBoardIsZero) {
    for (int t = KING; t <= PAWN; ++t) {
        for (int sq = 0; sq < 128; ++sq) {
            if (on_board(sq)) {
                EXPECT_EQ(pieceSquare[t][BLACK][sq], pieceSquare[t][WHITE][mirror_square(sq)]) << t << " " << sq;
            } else {
                EXPECT_EQ(pieceSquare[t][WHITE][sq], 0) << t << " " << sq;
                EXPECT_EQ(pieceSquare[t][BLACK][sq], 0) << t << " " << sq;
            }
        }
    }
}

TEST_F(TablesTest, SelfCheckIsSilentAndReportsAMismatch) {
    testing::internal::CaptureStdout();
    init_tables();
    // Building again over intact tables prints nothing, so the text captured later comes from the
    // damaged entry alone.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // The rook values are constant data, so a damaged entry survives the
    // rebuild and is reported by type and WHITE square.
    const int black = make_square(2, 4);
    const int saved = pieceSquare[ROOK][BLACK][black];
    pieceSquare[ROOK][BLACK][black] = 99;
    testing::internal::CaptureStdout();
    init_tables();
    const std::string out = testing::internal::GetCapturedStdout();
    // init_tables does not repair this entry, so it is put back by hand; later tests would
    // otherwise read 99.
    pieceSquare[ROOK][BLACK][black] = saved;
    EXPECT_EQ(out, "2 " + std::to_string(mirror_square(black)) + "\n");
}

// A fresh generator starts with empty history and its position's evaluation
// scratch preset (the kings' counts and masks, the files beside a and h);
// clearing the history empties it again.
TEST_F(TablesTest, FreshGeneratorHasNoHistoryAndPresetScratch) {
    const auto g = std::make_unique<Generator>();
    EXPECT_EQ(g->history[WHITE][20][36], 0u);
    EXPECT_EQ(g->pos.pieceCount[WHITE][KING], 1);
    EXPECT_EQ(g->pos.pieceCount[BLACK][KING], 1);
    // One bit for each king: bit 0 for White, bit 16 for Black.
    EXPECT_EQ(g->pos.typeMask[WHITE][KING], 0x00000001u);
    EXPECT_EQ(g->pos.typeMask[BLACK][KING], 0x00010000u);
    for (int end : {0, 9}) {
        EXPECT_EQ(g->pos.fileWhiteRear[end], 0);
        EXPECT_EQ(g->pos.fileBlackRear[end], 7);
        EXPECT_EQ(g->pos.fileWhiteFront[end], 7);
        EXPECT_EQ(g->pos.fileBlackFront[end], 0);
    }
    // Both sides and the shift get non-zero values, so the checks show that clearing reaches each
    // colour and resets the shift too.
    g->history[WHITE][20][36] = 77;
    g->history[BLACK][119][0] = 5;
    g->historyShift[BLACK] = 3;
    clear_history(*g);
    EXPECT_EQ(g->history[WHITE][20][36], 0u);
    EXPECT_EQ(g->history[BLACK][119][0], 0u);
    EXPECT_EQ(g->historyShift[BLACK], 0);
}

TEST(TablesConstants, RingAndCentreBase) {
    EXPECT_EQ(ring[make_square(0, 0)], 0);
    EXPECT_EQ(ring[make_square(0, 3)], 6);
    EXPECT_EQ(ring[make_square(3, 3)], 5);
    EXPECT_EQ(ring[make_square(7, 6)], 1);
    for (int sq = 0; sq < 128; ++sq) {
        if (!on_board(sq)) {
            EXPECT_EQ(ring[sq], 0) << sq;
            continue;
        }
        // Symmetric both ways.
        EXPECT_EQ(ring[sq], ring[mirror_square(sq)]) << sq;
        // XOR with 7 flips the file and keeps the row: 0 becomes 7, 112 becomes 119.
        EXPECT_EQ(ring[sq], ring[sq ^ 7]) << sq;
    }
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(centreBase[ROOK][r], 0);
        EXPECT_EQ(centreBase[PAWN][r], 0);
    }
}

}  // namespace
