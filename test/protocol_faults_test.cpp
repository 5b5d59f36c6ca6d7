// Interfaces that misbehave, or merely act at awkward moments: scripts of
// protocol lines sent to the engine's own process, each with what a sound
// engine answers.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"
#include "position/tables.h"
#include "search/threads.h"
#include "tablebase/syzygy.h"

namespace {

bool starts(const std::string& l, const char* prefix) { return l.rfind(prefix, 0) == 0; }

class ProtocolFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    static void uci(Engine& e) {
        e.send("uci");
        e.lines_until("uciok");
    }
    // The first line that is no UCI info line, within the time given.
    static std::string after_info(Engine& e, int timeoutMs) {
        for (;;) {
            const std::string l = e.line(timeoutMs);
            if (!starts(l, "info ")) return l;
        }
    }
    static std::string bestmove(Engine& e, int timeoutMs = 20000) {
        const std::string l = after_info(e, timeoutMs);
        EXPECT_TRUE(starts(l, "bestmove ")) << l;
        return l;
    }
    // The move of a bestmove line, played on the test's own board.
    static bool plays_on_own_board(const std::string& best) {
        const std::size_t end = best.find(' ', 9);
        return starts(best, "bestmove ") && play_on_own_board(best.substr(9, end == std::string::npos ? end : end - 9));
    }
};

// A search that only stop (or ponderhit) may end holds its bestmove until
// then, whatever limit of its own ended it: a level's node budget, a
// strength limit, a node count.
TEST_F(ProtocolFaults, InfiniteAndPonderBestmoveWaitsForItsCommand) {
    struct Case {
        const char* option;
        const char* go;
        const char* end;
    };
    const Case cases[] = {
        {"setoption name Skill Level value 5", "go infinite", "stop"},
        {"setoption name UCI_LimitStrength value true", "go infinite", "stop"},
        {"", "go infinite nodes 3000", "stop"},
        {"", "go ponder nodes 3000 wtime 1000 btime 1000", "ponderhit"},
        {"setoption name Skill Level value 2", "go ponder wtime 1000 btime 1000", "ponderhit"},
        {"setoption name MultiPV value 3", "go infinite depth 2", "stop"},
    };
    for (const Case& c : cases) {
        Engine e("");
        uci(e);
        if (*c.option) e.send(c.option);
        e.send("position startpos moves e2e4");
        e.send(c.go);
        EXPECT_EQ(after_info(e, 700), "<timeout>") << c.go << " / " << c.option;
        e.send(c.end);
        bestmove(e);
        e.send("isready");
        EXPECT_EQ(after_info(e, 5000), "readyok") << c.go;
    }
}

// Lines that arrive while a finished infinite search waits for stop are
// carried out after its bestmove, in order.
TEST_F(ProtocolFaults, LinesSentWhileAnInfiniteSearchWaitsAreCarriedOut) {
    Engine e("");
    uci(e);
    e.send("setoption name OwnBook value false");
    e.send("position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1");
    e.send("go infinite");
    usleep(300000);
    e.send("setoption name MultiPV value 3");
    e.send("position startpos");
    e.send("stop");
    e.send("go depth 4");
    EXPECT_EQ(bestmove(e), "bestmove a1a8");
    std::vector<std::string> lines;
    std::string l;
    while (starts(l = e.line(), "info ")) lines.push_back(l);
    ASSERT_TRUE(set_up(main_searcher(), START_FEN));
    EXPECT_TRUE(plays_on_own_board(l)) << l;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& i) { return i.find(" multipv 3 ") != std::string::npos; }));
}

// A megabyte line or thousands of queued lines are no stop: the search
// goes on, and they are dealt with after it.
TEST_F(ProtocolFaults, LongInputDuringASearchDoesNotEndIt) {
    Engine e("");
    uci(e);
    e.send("position startpos");
    e.send("go infinite");
    e.send(std::string(1 << 20, 'x'));
    std::string queued;
    for (int i = 0; i < 3000; ++i) queued += "setoption name Move Overhead value 10\n";
    queued.pop_back();
    e.send(queued);
    e.send("isready");
    EXPECT_EQ(after_info(e, 5000), "readyok");
    EXPECT_EQ(after_info(e, 500), "<timeout>");
    e.send("stop");
    bestmove(e);
    e.send("isready");
    const std::vector<std::string> after = e.lines_until("readyok");
    EXPECT_EQ(after.front(), "info string line too long, ignored");
    EXPECT_EQ(after.back(), "readyok");
}

// An interface that goes away ends any search at once, and the engine
// with it.
TEST_F(ProtocolFaults, EndOfInputEndsEverySearch) {
    struct Case {
        const char* mode;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {"uci", "position startpos", "go depth 40"}},
        {"", {"uci", "position startpos", "go wtime 3600000 btime 3600000"}},
        {"", {"uci", "position startpos", "go movetime 60000"}},
        {"", {"uci", "setoption name Threads value 2", "position startpos", "go infinite"}},
        {"xboard", {"xboard", "new", "nobook", "st 60", "go"}},
        {"xboard", {"xboard", "new", "nobook", "level 0 60 0", "go"}},
        {"xboard", {"xboard", "new", "nobook", "level 0 1 0", "hard", "e2e4"}},
        {"xboard", {"xboard", "new", "nobook", "analyze"}},
    };
    for (const Case& c : cases) {
        Engine e(c.mode);
        for (const std::string& l : c.lines) e.send(l);
        usleep(300000);
        e.close_input();
        // Long enough for a loaded machine and a sanitizer build; the
        // searches asked for last a minute and more.
        EXPECT_TRUE(e.ends_within(5000)) << c.lines.back();
    }
}

// Text after a move's four coordinates is no move: a fifth letter only
// names a promotion, on a move that promotes.
TEST_F(ProtocolFaults, MalformedMoveTextIsRefused) {
    {
        Engine e("");
        uci(e);
        struct Case {
            const char* position;
            const char* refusal;
        };
        const Case cases[] = {
            {"position startpos moves e2e4e d7d5", "info string illegal move e2e4e, the position stops before it"},
            {"position startpos moves e2e4 d7d5k", "info string illegal move d7d5k, the position stops before it"},
            {"position startpos moves e2e4q", "info string illegal move e2e4q, the position stops before it"},
            {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8", "info string illegal move a7a8, the position stops before it"},
            {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8k", "info string illegal move a7a8k, the position stops before it"},
            {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8n e8e7", ""},
        };
        for (const Case& c : cases) {
            e.send(c.position);
            e.send("isready");
            const std::vector<std::string> lines = e.lines_until("readyok");
            EXPECT_EQ(lines.size(), *c.refusal ? 2u : 1u) << c.position;
            if (*c.refusal) {
                EXPECT_EQ(lines[0], c.refusal);
            }
        }
    }
    Engine e;
    e.start();
    struct Case {
        const char* move;
        const char* reply;
    };
    const Case cases[] = {
        {"e2e4xyz", "Error (unknown command): e2e4xyz"},
        {"d2d4!!", "Error (unknown command): d2d4!!"},
        {"e2e4e", "Illegal move: e2e4e"},
        {"e2e4q", "Illegal move: e2e4q"},
        {"e2e4", "pong 1"},
        {"d7d5!!", "Error (unknown command): d7d5!!"},
        {"d7d5k", "Illegal move: d7d5k"},
    };
    e.send("force");
    for (const Case& c : cases) {
        e.send(c.move);
        e.send("ping 1");
        EXPECT_EQ(e.reply(), c.reply) << c.move;
        if (std::string(c.reply) != "pong 1") {
            EXPECT_EQ(e.reply(), "pong 1");
        }
    }
    e.send("fen");
    EXPECT_EQ(e.reply(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
}

// The reply the engine expected belongs to the position it answered: a new
// game, a set-up or a take-back leaves it behind, and pondering waits for
// the engine's next move.
TEST_F(ProtocolFaults, StalePonderMoveIsNeverPlayed) {
    struct Case {
        const char* change;
        const char* fen;
    };
    const Case cases[] = {
        {"setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 w - -"},
        {"new", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
        {"remove", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
    };
    for (const Case& c : cases) {
        Engine e;
        e.start();
        for (const char* l : {"nobook", "sd 4", "new", "e2e4"}) e.send(l);
        const std::string m = e.reply();
        ASSERT_TRUE(starts(m, "move ")) << m;
        e.send(c.change);
        e.send("hard");
        // With nothing else to read the engine would ponder, if it had a
        // reply for this position.
        usleep(300000);
        e.send("ping 5");
        EXPECT_EQ(e.reply(), "pong 5") << c.change;
        e.send("fen");
        // A board that starts with a digit reads as a thinking line.
        EXPECT_EQ(e.line(), c.fen) << c.change;
        // In the start position the engine plays Black: White's move is
        // the user's, and is answered.
        if (std::string(c.change) != "new" && std::string(c.change) != "remove") continue;
        e.send("e2e4");
        const std::string answer = e.reply();
        EXPECT_TRUE(starts(answer, "move ")) << c.change << ": " << answer;
        EXPECT_TRUE(e.alive());
    }
}

// easy during pondering ends the ponder search: the engine goes idle, with
// the board as the interface left it.
TEST_F(ProtocolFaults, EasyStopsPondering) {
    Engine e;
    e.start();
    for (const char* l : {"nobook", "new", "hard", "st 1", "e2e4"}) e.send(l);
    const std::string m = e.reply();
    ASSERT_TRUE(starts(m, "move ")) << m;
    const std::string hint = e.reply();
    ASSERT_TRUE(starts(hint, "Hint: ")) << hint;
    e.send("easy");
    e.send("ping 3");
    EXPECT_EQ(e.reply(), "pong 3");
    const long before = e.cpu_ticks();
    usleep(600000);
    const long after = e.cpu_ticks();
    // Busy, it would use some sixty ticks.
    EXPECT_LT(after - before, 15);
    ASSERT_TRUE(set_up(main_searcher(), START_FEN));
    ASSERT_TRUE(play_on_own_board("e2e4"));
    ASSERT_TRUE(play_on_own_board(m.substr(5)));
    char fen[FEN_BUFFER_SIZE];
    write_fen(main_searcher().pos, fen);
    e.send("fen");
    EXPECT_EQ(e.reply(), fen);
}

// The engine's memory limited once it runs: a table or a thread that
// cannot be had is said in protocol form, and the engine plays on with
// what it has. (A sanitizer's own memory cannot be bounded so.)
TEST_F(ProtocolFaults, RefusedMemoryAndThreadsAreSurvived) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "address-space limits and sanitizers do not mix";
#else
    Engine e("");
    uci(e);
    e.send("isready");
    e.lines_until("readyok");
    long vmKb = 0;
    std::ifstream status("/proc/" + std::to_string(e.pid()) + "/status");
    for (std::string l; std::getline(status, l);)
        if (starts(l, "VmSize:")) vmKb = std::stol(l.substr(7));
    ASSERT_GT(vmKb, 0);
    const rlimit limit{rlim_t(vmKb + 4096) * 1024, rlim_t(vmKb + 4096) * 1024};
    ASSERT_EQ(prlimit(e.pid(), RLIMIT_AS, &limit, nullptr), 0);
    e.send("setoption name OwnBook value false");
    e.send("setoption name Hash value 1024");
    e.send("setoption name Threads value 2");
    e.send("position startpos moves e2e4");
    e.send("go depth 6");
    std::vector<std::string> notices;
    std::string l;
    while (starts(l = e.line(), "info ")) {
        EXPECT_TRUE(starts(l, "info depth ") || starts(l, "info string ")) << l;
        if (starts(l, "info string ")) notices.push_back(l);
    }
    EXPECT_TRUE(starts(l, "bestmove ")) << l;
    ASSERT_GE(notices.size(), 1u);
    EXPECT_TRUE(starts(notices[0], "info string Not enough memory for ")) << notices[0];
    // Where the machine offers a second thread.
    if (std::thread::hardware_concurrency() > 1) {
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_EQ(notices[1], "info string only 1 of 2 threads could be started; searching with 1");
    }
    e.send("isready");
    EXPECT_EQ(after_info(e, 5000), "readyok");
#endif
}

// A won queen ending, played out by the engine on both sides in one process
// with the table kept from move to move and from game to game (the moves of
// a fast game take their mates from the table): the winning side mates,
// with no third repetition, no fifty-move draw and no stalemate on the way.
TEST_F(ProtocolFaults, WonQueenEndingIsWonWithTheTableKept) {
    // IXO_REPLAY_EPD=FILE (one FEN a line) plays those starts instead, for
    // a longer run.
    std::vector<std::string> starts_ = {
        "4Q3/8/8/8/8/8/6k1/1K6 w - - 0 1", "8/5Q2/8/8/3K4/8/8/7k w - - 0 1",
        "k7/8/8/8/8/8/8/3Q2K1 w - - 0 1",  "1q6/8/8/8/8/8/K7/5k2 b - - 0 1",
        "8/8/8/3k4/8/8/1p5Q/1K6 w - - 0 1", "6K1/8/8/8/8/8/1q6/3k4 b - - 0 1",
    };
    if (const char* file = std::getenv("IXO_REPLAY_EPD")) {
        starts_.clear();
        std::ifstream in(file);
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) starts_.push_back(l);
        ASSERT_FALSE(starts_.empty()) << file;
        // A queen against a pawn on its seventh rank can be a draw: where
        // the tables are at hand, only the starts they call won are played.
        const std::string tables = std::string(IXO_SOURCE_DIR) + "/../shared/syzygy";
        if (syzygy_available() && std::filesystem::exists(tables + "/KQvKP.rtbw")) {
            syzygy_set_path(tables);
            syzygy_new_search();
            const auto before = starts_.size();
            std::erase_if(starts_, [](const std::string& fen) {
                int score = 0;
                return set_up(main_searcher(), fen.c_str()) && syzygy_probe_wdl(main_searcher().pos, 1, score) &&
                       score <= 0;
            });
            std::printf("%zu of %zu starts won by the tables\n", starts_.size(), before);
            std::fflush(stdout);
        }
    }
    for (const char* style : {"classic", "modern"}) {
        Engine e("");
        uci(e);
        e.send(std::string("setoption name Style value ") + style);
        e.send("setoption name OwnBook value false");
        e.send("setoption name Hash value 16");
        for (const int nodes : {1500, 6000}) {
            for (const std::string& start : starts_) {
                const char* fen = start.c_str();
                ASSERT_TRUE(set_up(main_searcher(), fen)) << fen;
                std::vector<HashKey> keys{main_searcher().pos.key};
                std::string moves, why;
                for (int ply = 0; why.empty(); ++ply) {
                    e.send("position fen " + std::string(fen) + (moves.empty() ? "" : " moves" + moves));
                    e.send("go nodes " + std::to_string(nodes));
                    const std::string best = bestmove(e);
                    ASSERT_TRUE(plays_on_own_board(best)) << fen << moves << " | " << best;
                    moves += " " + best.substr(9, best.find(' ', 9) - 9);
                    Searcher& s = main_searcher();
                    keys.push_back(s.pos.key);
                    const auto again = std::count_if(keys.begin(), keys.end(), [&](const HashKey& k) { return key_equal(k, s.pos.key); });
                    bool anyMove = false;
                    generate_moves(s);
                    for (const Move* m = ply_begin(s); m < ply_end(s) && !anyMove; ++m)
                        if (make_move(s, *m)) {
                            anyMove = true;
                            unmake_move(s);
                        }
                    s.ply = 1;
                    if (!anyMove) why = in_check(s) ? "mate" : "stalemate";
                    else if (again >= 3) why = "third repetition";
                    else if (s.pos.fiftyCount >= 100) why = "fifty moves";
                    else if (ply >= 200) why = "no end";
                }
                EXPECT_EQ(why, "mate") << style << " nodes " << nodes << " " << fen << " moves" << moves;
            }
        }
    }
}

}  // namespace
