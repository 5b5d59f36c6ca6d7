// Whole games over the protocol: the binary runs as a child process behind
// two pipes, as an interface drives it, and every move it sends is checked
// against our own move generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "nnue/network.h"
#include "position/tables.h"
#include "search/skill.h"
#include "search/threads.h"

namespace {

class XboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    static bool is_result(const std::string& l) {
        return l.rfind("1-0", 0) == 0 || l.rfind("0-1", 0) == 0 || l.rfind("1/2-1/2", 0) == 0;
    }
};

TEST_F(XboardTest, HandshakeAndFeatures) {
    Engine e;
    e.send("xboard");
    e.send("protover 2");
    EXPECT_EQ(e.line(), "feature done=0");
    EXPECT_EQ(e.line(), "");
    const std::string evalFile = std::string("feature option=\"EvalFile -file ") + nnue::builtin_network_name() + "\"";
    const std::string features[] = {"feature setboard=1", "feature reuse=0",    "feature colors=0",
                              "feature pause=0",    "feature sigint=0",   "feature sigterm=0",
                              "feature time=1",     "feature analyze=1",  "feature myname=\"IXO\"",
                              "feature ping=1",     "feature memory=1",   "feature smp=1",
                              "feature variants=\"normal,fischerandom\"",
                              "feature egt=\"syzygy\"",
                              "feature option=\"Move Overhead -spin 20 0 5000\"",
                              "feature option=\"MultiPV -spin 1 1 256\"",
                              "feature option=\"Skill Level -spin 20 0 20\"",
                              "feature option=\"Elo -spin " + std::to_string(MAX_LEVEL_ELO) + " " +
                                  std::to_string(MIN_LEVEL_ELO) + " " + std::to_string(MAX_LEVEL_ELO) + "\"",
                              "feature option=\"SyzygyProbeDepth -spin 1 1 100\"",
                              "feature option=\"SyzygyProbeLimit -spin 7 0 7\"",
                              "feature option=\"Limit Strength -check 0\"",
                              "feature option=\"Syzygy50MoveRule -check 1\"",
                              "feature option=\"Style -combo *classic /// modern\"",
                              "feature option=\"Personality -file \"",
                              evalFile,
                              "feature option=\"Use NNUE -check 0\"",
                              "feature option=\"Clear Hash -button\"",
                              "feature option=\"SyzygyPath -path \"",
                              "feature done=1"};
    for (const std::string& f : features) EXPECT_EQ(e.line(), f);
    e.send("ping 7");
    EXPECT_EQ(e.line(), "pong 7");
    e.send("e2e5");
    EXPECT_EQ(e.line(), "Illegal move: e2e5");
    e.send("accepted setboard");
    e.send("name someone");
    e.send("memory 8");
    e.send("memory 0");
    EXPECT_EQ(e.line(), "Error (memory must be 1 to 4096): memory 0");
    e.send("ping 8");
    EXPECT_EQ(e.line(), "pong 8");
}

// The engine plays both sides with "go" after each move, at a small depth,
// from positions that end in each way a game can end.
// Also with helper searchers (cores).
TEST_F(XboardTest, SelfPlayedGamesEndLegallyAndAnnounced) {
    struct Case {
        const char* fen;
        const char* expectedResult;  // prefix of the result line, or "" for any
        int cores;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", "1-0", 1},          // back-rank mate
        {"7k/5Q2/6K1/8/8/8/8/8 b - -", "1/2-1/2 {Stalemate}", 2},  // stalemated at once
        {"8/8/8/4k3/8/8/4K3/8 w - -", "1/2-1/2", 3},             // bare kings: a draw rule ends it
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "", 1},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Engine e;
        ASSERT_TRUE(set_up(main_searcher(), c.fen));
        e.start();
        e.send("new");
        e.send("force");
        e.send("nobook");
        e.send(std::string("setboard ") + c.fen);
        e.send("cores " + std::to_string(c.cores));
        e.send("sd 2");
        std::string result;
        for (int moveNo = 0; moveNo < 400 && result.empty(); ++moveNo) {
            e.send("go");
            const std::string l = e.reply();
            if (is_result(l)) {
                result = l;
                break;
            }
            ASSERT_EQ(l.rfind("move ", 0), 0u) << l;
            ASSERT_TRUE(play_on_own_board(l.substr(5))) << "illegal move from the engine: " << l;
            e.send("force");
            // A result right after the move (fifty moves, repetition).
            e.send("ping " + std::to_string(moveNo));
            const std::string next = e.reply();
            if (is_result(next)) {
                result = next;
                break;
            }
            ASSERT_EQ(next, "pong " + std::to_string(moveNo));
        }
        ASSERT_FALSE(result.empty()) << "no result";
        EXPECT_EQ(result.rfind(c.expectedResult, 0), 0u) << result;
    }
}

TEST_F(XboardTest, MatedEngineAnnouncesTheResult) {
    Engine e;
    e.start();
    e.send("new");
    e.send("force");
    e.send("setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -");
    e.send("a1a8");
    e.send("go");
    EXPECT_EQ(e.reply(), "1-0 {White mates}");
}

// Seven black queens evaluate beyond the mate scores. White's one move out
// of check must still come back, from either colour's side of the board.
TEST_F(XboardTest, PromotedArmyStillGetsAReply) {
    Engine e;
    e.start();
    e.send("force");
    e.send("st 1");
    e.send("setboard r3qqqq/qqk5/3n4/8/4R3/K2R4/8/8 w - -");
    e.send("go");
    EXPECT_EQ(e.reply(5000), "move e4a4");
    e.send("force");
    e.send("setboard r3qqqq/qqk5/3n4/8/4R3/K2R4/8/8 w - -");
    e.send("flip");
    e.send("go");
    EXPECT_EQ(e.reply(5000), "move e5a5");
}

// A depth limit beyond what the search can reach is held at its full depth:
// bare kings reach that at once, so the move comes without a clock.
TEST_F(XboardTest, HugeDepthLimitStillEnds) {
    Engine e;
    e.start();
    e.send("force");
    e.send("nobook");
    e.send("sd 100000");
    e.send("setboard 4k3/8/8/8/8/8/8/4K3 w - -");
    e.send("go");
    EXPECT_EQ(e.reply(15000).rfind("move ", 0), 0u);
}

// A draw offer, clocks and the other housekeeping do not cut the search
// short; "?" moves now; a ping meanwhile is answered once the move is out.
TEST_F(XboardTest, MoveNowHousekeepingAndTimeControls) {
    Engine e;
    e.start();
    e.send("new");
    e.send("nobook");
    e.send("st 30");
    e.send("force");
    e.send("go");
    usleep(200000);
    for (const char* l : {"draw", "otim 2000", "time 2000", "post", "computer", "ping 5", "accepted ping"}) e.send(l);
    EXPECT_EQ(e.reply(800), "<timeout>");
    const auto start = std::chrono::steady_clock::now();
    e.send("?");
    const std::string l = e.reply(5000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(l.rfind("move ", 0), 0u) << l;
    EXPECT_LT(took.count(), 3000);
    EXPECT_EQ(e.reply(), "pong 5");

    // 40 moves in 30 seconds with 30 seconds left: about 0.75 s a move.
    e.send("new");
    e.send("nobook");
    e.send("level 40 0:30 0");
    e.send("time 3000");
    e.send("otim 3000");
    e.send("e2e4");
    const auto t0 = std::chrono::steady_clock::now();
    const std::string m = e.reply(10000);
    const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_EQ(m.rfind("move ", 0), 0u) << m;
    EXPECT_LT(used.count(), 2500);
}

// With helper searchers, which exit stops with the main one.
TEST_F(XboardTest, AnalyzeFollowsThePositionUntilExit) {
    Engine e;
    e.start();
    e.send("new");
    e.send("force");
    e.send("cores 0");
    EXPECT_EQ(e.line(), "Error (cores must be 1 or more): cores 0");
    e.send("cores 3");
    e.send("analyze");
    usleep(200000);
    e.send("e2e4");
    usleep(200000);
    e.send(".");
    e.send("undo");
    e.send("exit");
    e.send("ping 1");
    // Thinking lines until the pong; no move is ever played.
    for (;;) {
        const std::string l = e.line(10000);
        ASSERT_NE(l, "<timeout>");
        ASSERT_EQ(l.rfind("move", 0), std::string::npos) << l;
        if (l == "pong 1") break;
    }
    e.send("fen");
    EXPECT_EQ(e.line(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
}

// A thinking line starts with its depth, after spaces.
bool is_thinking_line(const std::string& l) {
    const std::size_t first = l.find_first_not_of(' ');
    return first != std::string::npos && std::isdigit(static_cast<unsigned char>(l[first]));
}

// Settings that change what a search runs on (its threads, its tables)
// wait for its end without ending it: the analysis goes on, and the
// refusal of a bad thread count comes only once it has ended.
TEST_F(XboardTest, ThreadAndTableSettingsWaitForTheSearch) {
    for (const char* setting : {"cores 0", "egtpath nosuchkind /no/such/folder"}) {
        Engine e;
        e.start();
        e.send("new");
        e.send("force");
        e.send("post");
        e.send("analyze");
        // The setting must come while the analysis runs: its first
        // thinking line says that it does (a fixed pause did not, on a
        // loaded machine, and the setting was refused before it began).
        for (std::string l; !is_thinking_line(l);) {
            l = e.line(20000);
            ASSERT_NE(l, "<timeout>") << setting;
        }
        e.send(setting);
        e.send("ping 2");  // answered at once while analysing
        // A thinking line after the pong: the analysis went on past the
        // setting, which is not carried out meanwhile.
        bool pong = false, thinkingAfterPong = false;
        while (!thinkingAfterPong) {
            const std::string l = e.line(20000);
            ASSERT_NE(l, "<timeout>") << setting;
            ASSERT_EQ(l.rfind("Error", 0), std::string::npos) << setting << ": " << l;
            if (l == "pong 2") pong = true;
            else if (pong && is_thinking_line(l)) thinkingAfterPong = true;
        }
        e.send("exit");
        e.send("ping 3");
        std::vector<std::string> tail;
        for (std::string l; (l = e.line(10000)) != "pong 3";) {
            ASSERT_NE(l, "<timeout>") << setting;
            tail.push_back(l);
        }
        if (setting[0] == 'c') {
            EXPECT_NE(std::find(tail.begin(), tail.end(), "Error (cores must be 1 or more): cores 0"), tail.end());
        }
    }
}

TEST_F(XboardTest, UndoRemoveAndHintInAGame) {
    Engine e;
    e.start();
    e.send("new");
    e.send("nobook");
    e.send("sd 2");
    e.send("e2e4");
    std::string m = e.reply();
    ASSERT_EQ(m.rfind("move ", 0), 0u) << m;
    e.send("remove");
    e.send("fen");
    EXPECT_EQ(e.reply(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    e.send("hint");
    const std::string hint = e.reply();
    EXPECT_EQ(hint.rfind("Hint: ", 0), 0u) << hint;
    e.send("result 1-0 {White resigns}");
    e.send("e2e4");  // the game is over for the engine: no answer
    e.send("ping 3");
    EXPECT_EQ(e.reply(), "pong 3");
}

}  // namespace

namespace {

// The engine's first replies come from the book, without a search; with
// the book off it thinks.
TEST_F(XboardTest, OpeningMovesComeFromTheBookUntilNobook) {
    Engine e;
    e.start();
    e.send("new");
    e.send("sd 3");
    e.send("e2e4");
    const std::string first = e.line();
    const std::string replies[] = {"move e7e5", "move c7c5", "move e7e6", "move c7c6", "move g8f6", "move d7d6"};
    EXPECT_NE(std::find(std::begin(replies), std::end(replies), first), std::end(replies)) << first;

    e.send("new");
    e.send("nobook");
    e.send("sd 3");
    e.send("e2e4");
    const std::string thinking = e.line();
    EXPECT_EQ(thinking.rfind(" 1 ", 0), 0u) << thinking;  // a thinking line before the move
    EXPECT_EQ(e.reply().rfind("move ", 0), 0u);
}

}  // namespace

namespace {

// Out of analysis the engine plays neither side: a move then only moves
// the board. The move may come with blanks around it, as commands do.
TEST_F(XboardTest, ExitFromAnalysisLeavesForceMode) {
    for (const char* order : {"force analyze new exit", "new analyze e2e4 exit"}) {
        Engine e;
        e.start();
        e.send("nobook");
        std::string first;
        for (const char* c = order; *c;) {
            const char* end = std::strchr(c, ' ');
            const std::string word = end ? std::string(c, end) : std::string(c);
            e.send(word);
            c = end ? end + 1 : c + std::strlen(c);
        }
        e.send(order[0] == 'f' ? " e2e4 " : "e7e5");
        e.send("ping 1");
        EXPECT_EQ(e.reply(), "pong 1") << order;
        e.send("fen");
        EXPECT_EQ(e.line(), order[0] == 'f' ? "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"
                                             : "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -")
            << order;
    }
}

// The settings the engine offers as option features: a bad value is
// refused with the range, MultiPV makes analysis show that many lines per
// depth with distinct first moves, and a low level still plays a legal move.
TEST_F(XboardTest, OptionFeaturesAreApplied) {
    Engine e;
    e.start();
    e.send("nobook");
    e.send("option MultiPV=0");
    EXPECT_EQ(e.line(), "Error (MultiPV must be from 1 to 256): option MultiPV=0");
    e.send("option Limit Strength=2");
    EXPECT_EQ(e.line(), "Error (Limit Strength must be 0 or 1): option Limit Strength=2");
    e.send("option Nothing Such=1");
    EXPECT_EQ(e.line(), "Error (unknown option): option Nothing Such=1");
    e.send("option MultiPV=3");
    e.send("setboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    e.send("sd 4");
    e.send("analyze");
    std::map<int, std::vector<std::string>> byDepth;
    for (std::string l; (l = e.line(3000)) != "<timeout>" && l != "<eof>";) {
        std::istringstream words(l);
        int depth = 0, score = 0, time = 0;
        long nodes = 0;
        std::string first;
        if (words >> depth >> score >> time >> nodes >> first) byDepth[depth].push_back(first);
    }
    e.send("exit");
    ASSERT_GE(byDepth.size(), 3u);
    for (const auto& [depth, firsts] : byDepth) {
        EXPECT_EQ(firsts.size(), 3u) << "depth " << depth;
        std::set<std::string> distinct(firsts.begin(), firsts.end());
        EXPECT_EQ(distinct.size(), firsts.size()) << "depth " << depth;
    }
    e.send("option MultiPV=1");
    e.send("option Skill Level=0");
    e.send("go");
    const std::string move = e.reply();
    ASSERT_EQ(move.rfind("move ", 0), 0u) << move;
    ASSERT_TRUE(set_up(main_searcher(), "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -"));
    Move m;
    EXPECT_TRUE(parse_move(main_searcher(), move.substr(5).c_str(), m) && make_move(main_searcher(), m)) << move;
}

// With pondering on, the engine names the reply it expects and thinks on
// it: that reply is answered at once, any other is taken back and searched
// anew; a ping meanwhile is answered at once.
TEST_F(XboardTest, PonderHitAndMiss) {
    Engine e;
    e.start();
    for (const char* l : {"new", "nobook", "hard", "level 0 1 0", "time 6000", "otim 6000", "e2e4"}) e.send(l);
    ASSERT_TRUE(set_up(main_searcher(), START_FEN));
    ASSERT_TRUE(play_on_own_board("e2e4"));
    std::string m = e.reply();
    ASSERT_EQ(m.rfind("move ", 0), 0u) << m;
    ASSERT_TRUE(play_on_own_board(m.substr(5)));
    std::string hint = e.reply();
    ASSERT_EQ(hint.rfind("Hint: ", 0), 0u) << hint;
    e.send("ping 2");
    EXPECT_EQ(e.reply(), "pong 2");
    usleep(2500000);
    // Two and a half seconds of pondering cover the share of a minute.
    e.send("time 5800");
    e.send("otim 5700");
    e.send(hint.substr(6));
    ASSERT_TRUE(play_on_own_board(hint.substr(6)));
    const auto hit = std::chrono::steady_clock::now();
    m = e.reply(5000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - hit);
    ASSERT_EQ(m.rfind("move ", 0), 0u) << m;
    EXPECT_LT(took.count(), 1000);
    ASSERT_TRUE(play_on_own_board(m.substr(5)));

    hint = e.reply();
    ASSERT_EQ(hint.rfind("Hint: ", 0), 0u) << hint;
    main_searcher().ply = 1;
    generate_moves(main_searcher());
    std::string other;
    for (const Move* mv = ply_begin(main_searcher()); mv < ply_end(main_searcher()) && other.empty(); ++mv) {
        char text[8];
        move_to_coord(*mv, text);
        if (hint.substr(6) != text && make_move(main_searcher(), *mv)) {
            unmake_move(main_searcher());
            other = text;
        }
    }
    e.send(other);
    ASSERT_TRUE(play_on_own_board(other));
    m = e.reply();
    ASSERT_EQ(m.rfind("move ", 0), 0u) << m;
    EXPECT_TRUE(play_on_own_board(m.substr(5))) << m;
    e.send("force");
    e.send("fen");
    // The reply may have ended the game (the other move is any legal one, a
    // blunder too): its announcement comes before the board.
    std::string fen;
    while ((fen = e.reply()).rfind("Hint: ", 0) == 0 || fen.rfind("0-1 {", 0) == 0 ||
           fen.rfind("1-0 {", 0) == 0 || fen.rfind("1/2-1/2 {", 0) == 0) {
    }
    char own[FEN_BUFFER_SIZE];
    write_fen(main_searcher().pos, own);
    EXPECT_EQ(fen, own);
}

// A ponder search that ends by itself (here at its depth limit) holds its
// move until the expected reply comes, and answers it then.
TEST_F(XboardTest, PonderSearchThatEndedAnswersTheHit) {
    Engine e;
    e.start();
    for (const char* l : {"new", "nobook", "hard", "sd 2", "level 0 1 0", "e2e4"}) e.send(l);
    std::string m = e.reply();
    ASSERT_EQ(m.rfind("move ", 0), 0u) << m;
    const std::string hint = e.reply();
    ASSERT_EQ(hint.rfind("Hint: ", 0), 0u) << hint;
    usleep(300000);
    e.send(hint.substr(6));
    m = e.reply(3000);
    EXPECT_EQ(m.rfind("move ", 0), 0u) << m;
}

// Searches that only a command ends stop at the end of input, and the
// engine ends with them.
TEST_F(XboardTest, EndOfInputEndsAnalysisAndPondering) {
    for (const char* kind : {"analyze", "hard"}) {
        Engine e;
        e.start();
        for (const char* l : {"new", "nobook", "level 0 1 0", kind, "e2e4"}) e.send(l);
        usleep(500000);
        e.close_input();
        EXPECT_TRUE(e.ends_within(3000)) << kind;
    }
}

}  // namespace
