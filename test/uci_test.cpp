// The UCI side of the engine, driven over pipes as a UCI interface does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "driver/loop.h"
#include "driver/timecontrol.h"
#include "driver/uci.h"
#include "engine_process.h"
#include "eval/personality.h"
#include "platform/platform.h"
#include "movegen/movegen.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/search.h"
#include "search/style.h"
#include "search/threads.h"

namespace {

class UciTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    // The start of a session: the banner and the ini line come before "uci"
    // as at any console start, then the handshake.
    static std::vector<std::string> handshake(Engine& e) {
        e.send("uci");
        std::vector<std::string> lines;
        for (;;) {
            const std::string l = e.line();
            if (l == "uciok" || l == "<timeout>" || l == "<eof>") break;
            if (l.rfind("id ", 0) == 0 || l.rfind("option ", 0) == 0) lines.push_back(l);
        }
        return lines;
    }
    // After a session run inside the test process: the console's state as
    // uci_start found it.
    static void leave_uci() {
        uciMode = false;
        set_pending_line_judge(nullptr);
        illegalPositionMessage = "tellusererror Illegal position";
    }
    // Lines up to and including the bestmove; every info line is checked
    // for its shape on the way.
    static std::string bestmove(Engine& e, int timeoutMs = 20000) {
        for (;;) {
            const std::string l = e.line(timeoutMs);
            if (l.rfind("bestmove ", 0) == 0 || l == "<timeout>" || l == "<eof>") return l;
            EXPECT_EQ(l.rfind("info ", 0), 0u) << l;
            if (l.rfind("info depth ", 0) == 0) {
                EXPECT_NE(l.find(" time "), std::string::npos) << l;
                EXPECT_NE(l.find(" nodes "), std::string::npos) << l;
                EXPECT_TRUE(l.find(" score cp ") != std::string::npos || l.find(" score mate ") != std::string::npos)
                    << l;
            }
        }
    }
};

TEST_F(UciTest, HandshakeOptionsAndReady) {
    Engine e("");
    const std::vector<std::string> lines = handshake(e);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "id name IXO");
    EXPECT_EQ(lines[1].rfind("id author ", 0), 0u);
    EXPECT_EQ(lines[2], "option name Hash type spin default 64 min 1 max 4096");
    EXPECT_EQ(lines[3], "option name Clear Hash type button");
    EXPECT_EQ(lines[4], "option name OwnBook type check default true");
    EXPECT_EQ(lines[5].rfind("option name Personality type string", 0), 0u);
    EXPECT_EQ(lines[6], "option name Ponder type check default false");
    EXPECT_EQ(lines[7], "option name Move Overhead type spin default 20 min 0 max 5000");
    EXPECT_EQ(lines[8], "option name UCI_ShowWDL type check default false");
    EXPECT_EQ(lines[9], "option name Threads type spin default 1 min 1 max " + std::to_string(max_search_threads()));
    e.send("isready");
    EXPECT_EQ(e.line(), "readyok");
    e.send("setoption name Move Overhead value 5001");
    EXPECT_EQ(e.line(), "info string Move Overhead must be from 0 to 5000");
    e.send("setoption name move overhead value 100");
    e.send("setoption name Threads value 1");
    const std::string threadsRange = "info string Threads must be from 1 to " + std::to_string(max_search_threads());
    for (const std::string& bad : {std::string("0"), std::string("x"), std::to_string(max_search_threads() + 1)}) {
        e.send("setoption name Threads value " + bad);
        EXPECT_EQ(e.line(), threadsRange) << bad;
    }
    e.send("setoption name Hash value 16");
    e.send("setoption name Clear Hash");
    e.send("setoption name NoSuchThing value 1");
    EXPECT_EQ(e.line(), "info string unknown option NoSuchThing");
    e.send("setoption name Personality value /no/such/file.ini");
    EXPECT_EQ(e.line().rfind("info string ", 0), 0u);
    e.send("isready");
    EXPECT_EQ(e.line(), "readyok");
}

TEST_F(UciTest, PositionsWithSpecialMovesAndEachLimit) {
    Engine e("");
    handshake(e);
    e.send("setoption name OwnBook value false");
    // Castling, en passant and a promotion in the move list.
    const std::vector<std::string> list = {"e2e4", "d7d5", "e4e5", "f7f5", "e5f6",  "g8h6", "f6g7", "b8c6",
                                           "g7h8q", "d8d7", "g1f3", "e7e6", "f1c4", "c6e5", "e1g1"};
    ASSERT_TRUE(set_up(main_searcher(), START_FEN));
    std::string moves;
    for (const std::string& m : list) {
        ASSERT_TRUE(play_on_own_board(m)) << m;
        moves += " " + m;
    }
    e.send("position startpos moves" + moves);
    e.send("go depth 3");
    std::string b = bestmove(e);
    ASSERT_EQ(b.rfind("bestmove ", 0), 0u) << b;
    EXPECT_TRUE(play_on_own_board(b.substr(9))) << b;

    e.send("position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1");
    e.send("go nodes 5000");
    EXPECT_EQ(bestmove(e), "bestmove a1a8");

    e.send("position startpos");
    const auto start = std::chrono::steady_clock::now();
    e.send("go movetime 300");
    b = bestmove(e);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(b.rfind("bestmove ", 0), 0u) << b;
    EXPECT_LT(took.count(), 1500);

    e.send("go wtime 2000 btime 2000 winc 10 binc 10 movestogo 20");
    EXPECT_EQ(bestmove(e).rfind("bestmove ", 0), 0u);

    // A flag already down, or no time at all, still gets a move at once.
    for (const char* go : {"go wtime -5 btime -5", "go wtime 0 btime 0", "go movetime 0",
                           "go wtime -99999999999999999999 btime -99999999999999999999"}) {
        SCOPED_TRACE(go);
        e.send(go);
        EXPECT_EQ(bestmove(e, 3000).rfind("bestmove ", 0), 0u);
    }

    // Checkmated: no legal move.
    e.send("position fen R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1");
    e.send("go depth 2");
    EXPECT_EQ(bestmove(e), "bestmove 0000");
}

// A game longer than the engine's record (a fastchess game of 577 plies):
// the engine once left the last moves out and answered for the wrong side.
TEST_F(UciTest, GamesLongerThanTheRecordArePlayedFromTheirTruePosition) {
    Engine e("");
    handshake(e);
    e.send("setoption name OwnBook value false");
    std::string moves;
    for (int i = 0; i < 150; ++i) moves += " g1f3 g8f6 f3g1 f6g8";
    // Then a check with one answer.
    e.send("position startpos moves" + moves + " e2e4 f7f6 d1h5");
    e.send("go depth 2");
    EXPECT_EQ(bestmove(e).substr(0, 13), "bestmove g7g6");
}

// A lead of ten queens' worth is still scored as material: a pruned move's
// estimate once passed for a mate that no line of the search had reached.
TEST_F(UciTest, MateScoresAreOnlyGivenForMatesTheSearchSaw) {
    Engine e("");
    handshake(e);
    e.send("setoption name OwnBook value false");
    e.send("position fen 6k1/8/8/8/pppppppp/8/QQQQNNBB/QQQQQRRK w - - 0 1");
    e.send("go depth 3");
    int infos = 0;
    for (std::string l = e.line(); l.rfind("bestmove ", 0) != 0; l = e.line()) {
        ASSERT_TRUE(l != "<timeout>" && l != "<eof>");
        const std::size_t mate = l.find(" score mate "), sel = l.find(" seldepth ");
        if (mate == std::string::npos || sel == std::string::npos) continue;
        ++infos;
        const int moves = std::abs(std::stoi(l.substr(mate + 12))), seldepth = std::stoi(l.substr(sel + 10));
        EXPECT_LE(2 * moves - 1, seldepth) << l;
    }
    EXPECT_GT(infos, 0);
}

TEST_F(UciTest, InfiniteWaitsForStopAndAnswersReady) {
    Engine e("");
    handshake(e);
    e.send("position startpos moves e2e4");
    e.send("go infinite");
    usleep(300000);
    e.send("isready");
    std::string l;
    do l = e.line(5000);
    while (l.rfind("info ", 0) == 0);
    EXPECT_EQ(l, "readyok");
    e.send("stop");
    EXPECT_EQ(bestmove(e).rfind("bestmove ", 0), 0u);
    // A stop with nothing running is ignored; one bestmove per go.
    e.send("stop");
    e.send("isready");
    EXPECT_EQ(e.line(), "readyok");

    // Even a search that ends by itself holds its bestmove until stop.
    e.send("position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1");
    e.send("go infinite");
    usleep(300000);
    e.send("isready");
    do l = e.line(5000);
    while (l.rfind("info ", 0) == 0);
    EXPECT_EQ(l, "readyok");
    e.send("stop");
    EXPECT_EQ(bestmove(e), "bestmove a1a8");
}

TEST_F(UciTest, BadInputIsAnsweredWithInfoStrings) {
    Engine e("");
    handshake(e);
    e.send("position startpos moves e2e4 e7e5 e1e3 g1f3");
    EXPECT_EQ(e.line(), "info string illegal move e1e3, the position stops before it");
    e.send("position fen 8/8/8/8/8/8/8/8 w - - 0 1");
    EXPECT_EQ(e.line(), "info string Illegal position");
    e.send("position fen nonsense");
    EXPECT_EQ(e.line(), "info string Illegal position");
    e.send("position");
    EXPECT_EQ(e.line().rfind("info string ", 0), 0u);
    e.send("foo bar isready");
    EXPECT_EQ(e.line(), "readyok");
    e.send(std::string(10000, 'z'));
    e.send("isready");
    std::string l = e.line();
    if (l.rfind("info string", 0) == 0) l = e.line();
    EXPECT_EQ(l, "readyok");
    // The position after the refused move is the one before it.
    e.send("setoption name OwnBook value false");
    e.send("position startpos moves e2e4 e7e5 e1e3");
    e.line();
    e.send("go depth 2");
    ASSERT_TRUE(set_up(main_searcher(), START_FEN));
    ASSERT_TRUE(play_on_own_board("e2e4"));
    ASSERT_TRUE(play_on_own_board("e7e5"));
    const std::string b = bestmove(e);
    EXPECT_TRUE(play_on_own_board(b.substr(9))) << b;
}

// A short game: the engine plays both sides from the moves it is given.
// Also with helper searchers, in both styles.
TEST_F(UciTest, ShortGameAgainstItself) {
    for (const char* setup : {"", "setoption name Threads value 3", "setoption name Style value modern\n"
                                                                     "setoption name Threads value 4"}) {
        Engine e("");
        handshake(e);
        if (*setup) e.send(setup);
        e.send("ucinewgame");
        e.send("isready");
        EXPECT_EQ(e.line(), "readyok");
        ASSERT_TRUE(set_up(main_searcher(), START_FEN));
        std::string moves;
        for (int i = 0; i < 16; ++i) {
            e.send("position startpos" + (moves.empty() ? std::string() : " moves" + moves));
            e.send("go wtime 3000 btime 3000 winc 20 binc 20");
            const std::string b = bestmove(e);
            ASSERT_EQ(b.rfind("bestmove ", 0), 0u) << b;
            std::istringstream words(b.substr(9));
            std::string m, word, reply;
            words >> m >> word >> reply;
            if (m == "0000") break;
            ASSERT_TRUE(play_on_own_board(m)) << "illegal " << m << " after" << moves;
            // The expected reply it names must be a legal answer to its move.
            if (word == "ponder") {
                ASSERT_TRUE(play_on_own_board(reply)) << b << " after" << moves;
                unmake_move(main_searcher());
            }
            moves += " " + m;
        }
    }
}

}  // namespace

namespace {

// Each style value is an option by its label (any case), range-checked,
// for tuners; the option list shows none of them.
TEST_F(UciTest, StyleValuesAreHiddenOptionsByTheirLabels) {
    testing::internal::CaptureStdout();
    uci_start();
    uci_execute_line("uci");
    uci_execute_line("setoption name Style value modern");
    uci_execute_line("setoption name lateMoveReductionMoves value 5");
    uci_execute_line("setoption name FUTILITYDEPTH value 2");
    uci_execute_line("setoption name futilityDepth value 9");
    uci_execute_line("setoption name futilityDepth");
    const std::string out = testing::internal::GetCapturedStdout();
    leave_uci();
    const StyleValues set = style;
    const std::string name = style_name();
    select_style("classic");
    const std::string list = out.substr(0, out.find("uciok"));
    for (const StyleSetting& l : style_settings())
        EXPECT_EQ(list.find(std::string("option name ") + l.label + " "), std::string::npos) << l.label;
    EXPECT_EQ(set.lmrMoves, 5);
    EXPECT_EQ(set.futilityDepth, 2);
    EXPECT_EQ(set.rfpDepth, MODERN_STYLE.rfpDepth);
    EXPECT_EQ(name, "custom");
    EXPECT_NE(out.find("info string futilityDepth must be from 0 to 8\ninfo string futilityDepth must be from 0 to 8\n"),
              std::string::npos)
        << out;
}

// A node limit set from outside bounds every search, also one whose go
// line gives no limit of its own (found by the command fuzzer, which hung).
TEST_F(UciTest, OuterNodeLimitBoundsAGoWithoutLimits) {
    main_searcher().nodeLimit = 300;
    main_searcher().pollMask = 0x3F;
    testing::internal::CaptureStdout();
    uci_start();
    uci_execute_line("setoption name OwnBook value false");
    uci_execute_line("position startpos");
    uci_execute_line("go btime 100");
    const std::string out = testing::internal::GetCapturedStdout();
    leave_uci();
    main_searcher().pollMask = 0x1FFF;
    EXPECT_EQ(main_searcher().nodeLimit, 300);
    main_searcher().nodeLimit = 0;
    EXPECT_NE(out.find("bestmove "), std::string::npos) << out;
}

// The lag is read off the clocks of each go as under xboard: a clock that
// comes back lower than the engine's thinking explains, twice, is lag;
// after ucinewgame there is nothing to read.
TEST_F(UciTest, LagIsReadOffTheClocksOfEachGo) {
    forget_interface_lag();
    // The test's own input is no interface: its end must not cut the searches.
    main_searcher().pollInput = false;
    testing::internal::CaptureStdout();
    uci_start();
    uci_execute_line("setoption name OwnBook value false");
    uci_execute_line("position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    // About 3 s, a thirtieth thought, 1 s back; 1 s, a thirtieth, half a
    // second back.
    uci_execute_line("go wtime 3000 btime 3000");
    uci_execute_line("go wtime 1000 btime 3000");
    uci_execute_line("go wtime 500 btime 3000");
    const int lag = interfaceLag;
    uci_execute_line("ucinewgame");
    uci_execute_line("position startpos");
    uci_execute_line("go wtime 10 btime 3000");
    const std::string out = testing::internal::GetCapturedStdout();
    leave_uci();
    EXPECT_GT(lag, 300) << out;
    EXPECT_LT(lag, 500) << out;
    EXPECT_EQ(interfaceLag, lag);
    forget_interface_lag();
    main_searcher().pollInput = true;
}

}  // namespace

namespace {

// The nodes of the last info line before the bestmove.
long nodes_to_bestmove(Engine& e) {
    long nodes = -1;
    for (;;) {
        const std::string l = e.line();
        if (l.rfind("bestmove ", 0) == 0 || l == "<timeout>" || l == "<eof>") return nodes;
        const std::size_t at = l.find(" nodes ");
        if (at != std::string::npos) nodes = std::atol(l.c_str() + at + 7);
    }
}

// The next line that is not an info line, or "<timeout>" when none comes
// within the time given.
std::string after_info(Engine& e, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) return "<timeout>";
        const std::string l = e.line(left);
        if (l.rfind("info ", 0) != 0) return l;
    }
}

// Interfaces send the whole game before every move: position keeps what
// the search learnt, and only ucinewgame starts from nothing.
TEST_F(UciTest, PositionKeepsWhatTheSearchLearnt) {
    Engine e("");
    handshake(e);
    e.send("setoption name OwnBook value false");
    long nodes[3];
    for (long& n : nodes) {
        if (&n == &nodes[2]) e.send("ucinewgame");
        e.send("position startpos moves e2e4 e7e5 g1f3");
        e.send("go depth 6");
        n = nodes_to_bestmove(e);
    }
    EXPECT_GT(nodes[0], 0);
    EXPECT_LT(nodes[1], nodes[0] / 2);
    EXPECT_EQ(nodes[2], nodes[0]);
}

// go infinite and go ponder outlast any clock they are sent with; ponderhit
// turns the ponder search into the engine's own with those clocks (it goes
// on, and a short clock ends it soon); the end of input ends the engine.
TEST_F(UciTest, InfiniteAndPonderSearchesWaitForTheirCommand) {
    Engine e("");
    handshake(e);
    e.send("position startpos moves e2e4");
    e.send("go infinite wtime 50 btime 50");
    EXPECT_EQ(after_info(e, 600), "<timeout>");
    e.send("stop");
    EXPECT_EQ(bestmove(e).rfind("bestmove ", 0), 0u);

    e.send("go ponder wtime 100 btime 100");
    EXPECT_EQ(after_info(e, 600), "<timeout>");
    e.send("ponderhit");
    EXPECT_EQ(bestmove(e, 2000).rfind("bestmove ", 0), 0u);

    e.send("go ponder wtime 600000 btime 600000");
    usleep(100000);
    e.send("ponderhit");
    EXPECT_EQ(after_info(e, 600), "<timeout>");
    e.send("stop");
    EXPECT_EQ(bestmove(e).rfind("bestmove ", 0), 0u);

    e.send("go infinite");
    usleep(200000);
    e.close_input();
    EXPECT_TRUE(e.ends_within(3000));
}

}  // namespace

namespace {

// With UCI_ShowWDL the thinking lines carry win, draw and loss permille
// after the score; without it they do not.
TEST_F(UciTest, ShowWdlAddsTheChances) {
    Engine e("");
    handshake(e);
    for (const char* setting : {"true", "false"}) {
        e.send(std::string("setoption name UCI_ShowWDL value ") + setting);
        e.send("position fen 6k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - 0 1");
        e.send("go depth 3");
        int lines = 0;
        for (std::string l; (l = e.line()).rfind("bestmove ", 0) != 0 && l != "<timeout>";) {
            if (l.rfind("info depth ", 0) != 0) continue;
            ++lines;
            const std::size_t at = l.find(" wdl ");
            ASSERT_EQ(at != std::string::npos, setting[0] == 't') << l;
            if (at == std::string::npos) continue;
            int w = -1, d = -1, x = -1;
            ASSERT_EQ(std::sscanf(l.c_str() + at, " wdl %d %d %d", &w, &d, &x), 3) << l;
            EXPECT_EQ(w + d + x, 1000) << l;
            EXPECT_GT(w, x) << l;
        }
        EXPECT_GT(lines, 0);
    }
}

// MultiPV: every iteration reports its lines numbered 1..N with N distinct
// first moves, best first, and the first line's move is played. A position
// with fewer legal moves than asked reports them all; back at 1 the lines
// carry no number, as before.
TEST_F(UciTest, MultiPvReportsDistinctLinesBestFirst) {
    Engine e("");
    handshake(e);
    e.send("setoption name OwnBook value false");
    e.send("setoption name MultiPV value 0");
    EXPECT_EQ(e.line(), "info string MultiPV must be from 1 to 256");
    struct Case {
        const char* position;
        int wanted, expected;
    };
    const Case cases[] = {
        {"position startpos moves e2e4", 4, 4},
        {"position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 3, 3},
        {"position fen 7k/8/8/8/8/8/6PP/7K w - - 0 1", 10, 5},  // Kg1 and four pawn moves
    };
    for (const Case& c : cases) {
        e.send("setoption name MultiPV value " + std::to_string(c.wanted));
        e.send(c.position);
        e.send("go depth 5");
        std::vector<std::string> firstMoves;
        std::vector<int> scores;
        std::string best, lastDepth;
        for (std::string l; (l = e.line()).rfind("bestmove ", 0) != 0 && l != "<timeout>";) {
            if (l.rfind("info depth ", 0) != 0) continue;
            std::istringstream words(l);
            std::string word, depth, move;
            int k = 0, score = 0;
            while (words >> word) {
                if (word == "depth") words >> depth;
                if (word == "multipv") words >> k;
                if (word == "cp") words >> score;
                if (word == "pv") words >> move;
            }
            ASSERT_GE(k, 1) << l;
            if (k == 1) {
                firstMoves.clear();
                scores.clear();
                lastDepth = depth;
            }
            ASSERT_EQ(depth, lastDepth) << "a line of another main_searcher().iteration: " << l;
            ASSERT_EQ(k, int(firstMoves.size()) + 1) << l;
            firstMoves.push_back(move);
            scores.push_back(score);
        }
        ASSERT_EQ(int(firstMoves.size()), c.expected) << c.position;
        for (std::size_t i = 1; i < scores.size(); ++i) EXPECT_LE(scores[i], scores[i - 1]) << c.position;
        std::vector<std::string> sorted = firstMoves;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << c.position;
    }
    e.send("setoption name MultiPV value 1");
    e.send("position startpos moves e2e4");
    e.send("go depth 4");
    for (std::string l; (l = e.line()).rfind("bestmove ", 0) != 0 && l != "<timeout>";)
        EXPECT_EQ(l.find(" multipv "), std::string::npos) << l;
}

// Levels: each level searches no deeper than it says, every move it plays
// is legal in the position, the lowest level does not always play the line
// it reports best, and a mate in one is never let go at any level.
// Queen and rook against queen: only Kh6 wins; after the other king moves
// Black holds. The classic null move passes here and takes the pass for
// proof; the modern one tries no null move below beta and reduces more
// with depth, so it sees the zugzwang.
TEST_F(UciTest, ModernNullMoveSeesTheZugzwang) {
    for (const char* styleName : {"classic", "modern"}) {
        Engine e("");
        handshake(e);
        e.send(std::string("setoption name Style value ") + styleName);
        e.send("position fen 1q1k4/2Rr4/8/2Q3K1/8/8/8/8 w - - 0 1");
        // The classic search plays Kg4 at every depth from 8 on.
        e.send(std::string(styleName) == "modern" ? "go depth 12" : "go depth 8");
        const std::string b = bestmove(e);
        if (std::string(styleName) == "modern")
            EXPECT_EQ(b.rfind("bestmove g5h6", 0), 0u) << b;
        else
            EXPECT_NE(b.rfind("bestmove g5h6", 0), 0u) << b;
    }
}

TEST_F(UciTest, SkillLevelsLimitDepthAndChooseAmongGoodMoves) {
    const char* const fens[] = {
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
        "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
        "r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 4 8",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
        "2r3k1/pp3ppp/2n1b3/3p4/3P4/2N1B3/PP3PPP/2R3K1 w - - 0 20",
        "8/5pk1/6p1/3R4/7P/6P1/r4PK1/8 b - - 0 40",
        "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2",
        "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5",
    };
    Engine e("");
    handshake(e);
    e.send("setoption name OwnBook value false");
    e.send("setoption name Skill Level value 21");
    EXPECT_EQ(e.line(), "info string Skill Level must be from 0 to 20");
    struct Level {
        int level, deepest;
    };
    for (const Level lv : {Level{0, 1}, Level{6, 4}, Level{12, 7}}) {
        e.send("setoption name Skill Level value " + std::to_string(lv.level));
        int notBest = 0;
        for (const char* fen : fens) {
            e.send("ucinewgame");
            e.send(std::string("position fen ") + fen);
            e.send("go wtime 600000 btime 600000");
            std::string reported;
            std::string l;
            for (; (l = e.line()).rfind("bestmove ", 0) != 0 && l != "<timeout>";) {
                int depth = 0;
                ASSERT_EQ(std::sscanf(l.c_str(), "info depth %d", &depth), 1) << l;
                EXPECT_LE(depth, lv.deepest) << "level " << lv.level << ": " << l;
                reported = l.substr(l.find(" pv ") + 4);
                reported = reported.substr(0, reported.find(' '));
            }
            const std::string played = l.substr(9, l.find(' ', 9) == std::string::npos ? std::string::npos : l.find(' ', 9) - 9);
            ASSERT_TRUE(set_up(main_searcher(), fen)) << fen;
            Move m;
            EXPECT_TRUE(parse_move(main_searcher(), played.c_str(), m) && make_move(main_searcher(), m)) << fen << " " << played;
            notBest += played != reported;
        }
        if (lv.level == 0) {
            EXPECT_GT(notBest, 0) << "the lowest level always played the best line";
        }
    }
    e.send("setoption name Skill Level value 0");
    for (int i = 0; i < 5; ++i) {
        e.send("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
        e.send("go wtime 600000 btime 600000");
        EXPECT_EQ(bestmove(e), "bestmove d1d8");
    }
}

// The estimate: the chances sum to a thousand, mirror for the other side,
// grow with the score and are certain at a mate.
TEST(WinDrawLossTest, ChancesFromTheScore) {
    int lastWin = -1;
    for (int s = -1500; s <= 1500; s += 25) {
        const WinDrawLoss w = win_draw_loss(s), m = win_draw_loss(-s);
        EXPECT_EQ(w.win + w.draw + w.loss, 1000) << s;
        EXPECT_GE(w.draw, 0) << s;
        EXPECT_EQ(w.win, m.loss) << s;
        EXPECT_GE(w.win, lastWin) << s;
        lastWin = w.win;
    }
    EXPECT_EQ(win_draw_loss(0).win, win_draw_loss(0).loss);
    EXPECT_GT(win_draw_loss(0).draw, 500);
    EXPECT_EQ(win_draw_loss(9990).win, 1000);
    EXPECT_EQ(win_draw_loss(-9990).loss, 1000);
}

}  // namespace
