// The search: mates and their scores, draws, the table in the search, the
// pruning and extensions, the thinking output and the log record.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/loop.h"
#include "driver/report.h"
#include "eval/evaluate.h"
#include "movegen/movegen.h"
#include "movegen/movestack.h"
#include "platform/output.h"
#include "position/makemove.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/search.h"
#include "search/style.h"
#include "search/tt.h"
#include "search/threads.h"

namespace {

struct ThinkRun {
    Move move;
    std::string out;
};

// One line of thinking output: depth, score, time, nodes, and what follows.
struct ThinkLine {
    int depth;
    int score;
    long nodes;
    std::string rest;  // the variation, " SAN <+>" or " <->"
};

// Mate scores are xboard's: 100000 + N for a mate in N moves, -100000 - N.
const std::regex LINE_FORMAT(R"(([ \d]\d) ( *-?\d{1,6}) ([ \d]{5}\d) ([ \d]{8}\d) (( \S+)+))");

int xboard_mate(int score) { return score > 0 ? 100000 + (10001 - score + 1) / 2 : -100000 - (10001 + score) / 2; }

std::vector<ThinkLine> think_lines(const std::string& out) {
    std::vector<ThinkLine> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, LINE_FORMAT)) << '"' << line << '"';
        if (m.empty()) continue;
        lines.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stol(m[4]), m[5]});
    }
    return lines;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

class SearchTest : public testing::Test {
protected:
    // The thinking lines and the log record as the engine reports them.
    static void SetUpTestSuite() {
        init_tables();
        install_search_reporter(&protocol_reporter());
    }
    static void TearDownTestSuite() { install_search_reporter(nullptr); }
    void SetUp() override {
        verbose = 0;
        // No internal iterative deepening in a bare search unless a test
        // sets a root window.
        main_searcher().rootAlpha = main_searcher().rootBeta = 0;
    }
    void TearDown() override {
        verbose = 0;
        main_searcher().ply = 1;
    }

    static void set_up(const char* fen) {
        ASSERT_TRUE(::set_up(main_searcher(), fen)) << fen;
        clear_ordering_moves(main_searcher());
    }

    static ThinkRun run_think(int depthLimit, const char* expected = nullptr) {
        testing::internal::CaptureStdout();
        const Move m = think(main_searcher(), 100000000, 0, depthLimit, expected);
        return {m, testing::internal::GetCapturedStdout()};
    }

    // The interior search on its own, as the "search" command runs it.
    static int bare_search(int alpha, int beta, int depth, int flags) {
        main_searcher().ply = 1;
        main_searcher().stopSearch = 0;
        main_searcher().timeLimit = INT_MAX;
        reset_stats(main_searcher().stats);
        reset_pv(main_searcher());
        return search(main_searcher(), alpha, beta, depth, flags);
    }

    // SAN of a move of the list at the current ply.
    static std::string san(const Move& m) {
        char text[16];
        move_to_san(main_searcher(), m, text);
        return text;
    }

    // Plays moves given in SAN, each from a freshly generated list.
    static void play(const char* line) {
        for (const std::string& w : words(line)) {
            generate_moves(main_searcher());
            const Move* found = nullptr;
            for (const Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()) && !found; ++m)
                if (san(*m) == w) found = m;
            ASSERT_NE(found, nullptr) << w;
            ASSERT_TRUE(make_move(main_searcher(), *found)) << w;
        }
    }

    static HashEntry* probe() { return tt_probe(main_searcher().table, main_searcher().pos.key); }

    // The style chosen and the table emptied, laid out as the style's
    // search will read it, so that entries stored by hand are found.
    static void start_style(const char* name) {
        select_style(name);
        tt_clear();
        tt_new_search(std::strcmp(name, "modern") == 0);
    }

    // The same entry for the position after each legal move of the root.
    static void store_after_every_move(int depth, int score, int bound) {
        Searcher& s = main_searcher();
        s.ply = 1;
        generate_moves(s);
        const std::vector<Move> moves(ply_begin(s), ply_end(s));
        for (const Move& m : moves) {
            if (!make_move(s, m)) continue;
            tt_store(s.table, s.pos.key, 2, depth, score, bound, false, NO_MOVE_FILLER);
            unmake_move(s);
        }
        s.ply = 1;
    }
};

// ---- Mates -------------------------------------------------------------------

TEST_F(SearchTest, MatesAreFoundWithTheirDistance) {
    struct Case {
        const char* fen;
        int score;
        const char* first;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -", 9999, "Rd8"},
        {"3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - -", 9999, "Rd1"},
        {"k7/8/2K5/8/8/8/8/7R w - -", 9997, "Kb6"},
        {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - -", 9995, nullptr},
    };
    for (const Case& c : cases) {
        set_up(c.fen);
        char before[FEN_BUFFER_SIZE], after[FEN_BUFFER_SIZE];
        write_fen(main_searcher().pos, before);
        const ThinkRun r = run_think(10);
        EXPECT_EQ(r.move.score, c.score) << c.fen;
        if (c.first) {
            EXPECT_EQ(san(r.move), c.first) << c.fen;
        }

        const std::vector<ThinkLine> lines = think_lines(r.out);
        ASSERT_FALSE(lines.empty()) << c.fen;
        const ThinkLine& last = lines.back();
        EXPECT_EQ(last.score, xboard_mate(c.score)) << c.fen;
        // The search ends once the mate lies within the depth searched.
        EXPECT_EQ(last.depth, 10002 - c.score) << c.fen;
        const std::vector<std::string> variation = words(last.rest);
        const int mateMoves = (10000 - c.score + 1) / 2;
        ASSERT_EQ(int(variation.size()), 2 * mateMoves - 1) << c.fen << last.rest;
        EXPECT_EQ(variation.back().back(), '#') << c.fen << last.rest;
        for (size_t i = 0; i + 1 < variation.size(); ++i) EXPECT_NE(variation[i].back(), '#') << last.rest;

        // think leaves the game as it found it.
        write_fen(main_searcher().pos, after);
        EXPECT_STREQ(before, after);
        EXPECT_EQ(main_searcher().pos.historyCount, 1);
        EXPECT_EQ(main_searcher().ply, 1);
        EXPECT_TRUE(position_is_ok(main_searcher().pos));
    }
}

TEST_F(SearchTest, WindowIsClampedAtTheScoreLimit) {
    set_up("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -");
    run_think(10);
    EXPECT_EQ(main_searcher().rootAlpha, 9959);
    EXPECT_EQ(main_searcher().rootBeta, 10000);
}

TEST_F(SearchTest, MateScoresAreKeptAsDistancesInTheTable) {
    set_up("k7/8/2K5/8/8/8/8/7R w - -");
    const ThinkRun r = run_think(10);
    ASSERT_EQ(r.move.score, 9997);

    // Mate in three plies from the root: stored as 9998, depth 65 - 3. What
    // holds at any depth is what the search proved: the mating side's lower
    // bound, the mated side's upper bound.
    HashEntry* e = probe();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(tt_bound(*e), BOUND_LOWER);
    EXPECT_EQ(e->score, 9998);
    EXPECT_EQ(e->depth, 62);
    EXPECT_EQ(tt_score(*e, 1), 9997);
    EXPECT_EQ(tt_score(*e, 3), 9995);

    play("Kb6");
    e = probe();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(tt_bound(*e), BOUND_UPPER);
    EXPECT_EQ(e->score, -9999);
    EXPECT_EQ(e->depth, 63);
    EXPECT_EQ(tt_score(*e, 2), -9997);

    play("Kb8 Rh8");
    e = probe();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->score, -10001);
    EXPECT_EQ(e->depth, 65);
    EXPECT_EQ(tt_score(*e, 4), -9997);
    unmake_move(main_searcher());
    unmake_move(main_searcher());
    unmake_move(main_searcher());
    main_searcher().ply = 1;

    // The next search starts from the table and reads the same mate.
    const ThinkRun again = run_think(10);
    EXPECT_EQ(again.move.score, 9997);
    EXPECT_EQ(san(again.move), "Kb6");
}

// A mate entry that no search proved to any depth (an exact mate found at
// depth 1, as a shallow search leaves it) must not hide a shorter mate
// from a deeper search.
TEST_F(SearchTest, ShallowMateEntryDoesNotHideAShorterMate) {
    for (const char* style : {"classic", "modern"}) {
        start_style(style);
        set_up("k7/8/2K5/8/8/8/8/7R w - -");
        store_after_every_move(1, MATED_AT_ZERO + 14, BOUND_EXACT);
        EXPECT_EQ(run_think(6).move.score, 9997) << style;
    }
    select_style("classic");
    tt_clear();
}

// The line reported with a mate can be rebuilt from entries of other
// searches that run on past the mate: its positions there must not be
// stored with the root's score, which would leave the range of scores
// (a probe then reads more than a mate), and the line ends at the mate.
TEST_F(SearchTest, LineRebuiltPastItsMateStoresNoMate) {
    for (const char* style : {"classic", "modern"}) {
        start_style(style);
        set_up("q7/8/8/8/8/8/k7/6K1 b - - 0 1");
        Searcher& s = main_searcher();
        // After Qb8 the table says White is mated at ply 4 (mate in 2);
        // exact entries of the later positions chain the line on.
        const char* line[] = {"Qb8", "Kf1", "Qb7", "Ke1", "Qb6"};
        std::vector<HashKey> keys;
        s.ply = 1;
        for (int i = 0; i + 1 < 5; ++i) {
            play(line[i]);
            generate_moves(s);
            Move next = NO_MOVE_FILLER;
            for (const Move* m = ply_begin(s); m < ply_end(s); ++m)
                if (san(*m) == line[i + 1]) next = *m;
            ASSERT_NE(next.to, NO_SQUARE) << line[i + 1];
            const int score = i == 0 ? MATED_AT_ZERO + 4 : 0;
            tt_store(s.table, s.pos.key, i + 2, 60, score, BOUND_EXACT, false, next);
            keys.push_back(s.pos.key);
        }
        for (int i = 0; i < 4; ++i) unmake_move(s);
        s.ply = 1;
        const ThinkRun r = run_think(4);
        EXPECT_EQ(r.move.score, 9997) << style;
        for (const HashKey& k : keys) {
            const HashEntry* e = tt_probe(s.table, k);
            ASSERT_NE(e, nullptr) << style;
            EXPECT_LE(std::abs(int(e->score)), 10001) << style;
        }
        const std::vector<ThinkLine> lines = think_lines(r.out);
        ASSERT_FALSE(lines.empty()) << style;
        EXPECT_LE(words(lines.back().rest).size(), 3u) << style << lines.back().rest;
    }
    select_style("classic");
    tt_clear();
}

TEST_F(SearchTest, MatedSideWithOneMoveStopsAfterOneIteration) {
    set_up("k7/8/1K6/8/8/8/8/7R b - -");
    const ThinkRun r = run_think(10);
    EXPECT_EQ(san(r.move), "Kb8");
    EXPECT_EQ(r.move.score, -9998);
    const std::vector<ThinkLine> lines = think_lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].depth, 1);
    EXPECT_EQ(lines[0].rest, " Kb8 Rh8#");
}

TEST_F(SearchTest, RootWithoutLegalMoveReturnsNoMove) {
    for (const char* fen : {"R5k1/5ppp/8/8/8/8/8/6K1 b - -", "7k/5Q2/6K1/8/8/8/8/8 b - -"}) {
        set_up(fen);
        const ThinkRun r = run_think(10);
        EXPECT_EQ(r.move.to, NO_SQUARE) << fen;
        EXPECT_EQ(r.out, "") << fen;
    }
}

TEST_F(SearchTest, FirstIterationScoresStalemateAndMate) {
    set_up("7k/8/6K1/8/8/8/8/5Q2 w - -");
    const ThinkRun r = run_think(0);
    // Every column but the time, which a loaded machine may move.
    const std::vector<ThinkLine> lines = think_lines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0].depth, 1);
    EXPECT_EQ(lines[0].score, 100001);
    EXPECT_EQ(lines[0].nodes, 32);
    EXPECT_EQ(lines[0].rest, " Qf8#");
    EXPECT_EQ(san(r.move), "Qf8");
    bool sawStalemate = false;
    for (const Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m) {
        if (san(*m) == "Qf7") {
            EXPECT_EQ(m->score, 0);
            sawStalemate = true;
        }
    }
    EXPECT_TRUE(sawStalemate);
}

// A move that only the deeper iteration sees through leaves the window.
TEST_F(SearchTest, FailHighAndFailLowLines) {
    set_up("k7/8/2K5/8/8/8/8/7R w - -");
    std::vector<ThinkLine> lines = think_lines(run_think(10).out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2].depth, 3);
    EXPECT_EQ(lines[2].score, 100002);
    EXPECT_EQ(lines[2].rest, " Kb6 <+>");
    // The same depth again, with the window opened upwards.
    EXPECT_EQ(lines[3].depth, 3);
    EXPECT_EQ(lines[3].rest, " Kb6 Kb8 Rh8#");

    set_up("k7/8/2K5/8/8/8/8/7R b - -");
    lines = think_lines(run_think(10).out);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3].depth, 4);
    EXPECT_LT(lines[3].score, -9700);
    EXPECT_EQ(lines[3].rest, " <->");
    EXPECT_EQ(lines[4].depth, 4);
    EXPECT_EQ(lines[4].score, -100002);
}

TEST_F(SearchTest, ExpectedMoveFoundThreeTimesEndsTheSearch) {
    set_up("4k3/8/8/3q4/8/8/3Q4/4K3 w - -");
    ThinkRun r = run_think(8, "Qxd5 Kf1");
    EXPECT_EQ(san(r.move), "Qxd5");
    std::vector<ThinkLine> lines = think_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().depth, 3);

    set_up("4k3/8/8/3q4/8/8/3Q4/4K3 w - -");
    r = run_think(4, "Kf1");
    lines = think_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().depth, 5);
}

// ---- Draws -------------------------------------------------------------------

TEST_F(SearchTest, RepetitionNearTheRootNeedsTwoEarlierOccurrences) {
    struct Case {
        const char* game;    // moves before the root
        const char* inside;  // moves made inside the search
        bool inSearch;       // is_repetition_in_search
        bool plain;          // is_repetition
    };
    const Case cases[] = {
        // ply 3: once before the root is not enough, twice is.
        {"Nf3 Nf6 Ng1 Ng8", "Nf3 Nf6", false, true},
        {"Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 Ng8", "Nf3 Nf6", true, true},
        // ply 6: once anywhere since the last irreversible move.
        {"Nf3 Nf6 Ng1 Ng8", "Nh3 Nh6 Ng1 Ng8 Nf3", true, true},
        // ply 5: the root position itself, reached again.
        {"", "Nf3 Nf6 Ng1 Ng8", true, true},
        // A pawn move in between cuts the game off.
        {"Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 Ng8 e4", "e5 Nf3 Nf6", false, false},
        {"", "Nf3 Nf6 Ng1", false, false},
    };
    for (const Case& c : cases) {
        set_up(START_FEN);
        play(c.game);
        main_searcher().ply = 1;
        play(c.inside);
        EXPECT_EQ(is_repetition_in_search(main_searcher()), c.inSearch) << c.game << " | " << c.inside;
        EXPECT_EQ(is_repetition(main_searcher()), c.plain) << c.game << " | " << c.inside;
    }
}

TEST_F(SearchTest, RepetitionOfTheGameIsADrawInTheSearch) {
    // Black is a queen up; White's only hope is to repeat.
    const char* fen = "3qr2k/8/8/8/8/8/PPP5/1K4N1 w - -";
    set_up(fen);
    play("Nf3 Kg8 Ng1 Kh8 Nf3 Kg8 Ng1 Kh8");
    main_searcher().ply = 1;
    ThinkRun r = run_think(3);
    EXPECT_EQ(r.move.score, 0);
    EXPECT_EQ(san(r.move), "Nf3");

    // Once before the root is no draw yet.
    set_up(fen);
    play("Nf3 Kg8 Ng1 Kh8");
    main_searcher().ply = 1;
    r = run_think(3);
    EXPECT_LT(r.move.score, -500);
}

// A mate the table holds for the position after a root move, found in
// another history of the game, is no reason to play it when the opponent
// may then repeat a position for the third time: a win is not given away
// to a claim.
TEST_F(SearchTest, TableMateDoesNotHideTheOpponentsThirdRepetition) {
    for (const char* style : {"classic", "modern"}) {
        select_style(style);
        tt_clear();
        set_up("k7/8/8/8/8/8/8/3Q2K1 w - - 0 1");
        // The start and the position after Qd2 Kb8 both occur twice; Qd1
        // lets Ka8 bring the start back a third time.
        play("Qd2 Kb8 Qd1 Ka8 Qd2 Kb8");
        main_searcher().ply = 1;
        play("Qd1");
        tt_store(main_searcher().table, main_searcher().pos.key, 2, 60, MATED_AT_ZERO + 5, BOUND_EXACT, false, NO_MOVE_FILLER);
        unmake_move(main_searcher());
        main_searcher().ply = 1;
        const ThinkRun r = run_think(3);
        EXPECT_NE(san(r.move), "Qd1") << style;
        EXPECT_LT(r.move.score, MATE_SCORE_BOUND) << style;
        EXPECT_GT(r.move.score, 500) << style;
    }
    select_style("classic");
    tt_clear();
}

// An entry that scores every reply beyond the range of scores (as a line
// cut at the ply limit leaves) makes the first pass fail high at the top of
// the range: there is nothing left to widen to, and the search ends with
// its move. The search runs in a child process, so that one without end
// fails the test instead of hanging it.
TEST_F(SearchTest, FailHighAtTheTopOfTheRangeEndsTheSearch) {
    for (const char* style : {"classic", "modern"}) {
        start_style(style);
        set_up("q7/8/8/8/8/5k2/8/7K b - - 0 1");
        store_after_every_move(1, MATED_AT_ZERO, BOUND_UPPER);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            run_think(3);
            _exit(0);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        bool ended = false;
        for (int waited = 0; waited < 10000 && !ended; waited += 10) {
            ended = waitpid(child, &status, WNOHANG) == child;
            if (!ended) usleep(10000);
        }
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        EXPECT_TRUE(ended) << style;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << style;
    }
    select_style("classic");
    tt_clear();
}

// A mate given on the hundredth reversible half-move wins; any other move
// there, a check with an answer included, draws.
TEST_F(SearchTest, MateComesBeforeTheFiftyMoveLimit) {
    struct Case {
        const char* fen;
        int fifty;
        int score;
    } cases[] = {
        {"7k/8/6K1/8/8/8/8/5Q2 w - -", 98, 9999},
        {"7k/8/6K1/8/8/8/8/5Q2 w - -", 99, 9999},
        {"k5K1/pp6/8/8/3R4/8/8/8 w - -", 99, 9999},
        {"7k/8/8/8/8/8/8/K4Q2 w - -", 99, 0},
    };
    for (const Case& c : cases) {
        set_up(c.fen);
        main_searcher().pos.fiftyCount = c.fifty;
        const ThinkRun r = run_think(2);
        EXPECT_EQ(r.move.score, c.score) << c.fen << " " << c.fifty;
    }
}

TEST_F(SearchTest, NullMoveSearchesWithFiftyMoreHalfMoves) {
    // White passes with 99 reversible half-moves behind it: below the pass
    // the limit is 150, so the reply is searched and Black's extra queen
    // shows; were it 100 the pass would score 0 and cut.
    set_up("1q2r1k1/8/8/8/8/8/8/R5K1 w - -");
    main_searcher().pos.fiftyCount = 99;
    const int score = bare_search(-60, -50, 2, ALLOW_NULL);
    EXPECT_EQ(main_searcher().stats.redNull, 0);
    // Every real move reaches the limit.
    EXPECT_EQ(score, 0);
    EXPECT_EQ(main_searcher().drawHalfMoves, 100);
    EXPECT_EQ(main_searcher().pos.fiftyCount, 99);

    main_searcher().pos.fiftyCount = 100;
    EXPECT_EQ(bare_search(-60, -50, 2, ALLOW_NULL), 0);
    EXPECT_EQ(main_searcher().stats.nodes, 2);
}

// ---- The table in the interior search ----------------------------------------

TEST_F(SearchTest, ExactEntryEndsTheNodeWhateverTheWindow) {
    set_up(START_FEN);
    generate_moves(main_searcher());
    Move e2e4{};
    for (const Move* m = ply_begin(main_searcher()); m < ply_end(main_searcher()); ++m)
        if (san(*m) == "e4") e2e4 = *m;
    tt_store(main_searcher().table, main_searcher().pos.key, 1, 3, 37, BOUND_EXACT, false, e2e4);

    EXPECT_EQ(bare_search(100, 200, 3, ALLOW_NULL), 37);
    EXPECT_EQ(main_searcher().stats.nodes, 2);
    EXPECT_EQ(main_searcher().pvLength[1], 1);

    // Inside the window the variation is rebuilt: one move, as the child
    // has no exact entry.
    EXPECT_EQ(bare_search(-100, 100, 3, ALLOW_NULL), 37);
    EXPECT_EQ(main_searcher().pvLength[1], 2);
    EXPECT_TRUE(same_move(main_searcher().pv[1][1], e2e4));

    // Too shallow an entry does not end the node.
    bare_search(100, 200, 4, ALLOW_NULL);
    EXPECT_GT(main_searcher().stats.nodes, 2);
}

TEST_F(SearchTest, CheckmateAndStalemateNodesAreStoredExact) {
    set_up("R5k1/5ppp/8/8/8/8/8/6K1 b - -");
    EXPECT_EQ(bare_search(-10000, 10000, 3, 0), 1 - 10001);
    HashEntry* e = probe();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(tt_bound(*e), BOUND_EXACT);
    EXPECT_EQ(e->score, -10001);
    EXPECT_EQ(e->depth, 65);

    set_up("7k/5Q2/6K1/8/8/8/8/8 b - -");
    EXPECT_EQ(bare_search(-10000, 10000, 3, 0), 0);
    e = probe();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(tt_bound(*e), BOUND_EXACT);
    EXPECT_EQ(e->score, 0);
    EXPECT_EQ(e->depth, 3);
}

// ---- Pruning, reductions and extensions --------------------------------------

TEST_F(SearchTest, NullMoveCutsAndStoresNothing) {
    // White a rook up, with a rook: passing still holds a low beta.
    set_up("4k3/8/8/8/8/8/8/R3K2R w - -");
    EXPECT_GE(bare_search(-201, -200, 4, ALLOW_NULL), -200);
    EXPECT_EQ(main_searcher().stats.redNull, 1);
    EXPECT_EQ(probe(), nullptr);

    // A near-depth upper bound below beta says the pass would not cut.
    set_up("4k3/8/8/8/8/8/8/R3K2R w - -");
    tt_store(main_searcher().table, main_searcher().pos.key, 1, 2, -300, BOUND_UPPER, false, NO_MOVE_FILLER);
    EXPECT_GE(bare_search(-201, -200, 4, ALLOW_NULL), -200);
    // A real move cut instead, and was stored; a pass would have left the
    // upper bound in place.
    ASSERT_NE(probe(), nullptr);
    EXPECT_EQ(tt_bound(*probe()), BOUND_LOWER);
    EXPECT_EQ(probe()->depth, 4);
}

TEST_F(SearchTest, InternalIterativeDeepeningOnlyOnTheRootWindow) {
    struct Case {
        int depth;
        int alpha, beta;  // the node's window; the root window is -50..50
        bool runs;
    };
    const Case cases[] = {
        {3, -50, 50, true},
        {2, -50, 50, false},
        {3, -10000, 10000, false},
        {3, -1, 0, false},
    };
    for (const Case& c : cases) {
        set_up("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -");
        main_searcher().rootAlpha = -50;
        main_searcher().rootBeta = 50;
        bare_search(c.alpha, c.beta, c.depth, 0);
        // The reduced pass leaves its best move as this node's table move.
        EXPECT_EQ(main_searcher().hashMove[1].to != NO_SQUARE, c.runs) << c.depth << " " << c.alpha << " " << c.beta;
    }
}

// Passing would let White mate at once (the capture on e8, tried first):
// the node looks one ply deeper and marks what it stores.
TEST_F(SearchTest, MateThreatFoundByTheNullMoveExtends) {
    set_up("4b1k1/5ppp/8/8/8/8/1r3PPP/4R1K1 b - -");
    bare_search(-100, 100, 4, ALLOW_NULL);
    EXPECT_GE(main_searcher().stats.extMateThreat, 1);
    HashEntry* e = probe();
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->flags & MATE_THREAT, 0);
    EXPECT_EQ(e->depth, 5);
}

TEST_F(SearchTest, SingleReplyExtendsTheNode) {
    set_up("k7/8/1K6/8/8/8/8/R7 b - -");
    bare_search(-10000, 10000, 1, 0);
    EXPECT_GE(main_searcher().stats.extSingleReply, 1);
    // Two replies: no extension, and depth 1 leaves only quiescence below.
    set_up("k7/8/8/2K5/8/8/8/R7 b - -");
    bare_search(-10000, 10000, 1, 0);
    EXPECT_EQ(main_searcher().stats.extSingleReply, 0);
}

TEST_F(SearchTest, ExtensionsAndReductionsAreCounted) {
    struct Case {
        const char* fen;
        int depthLimit;
        long SearchStats::*counter;
        bool fires;
        const char* what;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/2Q5/8/4K3 w - -", 3, &SearchStats::extCheck, true, "check"},
        {"4k3/8/8/8/8/8/8/4K3 w - -", 3, &SearchStats::extCheck, false, "check, kings only"},
        {"4k3/8/3P4/8/8/8/8/4K3 w - -", 3, &SearchStats::extSeventh, true, "seventh rank"},
        {"4k3/8/8/8/8/2Q5/8/4K3 w - -", 3, &SearchStats::extSeventh, false, "seventh, no pawns"},
        {"4k3/8/5n2/3p4/4P3/2N5/8/4K3 w - -", 3, &SearchStats::extRecapture, true, "recapture"},
        {"6k1/5ppp/8/8/8/8/r4PPP/4R1K1 b - -", 3, &SearchStats::extMateThreat, true, "mate threat"},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -", 3, &SearchStats::redNull, true,
         "null move"},
        {"4k3/pp6/8/8/8/8/6PP/2B1K3 w - -", 4, &SearchStats::redNull, false, "null move, lone bishop"},
        {"k7/8/2K5/8/8/8/8/7R w - -", 3, &SearchStats::redFutile, true, "futility"},
    };
    for (const Case& c : cases) {
        set_up(c.fen);
        run_think(c.depthLimit);
        if (c.fires)
            EXPECT_GT(main_searcher().stats.*c.counter, 0) << c.what;
        else
            EXPECT_EQ(main_searcher().stats.*c.counter, 0) << c.what;
    }
}

// ---- Quiescence ---------------------------------------------------------------

TEST_F(SearchTest, QuiescenceEdgeCases) {
    // In check without an evasion: mated here, stored exact.
    set_up("R5k1/5ppp/8/8/8/8/8/6K1 b - -");
    reset_stats(main_searcher().stats);
    EXPECT_EQ(quiesce(main_searcher(), -10000, 10000), 1 - 10001);
    ASSERT_NE(probe(), nullptr);
    EXPECT_EQ(probe()->score, -10001);
    EXPECT_EQ(tt_bound(*probe()), BOUND_EXACT);

    // Nothing to capture: the evaluation, stored as an upper bound.
    set_up(START_FEN);
    const int eval = evaluate(main_searcher().pos, main_searcher().pawns);
    EXPECT_EQ(quiesce(main_searcher(), -10000, 10000), eval);
    ASSERT_NE(probe(), nullptr);
    EXPECT_EQ(tt_bound(*probe()), BOUND_UPPER);
    EXPECT_EQ(probe()->depth, 0);
    EXPECT_EQ(probe()->score, eval);

    // Far below alpha a quiet capture is not looked at; a checking one is.
    set_up("4k3/8/8/R2r4/8/8/8/4K3 w - -");
    reset_stats(main_searcher().stats);
    quiesce(main_searcher(), 2000, 2001);
    EXPECT_EQ(main_searcher().stats.qnodes, 1);
    set_up("3k4/8/8/R2r4/8/8/8/4K3 w - -");
    reset_stats(main_searcher().stats);
    quiesce(main_searcher(), 2000, 2001);
    EXPECT_GT(main_searcher().stats.qnodes, 1);

    // The fifty-move limit comes before the table.
    set_up(START_FEN);
    tt_store(main_searcher().table, main_searcher().pos.key, 1, 0, 500, BOUND_LOWER, false, NO_MOVE_FILLER);
    EXPECT_EQ(quiesce(main_searcher(), -10000, 100), 500);
    main_searcher().pos.fiftyCount = 100;
    EXPECT_EQ(quiesce(main_searcher(), -10000, 100), 0);
    main_searcher().pos.fiftyCount = 0;

    // The ply limit: counted, then beta.
    reset_stats(main_searcher().stats);
    main_searcher().ply = SEARCH_PLY_LIMIT;
    EXPECT_EQ(quiesce(main_searcher(), -5, 7), 7);
    EXPECT_EQ(main_searcher().stats.qnodes, 1);
    EXPECT_EQ(main_searcher().stats.selDepth, SEARCH_PLY_LIMIT);
    main_searcher().ply = 1;
}

// ---- Ordering memory -----------------------------------------------------------

TEST_F(SearchTest, GoodMovesFeedHistoryAndKillers) {
    set_up(START_FEN);
    const Move a{100, 68, PAWN_DOUBLE_PUSH, 0, 0};
    const Move b{118, 85, PIECE_MOVE, 0, 0};
    note_good_move(main_searcher(), a, 200);
    EXPECT_EQ(main_searcher().history[WHITE][100][68], 200u);
    EXPECT_EQ(main_searcher().historyShift[WHITE], 1);
    note_good_move(main_searcher(), a, 1);
    // 201 >> 1 is below 128: the shift stays.
    EXPECT_EQ(main_searcher().historyShift[WHITE], 1);
    EXPECT_TRUE(same_move(main_searcher().killer1[1], a));
    EXPECT_EQ(main_searcher().killer2[1].to, NO_SQUARE) << "an equal killer changes nothing";
    note_good_move(main_searcher(), b, 1);
    EXPECT_TRUE(same_move(main_searcher().killer1[1], b));
    EXPECT_TRUE(same_move(main_searcher().killer2[1], a));
    // The no-move filler has no counter.
    note_good_move(main_searcher(), NO_MOVE_FILLER, 1);

    age_history(main_searcher());
    EXPECT_EQ(main_searcher().history[WHITE][100][68], 100u);
    EXPECT_EQ(main_searcher().historyShift[WHITE], 0);
}

// The first listed move may be illegal; the fallback result may not.
TEST_F(SearchTest, FallbackResultIsTheFirstLegalMove) {
    set_up("4r1k1/8/8/8/3q4/8/4N3/4K3 w - -");
    main_searcher().ply = 1;
    main_searcher().plyEnd[0] = main_searcher().moveStack;
    main_searcher().hashMove[1] = NO_MOVE_FILLER;
    const Move first = prepare_root_moves(main_searcher());
    EXPECT_EQ(san(*ply_begin(main_searcher())), "Nxd4");
    EXPECT_EQ(san(first), "Kf1");
    EXPECT_EQ(san(run_think(3).move), "Kf1");
}

// A search cut short by the clock unwinds cleanly and still plays a move.
TEST_F(SearchTest, TimeUpStillGivesALegalMove) {
    for (int overtime : {0, 1}) {
        set_up("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -");
        char before[FEN_BUFFER_SIZE], after[FEN_BUFFER_SIZE];
        write_fen(main_searcher().pos, before);
        testing::internal::CaptureStdout();
        const Move m = think(main_searcher(), 0, overtime, 60, nullptr);
        think_lines(testing::internal::GetCapturedStdout());
        write_fen(main_searcher().pos, after);
        EXPECT_STREQ(before, after);
        EXPECT_EQ(main_searcher().drawHalfMoves, 100);
        EXPECT_EQ(main_searcher().ply, 1);
        EXPECT_EQ(main_searcher().pos.historyCount, 1);
        generate_moves(main_searcher());
        ASSERT_TRUE(make_move(main_searcher(), m)) << san(m);
    }
}

// With no time at all the first clock poll (at 8192 quiescence nodes) stops
// the search inside the first legal root move, whose capture tree is that
// large here: no root move is ever completed.
class SearchStopTest : public SearchTest {
protected:
    static constexpr const char* FEN = "4k3/qqqqqqqq/8/8/8/8/QQQQQQQQ/4K3 w - -";
    static constexpr Move PINNED{100, 85, PIECE_MOVE, 0, 0};      // Qe2-f3, off the pin
    static constexpr Move BIG_TREE{96, 21, CAPTURE, 0, 0};        // Qa2xf7

    static Move stopped_think() {
        testing::internal::CaptureStdout();
        const Move m = think(main_searcher(), 0, 0, 60, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(main_searcher().rootLegal, 1);
        EXPECT_EQ(main_searcher().passEntry, nullptr);
        return m;
    }
};

// Ordered first by its history, the pinned queen's move is illegal; the
// result falls back to the first legal move, not to the first listed.
TEST_F(SearchStopTest, WithoutATableMoveTheResultIsTheFirstLegalMove) {
    set_up(FEN);
    main_searcher().history[WHITE][PINNED.from][PINNED.to] = 200000;
    main_searcher().history[WHITE][BIG_TREE.from][BIG_TREE.to] = 100000;
    const Move m = stopped_think();
    EXPECT_TRUE(same_move(*ply_begin(main_searcher()), PINNED));
    EXPECT_TRUE(same_move(m, BIG_TREE)) << san(m);
}

// A mated score from the table puts rootAlpha below -10000, under the
// empty pass's -10000: the pass must still count as having nothing.
TEST_F(SearchStopTest, MatedTableScoreAndAnEmptyPassKeepTheTableMove) {
    set_up(FEN);
    tt_store(main_searcher().table, main_searcher().pos.key, 1, 5, -9990, BOUND_LOWER, false, BIG_TREE);
    const Move m = stopped_think();
    EXPECT_EQ(main_searcher().rootAlpha, -9990 - 40);
    EXPECT_TRUE(same_move(m, BIG_TREE)) << san(m);
}

// ---- Output --------------------------------------------------------------------

TEST_F(SearchTest, VerboseAddsProgressAndStatistics) {
    set_up("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -");
    verbose = 2;
    const std::string out = run_think(10).out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(^ 1\[ 0\] +\d+   1/ 20  \S+  \r)"))) << out;
    const std::regex block(
        R"(Knps: \d+\[r=\d+ q=\d+\(\d+%\)\]\nfh=\d+% bf=-1\.00\n)"
        R"(ext: ck=\d+ p7=\d+ mt=\d+ 1r=\d+ re=\d+ delay=0 good=0 \n)"
        R"(red: nm=\d+ fc=\d+ zg=0 \nht=\d+%\n$)");
    EXPECT_TRUE(std::regex_search(out, block)) << out;
}

// The search reports what it found and nothing of it depends on who
// listens: without a reporter the same position searches the same tree to
// the same move, and prints nothing.
TEST_F(SearchTest, ReportsChangeNothingOfTheSearch) {
    const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -";
    set_up(fen);
    const ThinkRun reported = run_think(6);
    const long reportedNodes = main_searcher().stats.nodes + main_searcher().stats.qnodes;
    install_search_reporter(nullptr);
    set_up(fen);
    const ThinkRun silent = run_think(6);
    install_search_reporter(&protocol_reporter());
    EXPECT_FALSE(reported.out.empty());
    EXPECT_EQ(silent.out, "");
    EXPECT_TRUE(same_move(silent.move, reported.move));
    EXPECT_EQ(main_searcher().stats.nodes + main_searcher().stats.qnodes, reportedNodes);
}

class SearchLogTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        path = testing::TempDir() + "search_log_" + std::to_string(getpid()) + ".txt";
        logFile.close();
        logFile.clear();
        logFile.open(path, std::ios::trunc);
    }
    void TearDown() override {
        logFile.close();
        std::remove(path.c_str());
        SearchTest::TearDown();
    }
    std::vector<std::string> log_lines() {
        logFile.flush();
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    std::string path;
};

TEST_F(SearchLogTest, RecordOfEverySearch) {
    set_up("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -");
    run_think(10);
    const std::vector<std::string> lines = log_lines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -");
    EXPECT_EQ(lines[1], "Rd8 9999");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(Knps: \d+ nodes: \d+ qnodes: \d+\(\d+%\))"))) << lines[2];
    // Iterations 1 and 2 went on; the third found the mate in reach.
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(depth: 1\(\d+\))"))) << lines[3];
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(fail-high 1: \d+ branch factor: -1)"))) << lines[4];
    EXPECT_TRUE(std::regex_match(
        lines[5], std::regex(R"(extensions: check: \d+ p7: \d+ mate: \d+ 1reply: \d+ recap: \d+ delay: 0\(0\))")))
        << lines[5];
    EXPECT_TRUE(std::regex_match(lines[6], std::regex(R"(reductions: null: \d+ futile: \d+)"))) << lines[6];
    EXPECT_TRUE(std::regex_match(lines[7], std::regex(R"(hash usage: \d+%)"))) << lines[7];
    EXPECT_EQ(lines[8], "");

    // No record for a root without moves.
    set_up("R5k1/5ppp/8/8/8/8/8/6K1 b - -");
    run_think(10);
    EXPECT_EQ(log_lines().size(), 9u);
}

TEST_F(SearchLogTest, MoveTextOfTheRecord) {
    struct Case {
        const char* fen;
        const char* text;
    };
    const Case cases[] = {
        {"5k2/4p3/6Q1/8/8/7p/8/4K2R w K -", "Kg1 9999"},      // castling, as the king's move
        {"1n2k3/P7/8/8/8/8/8/4K3 w - -", "axb8Q"},            // capture-promotion
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "exd5"},            // pawn capture
    };
    for (const Case& c : cases) {
        set_up(c.fen);
        run_think(3);
        const std::vector<std::string> lines = log_lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 8].rfind(c.text, 0), 0u) << c.fen << ": " << lines[lines.size() - 8];
    }
}

}  // namespace
