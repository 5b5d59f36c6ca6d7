// The endgame tables: their verdicts through the search's probe, the root
// list they leave, and the options of both protocols. The tables are the
// shared 3- and 4-men set beside the checkout; without it (or without the
// probing library) these tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/loop.h"
#include "engine_process.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/search.h"
#include "search/style.h"
#include "search/threads.h"
#include "tablebase/syzygy.h"

namespace {

const std::string TablesFolder = std::string(IXO_SOURCE_DIR) + "/../shared/syzygy";

class SyzygyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    void SetUp() override {
        if (!syzygy_available()) GTEST_SKIP() << "built without the probing library";
        if (!std::filesystem::exists(TablesFolder + "/KQvKR.rtbw")) GTEST_SKIP() << "no tables in " << TablesFolder;
        syzygy_set_path(TablesFolder);
        syzygy_new_search();
    }
    // The tables stay loaded (the library's reload is slow and noisy);
    // a limit of none leaves them unused by whatever runs next.
    void TearDown() override {
        syzygyProbeLimit = 0;
        syzygy_new_search();
        syzygyProbeLimit = 7;
    }
};

// +1 the side to move wins, 0 a draw, -1 it loses.
int verdict(const char* fen) {
    EXPECT_TRUE(set_up(main_searcher(), fen)) << fen;
    int score = 12345;
    EXPECT_TRUE(syzygy_probe_wdl(main_searcher().pos, 2, score)) << fen;
    return score > 0 ? 1 : score < 0 ? -1 : 0;
}

TEST_F(SyzygyTest, VerdictsAreTheTables) {
    struct Case {
        const char* fen;
        int expected;
    };
    const Case cases[] = {
        {"8/8/8/4k3/8/8/8/4K2Q w - - 0 1", 1},           // KQvK
        {"4k3/8/8/8/8/8/8/4K2Q b - - 0 1", -1},
        {"8/8/8/8/8/8/6k1/4K2Q b - - 0 1", 0},           // the queen hangs
        {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", 1},           // KRvK
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 1},          // KPvK, king on the sixth
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", -1},
        {"4k3/4P3/4K3/8/8/8/8/8 b - - 0 1", 0},          // stalemate
        {"k7/8/K7/P7/8/8/8/8 w - - 0 1", 0},             // rook pawn
        {"3k4/8/8/8/8/8/r7/4K2Q w - - 0 1", 1},          // KQvKR
        {"r3k3/8/8/8/8/8/8/Q3K3 b - - 0 1", 1},          // the rook takes first
        {"8/p7/8/8/8/8/8/R3K2k w - - 0 1", 1},           // KRvKP
        {"8/p7/8/8/8/8/8/R3K2k b - - 0 1", -1},
        {"8/8/8/4k3/8/8/8/2B1KN2 w - - 0 1", 1},         // KBNvK
        {"8/8/8/4k3/8/8/8/2B1KN2 b - - 0 1", -1},
        {"8/P7/8/8/8/7p/8/K1k5 w - - 0 1", 1},           // KPvKP
        {"8/P7/8/8/8/7p/8/K1k5 b - - 0 1", -1},
        {"8/8/8/8/k7/p7/P7/K7 w - - 0 1", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(verdict(c.fen), c.expected) << c.fen;
}

TEST_F(SyzygyTest, RootKeepsOnlyTheMovesOfTheBestResult) {
    // Only the rook's capture wins; a rook move anywhere else loses it.
    ASSERT_TRUE(set_up(main_searcher(), "r3k3/8/8/8/8/8/8/Q3K3 b - - 0 1"));
    main_searcher().ply = 1;
    generate_moves(main_searcher());
    Move* kept = syzygy_filter_root(main_searcher().pos, ply_begin(main_searcher()), ply_end(main_searcher()));
    ASSERT_EQ(kept - ply_begin(main_searcher()), 1);
    char text[8];
    move_to_coord(*ply_begin(main_searcher()), text);
    EXPECT_STREQ(text, "a8a1");

    // Castling rights and more men than the tables hold leave the list alone.
    for (const char* fen : {"r3k3/8/8/8/8/8/8/Q3K3 b q - 0 1", "r3k3/8/8/8/8/8/P7/Q3K3 b - - 0 1"}) {
        ASSERT_TRUE(set_up(main_searcher(), fen)) << fen;
        generate_moves(main_searcher());
        EXPECT_EQ(syzygy_filter_root(main_searcher().pos, ply_begin(main_searcher()), ply_end(main_searcher())), ply_end(main_searcher())) << fen;
    }
}

TEST_F(SyzygyTest, EngineOffersTheOptionsAndCountsHits) {
    Engine e("");
    e.send("uci");
    std::vector<std::string> lines;
    for (std::string l = e.line(); l != "uciok" && l[0] != '<'; l = e.line()) lines.push_back(l);
    for (const char* option : {"option name SyzygyPath type string default <empty>",
                               "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
                               "option name Syzygy50MoveRule type check default true",
                               "option name SyzygyProbeLimit type spin default 7 min 0 max 7"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), option), lines.end()) << option;

    e.send("setoption name SyzygyPath value /no/such/folder:" + TablesFolder);
    EXPECT_EQ(e.line(), "info string no such folder: /no/such/folder");
    EXPECT_EQ(e.line(), "info string Syzygy tables found for up to 4 men");
    // The queen can only be saved by taking the rook that attacks it.
    e.send("position fen 8/8/8/2k5/8/8/8/r2QK3 w - - 0 1");
    e.send("go depth 4");
    std::string info, l;
    for (l = e.line(); l.rfind("bestmove", 0) != 0 && l[0] != '<'; l = e.line()) info = l;
    EXPECT_EQ(l.substr(0, 13), "bestmove d1a1");
    EXPECT_NE(info.find(" tbhits "), std::string::npos) << info;
    e.send("quit");
}

TEST_F(SyzygyTest, XboardTakesTheTablesByEgtpath) {
    Engine e("xboard");
    e.send("protover 2");
    bool offered = false;
    for (std::string l = e.line(); l != "feature done=1" && l[0] != '<'; l = e.line())
        offered = offered || l == "feature egt=\"syzygy\"";
    EXPECT_TRUE(offered);
    e.send("egtpath syzygy /no/such/folder");
    EXPECT_EQ(e.line(), "# no such folder: /no/such/folder");
    e.send("egtpath syzygy " + TablesFolder);
    EXPECT_EQ(e.line(), "# Syzygy tables found for up to 4 men");
    e.send("quit");
}

// Helpers probe beside the main thread (run under ThreadSanitizer by the
// test command): every search of a position with captures into the tables
// answers with a legal move and counts its hits.
using SyzygyThreadsTest = SyzygyTest;

TEST_F(SyzygyThreadsTest, HelpersProbeBesideTheMainThread) {
    const bool savedPoll = main_searcher().pollInput;
    main_searcher().pollInput = false;
    verbose = 0;
    for (const char* styleName : {"classic", "modern"}) {
        ASSERT_TRUE(select_style(styleName));
        searchThreads = 4;
        for (const char* fen : {"8/8/3k4/2p5/8/1R6/1P6/4K3 w - - 0 1", "8/8/8/2k5/8/8/8/r2QK3 w - - 0 1",
                                "8/5k2/8/3p4/2P5/8/3K4/8 w - - 0 1"}) {
            ASSERT_TRUE(set_up(main_searcher(), fen));
            testing::internal::CaptureStdout();
            const Move m = think(main_searcher(), INT_MAX, 0, 7, nullptr);
            testing::internal::GetCapturedStdout();
            main_searcher().ply = 1;
            generate_moves(main_searcher());
            bool legal = false;
            for (Move* e = ply_begin(main_searcher()); e < ply_end(main_searcher()) && !legal; ++e) {
                if (!same_move(*e, m) || !make_move(main_searcher(), *e)) continue;
                unmake_move(main_searcher());
                legal = true;
            }
            EXPECT_TRUE(legal) << styleName << " " << fen;
            EXPECT_GT(syzygyHits.load(), 0) << styleName << " " << fen;
        }
    }
    searchThreads = 1;
    select_style("classic");
    main_searcher().pollInput = savedPoll;
    main_searcher().ply = 1;
}

}  // namespace
