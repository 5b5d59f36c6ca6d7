// Colour symmetry of the evaluation: a position and its mirror image, with
// colours and the move exchanged, score the same. Checked over every
// position of the best-move suites kept in test/data and over long random
// games that run down into the endings, where the king-and-pawn rules and
// the trapped-piece terms come into play.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "eval/evaluate.h"
#include "eval/personality.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/position.h"
#include "position/tables.h"
#include "random_games.h"
#include "search/tt.h"
#include "search/threads.h"

namespace {

// Every set-up clears the main table, and this test sets up thousands of
// positions: a small table keeps that cheap. Other suites in the binary
// get back the size they had.
class EvalSymmetryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    void SetUp() override {
        personality = DEFAULT_PERSONALITY;
        savedMask = transTable.mask;
        tt_resize(1023);
    }
    void TearDown() override { tt_resize(savedMask); }

    // Scores the position in force and its mirror, which is left in force.
    // A mismatch is kept with both scores for the report.
    void check_mirror() {
        const std::string fen = fen_of(main_searcher().pos);
        const int score = evaluate(main_searcher().pos, main_searcher().pawns);
        flip_position(main_searcher().pos);
        position_changed(main_searcher(), SearchMemory::CLEAR);
        const int mirrored = evaluate(main_searcher().pos, main_searcher().pawns);
        ++checked;
        if (score != mirrored && faults.size() < 40)
            faults.push_back(fen + ": " + std::to_string(score) + ", mirrored " + std::to_string(mirrored));
        if (score != mirrored) ++faultCount;
    }

    void expect_no_faults() {
        std::string report;
        for (const std::string& f : faults) report += f + "\n";
        EXPECT_EQ(faultCount, 0) << report;
    }

    uint32_t savedMask = 0;
    int checked = 0;
    int faultCount = 0;
    std::vector<std::string> faults;
};

TEST_F(EvalSymmetryTest, SuitePositionsScoreLikeTheirMirrors) {
    for (const char* suite : SUITES) {
        const std::vector<std::string> fens = read_suite(suite);
        EXPECT_GE(fens.size(), 24u) << suite;  // the file is there
        for (const std::string& fen : fens) {
            ASSERT_TRUE(set_up(main_searcher(), fen.c_str())) << fen;
            check_mirror();
        }
    }
    EXPECT_EQ(checked, 3386);  // every line read
    expect_no_faults();
}

// Random games, a fixed seed, from the start and from a few suite
// positions. Half of the moves are captures when there is one, so that
// the games reach bare endings well before the ply limit; every position
// on the way is checked, and the game goes on from the mirror image.
TEST_F(EvalSymmetryTest, RandomGamesScoreLikeTheirMirrors) {
    std::vector<std::string> starts = {START_FEN};
    for (const char* suite : {"wac", "ecm", "sts", "arasan2024"}) {
        const std::vector<std::string> fens = read_suite(suite);
        for (std::size_t i = 7; i < fens.size(); i += 97) starts.push_back(fens[i]);
    }
    std::mt19937 rng(20240611);
    int kingPawnKing = 0;
    for (int game = 0; game < 60; ++game) {
        ASSERT_TRUE(set_up(main_searcher(), starts[game % starts.size()].c_str()));
        for (int moveNo = 0; moveNo < 400; ++moveNo) {
            if (main_searcher().pos.material[WHITE] + main_searcher().pos.material[BLACK] == 100) ++kingPawnKing;
            check_mirror();
            if (main_searcher().pos.material[WHITE] + main_searcher().pos.material[BLACK] == 0) break;
            if (!play_random_move(rng)) break;
        }
    }
    EXPECT_GT(checked, 3000);
    EXPECT_GT(kingPawnKing, 50);
    expect_no_faults();
}

}  // namespace
