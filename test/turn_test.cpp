// The engine's turn inside the test process: the time each clock setting
// gives a move, and how the turn ends a game.
#include <gtest/gtest.h>

#include <string>

#include "driver/loop.h"
#include "driver/timecontrol.h"
#include "movegen/movegen.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/search.h"
#include "search/threads.h"

namespace {

class TurnTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    void SetUp() override {
        // The test's own input (closed under ctest) is no interface that
        // went away: it must not end the searches.
        main_searcher().pollInput = false;
        testing::internal::CaptureStdout();
        start_loop_state();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override { main_searcher().pollInput = true; }
    static std::string run(std::initializer_list<const char*> lines) {
        testing::internal::CaptureStdout();
        for (const char* l : lines) execute_line(l);
        return testing::internal::GetCapturedStdout();
    }
    // Knights out and back: a game of any length without a capture.
    static void play_moves(int halfMoves) {
        constexpr Square G1 = 118, G8 = 6;
        for (int i = 0; i < halfMoves; ++i) {
            if (main_searcher().pos.sideToMove == WHITE)
                execute_line(main_searcher().pos.board[G1].type == KNIGHT ? "g1f3" : "f3g1");
            else
                execute_line(main_searcher().pos.board[G8].type == KNIGHT ? "g8f6" : "f6g8");
        }
    }
};

// Whatever the clock, a move keeps its reserve: the fixed part, the share
// and the move overhead stay on the clock, overtime included.
TEST(TimeControlTest, EveryAllowanceKeepsTheReserve) {
    struct Case {
        long clock, opponent, increment, movesLeft;
    } cases[] = {
        {30000, 30000, 0, 40}, {30000, 24000, 0, 0},  {5000, 5000, 0, 1},  {1000, 1000, 0, 1},
        {2000, 2000, 0, 0},    {100, 5000, 0, 0},     {0, 0, 5000, 0},     {4000, 4000, 5000, 0},
        {60000, -9000000, 0, 0}, {30, 30, 10, 0},     {-500, 100, 0, 3},   {1000000000, 0, 1000000000, 0},
    };
    for (const Case& c : cases) {
        const TimeAllowance a = share_of_clock(c.clock, c.opponent, c.increment, c.movesLeft);
        const long clock = c.clock < 0 ? 0 : c.clock;
        EXPECT_GE(a.regular, 1) << c.clock;
        EXPECT_GE(a.overtime, 0) << c.clock;
        EXPECT_LE(a.regular + a.overtime, usable_time(clock)) << c.clock;
        if (clock > 100) {
            EXPECT_LE(usable_time(clock), clock - 10 - clock / 20 - DEFAULT_MOVE_OVERHEAD) << c.clock;
        }
    }
    // Fixed times alike; below the reserve a move still gets a millisecond.
    for (long perMove : {1L, 30L, 1000L, 30000L}) {
        const TimeAllowance a = fixed_time(perMove);
        EXPECT_EQ(a.overtime, 0);
        EXPECT_EQ(a.regular, usable_time(perMove));
    }
    EXPECT_EQ(fixed_time(1000).regular, 1000 - 10 - 50 - DEFAULT_MOVE_OVERHEAD);
    EXPECT_EQ(fixed_time(1).regular, 1);
}

// The shares and the overtime stay those of the control while the clock
// allows them; the last move of a control gets what the reserve leaves.
TEST(TimeControlTest, SharesOfAControl) {
    EXPECT_EQ(share_of_clock(30000, 30000, 0, 40).regular, 750);
    EXPECT_EQ(share_of_clock(30000, 30000, 0, 40).overtime, 14625);
    EXPECT_EQ(share_of_clock(30000, 24000, 0, 0).regular, 1066);
    EXPECT_EQ(share_of_clock(30000, 24000, 0, 0).overtime, 15467);
    EXPECT_EQ(share_of_clock(5000, 5000, 0, 1).regular, usable_time(5000));
    // A clock shown below zero is no lead: the same as an empty one.
    EXPECT_EQ(share_of_clock(60000, -600000, 0, 0).regular, share_of_clock(60000, 0, 0, 0).regular);
    // Increments are spent; only the clock holds the flag up.
    EXPECT_EQ(share_of_clock(30000, 30000, 2000, 0).regular, 1000 + 2000);
    EXPECT_EQ(share_of_clock(0, 0, 5000, 0).regular, 1);
    // With an increment a low clock is built back up: near the floor (a
    // tenth of a second and twice the overhead) a move spends half the
    // increment, and above it nothing of the floor is spent.
    EXPECT_EQ(share_of_clock(100, 100, 30, 0).regular, 15);
    EXPECT_EQ(share_of_clock(100, 100, 30, 0).overtime, 0);
    const TimeAllowance low = share_of_clock(300, 300, 30, 0);
    EXPECT_EQ(low.regular, 300 / 30 + 30);
    EXPECT_EQ(low.regular + low.overtime, 300 - 100 - 2 * DEFAULT_MOVE_OVERHEAD);
}

// A measured lag above the move overhead is kept back for the moves to
// come where no increment pays for it; it rises on two readings in a row,
// comes down slowly, and never goes beyond the cap.
TEST(TimeControlTest, MeasuredLagIsKeptBackForTheMovesToCome) {
    forget_interface_lag();
    const TimeAllowance calm = share_of_clock(10000, 10000, 0, 0);
    note_interface_lag(1500);
    EXPECT_EQ(interfaceLag, 0);  // one odd clock is no lag
    note_interface_lag(100);
    note_interface_lag(100);
    EXPECT_EQ(interfaceLag, 100);
    EXPECT_EQ(share_of_clock(10000, 10000, 0, 0).regular, (10000 - 60 * 100) / 30);
    EXPECT_LT(share_of_clock(10000, 10000, 0, 0).regular, calm.regular);
    EXPECT_EQ(share_of_clock(4000, 4000, 0, 10).regular, (4000 - 10 * 100) / 10);
    // An increment that pays for the lag leaves the share as it was.
    EXPECT_EQ(share_of_clock(10000, 10000, 100, 0).regular, calm.regular + 100);
    // Near the end of the clock the move goes at once.
    EXPECT_EQ(share_of_clock(3000, 3000, 0, 0).regular, 1);
    note_interface_lag(20);
    EXPECT_EQ(interfaceLag, 80);
    note_interface_lag(-500);
    EXPECT_EQ(interfaceLag, 60);
    note_interface_lag(1000000);
    note_interface_lag(1000000);
    EXPECT_EQ(interfaceLag, MAX_INTERFACE_LAG);
    interfaceLag = DEFAULT_MOVE_OVERHEAD;  // not above the overhead: no change
    EXPECT_EQ(share_of_clock(10000, 10000, 0, 0).regular, calm.regular);
    forget_interface_lag();
}

// The lag is read off the clocks xboard tells: a clock that comes back
// lower than the engine's own thinking explains is lag; one that does not
// is none.
TEST_F(TurnTest, LagIsReadOffTheToldClocks) {
    const auto answer = [] {
        testing::internal::CaptureStdout();
        take_engine_turn_if_due();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(main_searcher().pos.sideToMove, WHITE);
    };
    run({"new", "nobook", "level 0 0:03 0", "time 300", "otim 300", "e2e4"});
    answer();
    run({"time 299", "otim 300"});
    EXPECT_EQ(interfaceLag, 0);
    run({"new", "nobook", "level 0 0:03 0", "time 300", "otim 300", "e2e4"});
    answer();
    // About 3 s told, a thirtieth of it thought, 1 s told back; then about
    // 1 s, a thirtieth thought, half a second back.
    run({"time 100", "otim 300", "g1f3"});
    answer();
    run({"time 50", "otim 300"});
    EXPECT_GT(interfaceLag, 300);
    EXPECT_LT(interfaceLag, 500);
    // A clock told with no move of the engine's between is no reading, nor
    // is one after a take-back.
    const int lag = interfaceLag;
    run({"time 10"});
    run({"remove", "time 10"});
    EXPECT_EQ(interfaceLag, lag);
    start_loop_state();
    EXPECT_EQ(interfaceLag, 0);
}

// The loop's settings as xboard sends them, in its order.
TEST_F(TurnTest, ClockSettingsCombine) {
    struct Case {
        std::initializer_list<const char*> lines;
        int regular;
        int depthLimit;
    };
    const Case cases[] = {
        {{"new", "level 40 5 0", "time 30000", "go"}, 7500, 60},
        // sd after level keeps the control, and time keeps the depth cap.
        {{"new", "level 40 0:30 0", "sd 3", "time 3000", "otim 3000", "go"}, 750, 2},
        {{"new", "st 1", "sd 5", "go"}, int(usable_time(1000)), 4},
        // Increment only, and a base of zero: still a share of the clock.
        {{"new", "level 0 0 5", "time 0", "go"}, 1, 60},
        {{"new", "level 0 0 5", "time 500", "go"}, int(usable_time(5000)), 60},
        {{"new", "level 30 0 0", "time 1000", "go"}, 10000 / 30, 60},
        {{"new", "level 0 1 0.5", "time 6000", "otim -500", "go"}, 60000 * 4 / 3 / 30 + 500, 60},
        // A clock with no level line is the rest of the game.
        {{"new", "time 6000", "otim 6000", "go"}, 2000, 60},
        // The console's own time a move, and no limit after a bare sd.
        {{"new", "go"}, 60, 60},
        {{"new", "sd 4", "go"}, NO_TIME_LIMIT, 3},
    };
    for (const Case& c : cases) {
        start_loop_state();
        testing::internal::CaptureStdout();
        for (const char* l : c.lines) execute_line(l);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(allocate_time().regular, c.regular) << *c.lines.begin() << " ... " << c.lines.size();
        EXPECT_EQ(loop.depthLimit, c.depthLimit);
    }
}

// Four moves in ten seconds: the divisor counts the side's own moves to the
// control from the game record, also in a game begun with Black to move.
TEST_F(TurnTest, MovesLeftInTheControl) {
    for (const char* fen : {"setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
                            "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -"}) {
        start_loop_state();
        run({"new", "force", "level 4 0:10 0", fen, "time 1000", "otim 1000"});
        for (int own = 0; own < 9; ++own) {
            const int left = 4 - own % 4;
            EXPECT_EQ(allocate_time().regular, left == 1 ? usable_time(10000) : 10000 / left) << fen << own;
            EXPECT_EQ(loop.movesToGo, 2 * left);
            play_moves(2);
        }
    }
}

// A mate on the hundredth reversible half-move ends the game as a mate.
TEST_F(TurnTest, MateBeforeTheFiftyMoveClaim) {
    run({"nobook", "sd 3", "setboard k5K1/pp6/8/8/3R4/8/8/8 w - -"});
    main_searcher().pos.fiftyCount = 99;
    run({"go"});
    testing::internal::CaptureStdout();
    take_engine_turn_if_due();
    const std::string turn = testing::internal::GetCapturedStdout();
    EXPECT_NE(turn.find("move d4d8\n"), std::string::npos) << turn;
    EXPECT_NE(turn.find("1-0 {White mates}\n"), std::string::npos) << turn;
    EXPECT_EQ(turn.find("50 move"), std::string::npos) << turn;
    EXPECT_EQ(loop.engineSide, 6);
}

// At the end of the game record no result is claimed: the engine stops
// playing and tells the user.
TEST_F(TurnTest, GameTooLongClaimsNothing) {
    run({"new", "nobook", "sd 1"});
    play_moves(HISTORY_SIZE - MAX_PLY);
    const int played = main_searcher().pos.historyCount;
    run({"go"});
    testing::internal::CaptureStdout();
    take_engine_turn_if_due();
    const std::string turn = testing::internal::GetCapturedStdout();
    EXPECT_EQ(turn.find("1/2-1/2"), std::string::npos) << turn;
    EXPECT_EQ(turn.rfind("tellusererror ", 0), 0u) << turn;
    EXPECT_EQ(main_searcher().pos.historyCount, played);
    EXPECT_EQ(loop.engineSide, 6);
}

}  // namespace
