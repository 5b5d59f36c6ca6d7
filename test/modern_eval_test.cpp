// The modern evaluation: colour symmetry over the suites and over random
// games into the endings, the trace adding up to the score (through the
// pawn cache as well as past it), and the endings scored by rule.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "eval/evaluate.h"
#include "eval/modern.h"
#include "eval/pawnhash.h"
#include "eval/personality.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/position.h"
#include "position/tables.h"
#include "random_games.h"
#include "search/style.h"
#include "search/tt.h"
#include "search/threads.h"

namespace {

class ModernEvalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    void SetUp() override {
        savedStyle = style;
        savedEval = evalStyle;
        style = MODERN_STYLE;
        evalStyle.modernEval = 1;
        // The hand-written evaluation, not the network that replaces it.
        evalStyle.networkEval = 0;
        savedMask = transTable.mask;
        tt_resize(1023);
    }
    void TearDown() override {
        style = savedStyle;
        evalStyle = savedEval;
        tt_resize(savedMask);
    }

    // The position in force against its mirror (left in force), and its
    // trace against its score; faults are kept for the report.
    void check_position() {
        const std::string fen = fen_of(main_searcher().pos);
        const int score = evaluate(main_searcher().pos, main_searcher().pawns);
        ModernTrace trace;
        const int traced = evaluate_modern(main_searcher().pos, main_searcher().pawns, &trace);
        if (traced != score)
            fault(fen + ": traced evaluation " + std::to_string(traced) + ", cached " + std::to_string(score));
        if (trace.linear) {
            const int sum = modern_score_of_trace(trace, modernWeights, main_searcher().pos.sideToMove);
            if (sum != score)
                fault(fen + ": weights times counts " + std::to_string(sum) + ", score " + std::to_string(score));
        }
        flip_position(main_searcher().pos);
        position_changed(main_searcher(), SearchMemory::CLEAR);
        const int mirrored = evaluate(main_searcher().pos, main_searcher().pawns);
        ++checked;
        if (score != mirrored) fault(fen + ": " + std::to_string(score) + ", mirrored " + std::to_string(mirrored));
    }
    void fault(const std::string& text) {
        if (faults.size() < 40) faults.push_back(text);
        ++faultCount;
    }
    void expect_no_faults() {
        std::string report;
        for (const std::string& f : faults) report += f + "\n";
        EXPECT_EQ(faultCount, 0) << report;
    }
    int eval_of(const char* fen) {
        EXPECT_TRUE(set_up(main_searcher(), fen)) << fen;
        return evaluate(main_searcher().pos, main_searcher().pawns);
    }

    StyleValues savedStyle{};
    EvalStyle savedEval{};
    uint32_t savedMask = 0;
    int checked = 0;
    int faultCount = 0;
    std::vector<std::string> faults;
};

TEST_F(ModernEvalTest, SuitePositionsScoreLikeTheirMirrorsAndTheirTraces) {
    for (const char* suite : SUITES)
        for (const std::string& fen : read_suite(suite)) {
            ASSERT_TRUE(set_up(main_searcher(), fen.c_str())) << fen;
            check_position();
            // Again, now that the pawn cache holds the mirror's structure.
            check_position();
        }
    EXPECT_EQ(checked, 2 * 3386);
    expect_no_faults();
}

// Set-up positions may hold more than eight pawns a side; the pawn cache's
// key counts eight of them, so two structures that differ only in the
// others must not share an entry.
TEST_F(ModernEvalTest, PawnsBeyondTheKeyedEightAreNotTakenFromTheCache) {
    const char* fens[] = {
        // The ninth pawn is read last, into the slot the key leaves out.
        "4k3/8/8/8/PPPP4/PPPP4/P7/4K3 w - - 0 1",
        "4k3/8/8/8/PPPP4/PPPP4/7P/4K3 w - - 0 1",
        "4k3/8/8/8/PPPP4/PPPP4/5P2/4K3 w - - 0 1",
        "4k3/pppp4/pppp4/p7/8/8/8/4K3 b - - 0 1",
        "4k3/pppp4/pppp4/7p/8/8/8/4K3 b - - 0 1",
    };
    // As in a game, the cache keeps what the last position left (the
    // mirror test would clear it).
    for (int round = 0; round < 2; ++round)
        for (const char* fen : fens) {
            ASSERT_TRUE(set_up(main_searcher(), fen, SearchMemory::KEEP)) << fen;
            ModernTrace trace;
            const int traced = evaluate_modern(main_searcher().pos, main_searcher().pawns, &trace);
            EXPECT_EQ(evaluate(main_searcher().pos, main_searcher().pawns), traced) << fen;
        }
}

// Random games with a fixed seed, captures preferred half the time so that
// they run down into the endings where the scaling and the rules apply.
TEST_F(ModernEvalTest, RandomGamesScoreLikeTheirMirrorsAndTheirTraces) {
    std::mt19937 rng(20250114);
    int endings = 0;
    for (int game = 0; game < 40; ++game) {
        ASSERT_TRUE(set_up(main_searcher(), START_FEN));
        for (int moveNo = 0; moveNo < 400; ++moveNo) {
            if (main_searcher().pos.phase[WHITE] + main_searcher().pos.phase[BLACK] <= 6) ++endings;
            check_position();
            if (!play_random_move(rng)) break;
        }
    }
    EXPECT_GT(checked, 3000);
    EXPECT_GT(endings, 300);
    expect_no_faults();
}

TEST_F(ModernEvalTest, DrawishEndingsAreScaled) {
    struct Case {
        const char* fen;
        int scale;  // of the endgame score, in 64ths
    };
    const Case cases[] = {
        {"7k/8/6K1/7P/8/8/8/3B4 w - -", 0},    // rook pawn, bishop of the wrong colour, king in the corner
        {"7k/8/6K1/7P/8/8/8/2B5 w - -", 64},   // the right bishop
        {"8/8/8/6k1/8/8/7P/3BK3 w - -", 64},   // the king not yet in the corner
        {"7k/7P/8/8/8/8/7P/K7 b - -", 0},      // rook pawns alone, the king in front
        {"8/4kb2/8/3P4/4P3/8/3B4/4K3 w - -", 24},  // bishops of opposite colours
        {"8/4k3/8/3b4/8/8/3R4/4K3 w - -", 16},     // rook against bishop
        {"8/4k3/8/8/3r4/8/3Q4/4K3 w - -", 64},     // queen against rook
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(set_up(main_searcher(), c.fen)) << c.fen;
        ModernTrace trace;
        evaluate_modern(main_searcher().pos, main_searcher().pawns, &trace);
        EXPECT_TRUE(trace.linear) << c.fen;
        EXPECT_EQ(trace.scale, c.scale) << c.fen;
    }
}

// The terms of bishops and pawns on one colour, passers with a safe stop
// square and a rook behind, minors behind pawns, knights and rooks by the
// pawns left, space and the king's way to its pawns: White's count less
// Black's.
TEST_F(ModernEvalTest, CountsOfThePawnAndPieceTerms) {
    struct Case {
        const char* fen;
        int param, count;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/2P1P3/3B4/4K3 w - -", MP_BISHOP_PAWN_COLOUR, 2},
        {"4k3/8/8/8/8/2P1P3/4B3/4K3 w - -", MP_BISHOP_PAWN_COLOUR, 0},
        {"4k3/8/8/8/3P4/8/8/3RK3 w - -", MP_ROOK_BEHIND_PASSER, 1},
        {"4k3/8/8/8/3P4/8/3N4/3RK3 w - -", MP_ROOK_BEHIND_PASSER, 0},  // a knight in between
        {"4k3/8/8/8/3P4/8/8/3RK3 w - -", MP_PASSED_SAFE_STOP + 3, 1},
        {"4k3/2n5/8/8/3P4/8/8/3RK3 w - -", MP_PASSED_SAFE_STOP + 3, 0},  // d5 attacked
        {"4k3/8/8/8/8/3P4/3N4/4K3 w - -", MP_MINOR_BEHIND_PAWN, 1},
        {"4k3/8/8/8/8/3P4/3N4/4K3 w - -", MP_KNIGHT_PAWNS, 1},
        {"4k3/8/8/8/8/3P4/3N4/4K3 w - -", MP_KING_PAWN_DISTANCE, 2},
        {"4k3/pp6/8/8/8/8/PPP5/R3K3 w - -", MP_ROOK_PAWNS, 3},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -", MP_SPACE, 4},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(set_up(main_searcher(), c.fen)) << c.fen;
        ModernTrace trace;
        evaluate_modern(main_searcher().pos, main_searcher().pawns, &trace);
        EXPECT_EQ(trace.count[c.param], c.count) << c.fen;
    }
}

// Endings decided by rule instead of by the weights.
TEST_F(ModernEvalTest, EndingsScoredByRule) {
    EXPECT_EQ(eval_of("8/8/4k3/8/8/3N4/4K3/8 w - -"), 0);  // a lone minor
    EXPECT_EQ(eval_of("8/8/4k3/8/8/3B4/4K3/n7 b - -"), 0);
    // King and pawn against king: the classic rules.
    select_style("classic");
    const int kpkClassic = eval_of("8/8/8/4k3/8/8/4P3/4K3 b - -");
    style = MODERN_STYLE;
    evalStyle.modernEval = 1;
    evalStyle.networkEval = 0;
    EXPECT_EQ(eval_of("8/8/8/4k3/8/8/4P3/4K3 b - -"), kpkClassic);
    // Bishop and knight win, more so with the lone king near a corner the
    // bishop covers (the bishop on d2 mates in a1 or h8).
    const int centre = eval_of("8/8/8/4k3/8/8/3BNK2/8 w - -");
    const int rightCorner = eval_of("7k/8/5K2/8/8/8/3BN3/8 w - -");
    const int wrongCorner = eval_of("k7/8/2K5/8/8/8/3BN3/8 w - -");
    EXPECT_GT(centre, 300);
    EXPECT_GT(wrongCorner, 300);
    EXPECT_GT(rightCorner, wrongCorner);
    EXPECT_EQ(eval_of("8/3bnk2/8/8/4K3/8/8/8 b - -"), centre);
}

}  // namespace
