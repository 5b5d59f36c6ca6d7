// Helper searchers: every search with helpers returns a legal move and
// leaves the engine as one thread would, the table survives concurrent
// writers, and one thread still gives the bench signature. Run under
// ThreadSanitizer by the test command.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "driver/loop.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "position/makemove.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/search.h"
#include "search/style.h"
#include "search/threads.h"
#include "search/tt.h"
#include "tools/bench.h"

namespace {

class ThreadsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    void SetUp() override {
        verbose = 0;
        savedPoll = main_searcher().pollInput;
        main_searcher().pollInput = false;  // the test's own input must not cut searches short
    }
    void TearDown() override {
        searchThreads = 1;
        main_searcher().pollInput = savedPoll;
        select_style("classic");
        main_searcher().ply = 1;
    }

    // The move think returns is one of the position's legal moves.
    static bool legal_here(const Move& m) {
        main_searcher().ply = 1;
        generate_moves(main_searcher());
        for (const Move* e = ply_begin(main_searcher()); e < ply_end(main_searcher()); ++e) {
            if (!same_move(*e, m) || !make_move(main_searcher(), *e)) continue;
            unmake_move(main_searcher());
            return true;
        }
        return false;
    }

    bool savedPoll = true;
};

const char* const POSITIONS[] = {
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - -",
};

// Both styles (the modern one reads the table in buckets), by depth and by
// time, one line and several: the helpers are started, count nodes and
// table entries and are stopped, and the move is legal.
TEST_F(ThreadsTest, HelpersSearchBesideTheMainThreadAndStopWithIt) {
    struct Case {
        const char* style;
        int threads;
        int depthLimit, allowance;
        int lines;
    };
    const Case cases[] = {
        {"classic", 2, 4, INT_MAX, 1}, {"classic", 4, 60, 150, 1}, {"modern", 3, 5, INT_MAX, 1},
        {"modern", 4, 60, 150, 1},     {"modern", 4, 5, INT_MAX, 3}, {"classic", 3, 60, 150, 2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(select_style(c.style));
        searchThreads = c.threads;
        multiPV = c.lines;
        long slots = 0;
        for (const char* fen : POSITIONS) {
            ASSERT_TRUE(set_up(main_searcher(), fen));
            testing::internal::CaptureStdout();
            const Move m = think(main_searcher(), c.allowance, 0, c.depthLimit, nullptr);
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(legal_here(m)) << c.style << " " << c.threads << " " << fen;
            EXPECT_GT(helper_nodes(main_searcher()), 0) << c.style << " " << c.threads << " " << fen;
            slots += helper_slots_made(main_searcher());
        }
        // The table's usage counts the helpers' entries too (a helper that
        // only met the main thread's entries of a short search made none).
        EXPECT_GT(slots, 0) << c.style << " " << c.threads;
    }
    multiPV = 1;
}

// With one thread nothing of the helpers runs: the bench total is the
// signature, also right after searches with helpers.
TEST_F(ThreadsTest, OneThreadKeepsTheSignature) {
    searchThreads = 4;
    ASSERT_TRUE(set_up(main_searcher(), POSITIONS[1]));
    testing::internal::CaptureStdout();
    think(main_searcher(), INT_MAX, 0, 4, nullptr);
    const BenchResult many = run_bench(3, 3);
    searchThreads = 1;
    const BenchResult one = run_bench(3);
    const BenchResult again = run_bench(3, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_GT(many.nodes, 0);
    EXPECT_EQ(one.nodes, again.nodes);
    EXPECT_EQ(searchThreads, 1);
}

}  // namespace
