// The protocol torture run: an interface that acts at random, within the
// protocols and outside them, while an oracle keeps its own copy of the
// game and checks every answer. UCI: every bestmove (and ponder move, and
// principal variation's first move) legal in the position last sent,
// exactly one bestmove per go, never one before stop or ponderhit in the
// searches that wait for them, isready always answered. xboard: every
// move legal on the board the interface expects, ping always answered in
// order, the board as expected after every command.
//
// IXO_TORTURE_SECONDS sets the length of each protocol's run (a few
// seconds by default, as in the test command); IXO_TORTURE_SEED the seed.
// scripts/torture.sh runs it for longer against a sanitizer build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "position/tables.h"

namespace {

int run_seconds() {
    const char* s = std::getenv("IXO_TORTURE_SECONDS");
    return s && std::atoi(s) > 0 ? std::atoi(s) : 4;
}

unsigned run_seed() {
    const char* s = std::getenv("IXO_TORTURE_SEED");
    return s ? unsigned(std::strtoul(s, nullptr, 10)) : std::random_device{}();
}

bool starts(const std::string& l, const char* prefix) { return l.rfind(prefix, 0) == 0; }

std::string coord(const Move& m) {
    char text[8];
    move_to_coord(m, text);
    return text;
}

// The legal moves of the oracle's board.
std::vector<std::string> legal_moves() {
    Searcher& s = main_searcher();
    s.ply = 1;
    generate_moves(s);
    std::vector<std::string> moves;
    for (Move* m = ply_begin(s); m < ply_end(s); ++m) {
        if (!make_move(s, *m)) continue;
        unmake_move(s);
        moves.push_back(coord(*m));
    }
    s.ply = 1;
    generate_moves(s);
    return moves;
}

bool is_legal(const std::string& move) {
    for (const std::string& m : legal_moves())
        if (m == move) return true;
    return false;
}

// The oracle's game: a start and the moves since, replayed on its board.
struct Game {
    std::string fen = START_FEN;
    std::vector<std::string> moves;
    void replay() const {
        ASSERT_TRUE(set_up(main_searcher(), fen.c_str()));
        for (const std::string& m : moves) ASSERT_TRUE(play_on_own_board(m)) << m;
        main_searcher().ply = 1;
        generate_moves(main_searcher());
    }
    std::string uci_position() const {
        std::string l = fen == START_FEN ? "position startpos" : "position fen " + fen;
        if (!moves.empty()) l += " moves";
        for (const std::string& m : moves) l += " " + m;
        return l;
    }
};

const char* const Starts[] = {
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",
    "8/8/8/4k3/8/8/8/4K2Q w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
};

class ProtocolTorture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
};

// One UCI go and what must follow it: the bestmove only after its command
// where one is due, legal, and info lines whose variation starts legally.
struct UciRun {
    Engine& e;
    std::mt19937& rng;
    Game& game;
    int gos = 0;

    int pick(int n) { return int(rng() % unsigned(n)); }

    // Lines up to the bestmove; false (with a failure) when none came.
    bool bestmove(std::string& best, int timeoutMs, const std::string& what) {
        for (;;) {
            const std::string l = e.line(timeoutMs);
            if (starts(l, "bestmove ")) {
                best = l;
                return true;
            }
            if (l == "readyok" || starts(l, "info string ")) continue;
            if (starts(l, "info ")) {
                const std::size_t pv = l.find(" pv ");
                if (pv != std::string::npos) {
                    const std::string first = l.substr(pv + 4, l.find(' ', pv + 4) - pv - 4);
                    EXPECT_TRUE(is_legal(first)) << what << ": " << l;
                }
                continue;
            }
            ADD_FAILURE() << what << ": " << l;
            return false;
        }
    }

    void check_best(const std::string& best, const std::string& what) {
        std::istringstream words(best.substr(9));
        std::string move, word, ponder;
        words >> move >> word >> ponder;
        ASSERT_TRUE(is_legal(move)) << what << ": " << best;
        if (word == "ponder") {
            ASSERT_TRUE(play_on_own_board(move));
            EXPECT_TRUE(is_legal(ponder)) << what << ": " << best;
            game.replay();
        }
    }

    void one_go() {
        static const char* const Options[] = {
            "setoption name MultiPV value 1",         "setoption name MultiPV value 3",
            "setoption name Skill Level value 20",    "setoption name Skill Level value 3",
            "setoption name UCI_LimitStrength value false", "setoption name UCI_LimitStrength value true",
            "setoption name UCI_Elo value 1200",       "setoption name Threads value 1",
            "setoption name Threads value 2",          "setoption name Hash value 8",
            "setoption name Clear Hash",               "setoption name Style value modern",
            "setoption name Style value classic",      "setoption name OwnBook value true",
            "setoption name OwnBook value false",      "setoption name UCI_ShowWDL value true",
            "setoption name Threads value 0",          "setoption name Nonsense value 3",
        };
        static const std::vector<std::string> Noise = {
            "stop", "ponderhit", "debug on", "register later", "foo bar", std::string(5000, 'q'),
            "position", "setoption name", "", "   ", "isready isready",
        };
        while (pick(3) == 0) e.send(Options[pick(int(sizeof Options / sizeof *Options))]);
        if (pick(4) == 0) e.send(Noise[std::size_t(pick(int(Noise.size())))]);
        if (pick(20) == 0) e.send("ucinewgame");
        e.send(game.uci_position());
        game.replay();
        const std::vector<std::string> legal = legal_moves();
        if (legal.empty() || game.moves.size() > 120 || pick(30) == 0) {
            game.fen = Starts[pick(int(sizeof Starts / sizeof *Starts))];
            game.moves.clear();
            e.send(game.uci_position());
            game.replay();
            if (legal_moves().empty()) return;
        }
        if (pick(8) == 0) {
            // A move that is no move leaves the position before it.
            e.send(game.uci_position() + (game.moves.empty() ? " moves" : "") + " e2e4e");
            e.send("isready");
            const std::vector<std::string> lines = e.lines_until("readyok", 10000);
            ASSERT_EQ(lines.back(), "readyok");
        }
        ++gos;
        const std::string what = game.uci_position();
        std::string best;
        switch (pick(7)) {
        case 0: e.send("go depth " + std::to_string(1 + pick(6))); break;
        case 1: e.send("go nodes " + std::to_string(100 + pick(20000))); break;
        case 2: e.send("go movetime " + std::to_string(1 + pick(150))); break;
        case 3: {
            const std::string t = std::to_string(pick(3000)), inc = std::to_string(pick(50));
            e.send("go wtime " + t + " btime " + t + " winc " + inc + " binc " + inc +
                   (pick(2) ? " movestogo " + std::to_string(1 + pick(30)) : ""));
            break;
        }
        case 4:
        case 5: {
            const bool ponder = pick(2) == 0;
            e.send(ponder ? "go ponder wtime 2000 btime 2000" + std::string(pick(2) ? " nodes 500" : "")
                          : "go infinite" + std::string(pick(2) ? " depth 3" : ""));
            // Nothing but info lines, and isready answered, until its command.
            if (pick(2)) e.send("isready");
            bool ready = false;
            const int waitMs = 50 + pick(300);
            for (std::string l; (l = e.line(waitMs)) != "<timeout>";) {
                if (l == "readyok") ready = true;
                else if (!starts(l, "info ")) {
                    ADD_FAILURE() << what << ": before its command: " << l;
                    return;
                }
            }
            (void)ready;
            if (pick(4) == 0) e.send(game.uci_position());  // waits for the bestmove
            e.send(ponder && pick(2) ? "ponderhit" : "stop");
            break;
        }
        default: e.send("go depth " + std::to_string(1 + pick(4)) + " movetime 2000"); break;
        }
        if (pick(3) == 0) e.send("isready");
        if (!bestmove(best, 30000, what)) return;
        check_best(best, what);
        // Exactly one bestmove: the next answer is the isready's.
        e.send("isready");
        for (std::string l; (l = e.line(30000)) != "readyok";) {
            if (!starts(l, "info ") && l != "readyok") {
                ADD_FAILURE() << what << ": after the bestmove: " << l;
                return;
            }
        }
        std::istringstream words(best.substr(9));
        std::string move;
        words >> move;
        if (pick(4) != 0) game.moves.push_back(move);
    }
};

TEST_F(ProtocolTorture, Uci) {
    const unsigned seed = run_seed();
    SCOPED_TRACE("IXO_TORTURE_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    Engine e("");
    e.send("uci");
    ASSERT_EQ(e.lines_until("uciok").back(), "uciok");
    Game game;
    UciRun run{e, rng, game};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(run_seconds());
    while (std::chrono::steady_clock::now() < end && !testing::Test::HasFailure()) run.one_go();
    EXPECT_TRUE(e.alive());
    std::printf("UCI torture: %d searches, seed %u\n", run.gos, seed);
}

// xboard: the oracle plays the user's side and lets the engine reply, with
// pondering, analysis, take-backs, set-ups, time controls and bad lines
// between; a ping after each step must come back with the board expected.
struct XboardRun {
    Engine& e;
    std::mt19937& rng;
    Game game;
    Game afterEngineMove;
    int pings = 0, moves = 0;

    int pick(int n) { return int(rng() % unsigned(n)); }

    // Lines up to the pong of a new ping; every move among them is the
    // engine's and is played on the oracle's board; hints are checked.
    bool sync(const std::string& what, int timeoutMs = 30000) {
        const std::string pong = "pong " + std::to_string(++pings);
        e.send("ping " + std::to_string(pings));
        for (;;) {
            const std::string l = e.reply(timeoutMs);
            if (l == pong) return true;
            if (!take(l, what)) return false;
        }
    }

    // One line from the engine outside thinking output.
    bool take(const std::string& l, const std::string& what) {
        if (starts(l, "move ")) {
            game.replay();
            EXPECT_TRUE(is_legal(l.substr(5))) << what << ": " << l;
            if (!is_legal(l.substr(5))) return false;
            game.moves.push_back(l.substr(5));
            afterEngineMove = game;
            ++moves;
            return true;
        }
        // A hint comes when pondering begins, which may be after later
        // lines of ours: it answers the engine's last move.
        if (starts(l, "Hint: ")) {
            afterEngineMove.replay();
            const bool legal = is_legal(l.substr(6));
            EXPECT_TRUE(legal) << what << ": " << l << " after " << afterEngineMove.uci_position();
            game.replay();
            return legal;
        }
        if (starts(l, "pong ") || starts(l, "Illegal move") || starts(l, "1-0") || starts(l, "0-1") ||
            starts(l, "1/2-1/2") || starts(l, "offer draw") || starts(l, "telluser") ||
            starts(l, "tellusererror") || starts(l, "Error") || starts(l, "feature") || l.empty() ||
            starts(l, "main hash") || starts(l, "pawn hash") || starts(l, "enter size"))
            return true;
        ADD_FAILURE() << what << ": " << l;
        return false;
    }

    std::string fen_of_game() {
        game.replay();
        char fen[FEN_BUFFER_SIZE];
        write_fen(main_searcher().pos, fen);
        return fen;
    }

    // The engine's board equals the oracle's.
    void check_board(const std::string& what) {
        if (!sync(what)) return;
        e.send("fen");
        const std::string expected = fen_of_game();
        // Analysis may think aloud meanwhile; the board is the line whose
        // first word holds ranks.
        std::string l;
        do l = e.line(30000);
        while (l.substr(0, l.find(' ')).find('/') == std::string::npos && l != "<timeout>" && l != "<eof>");
        EXPECT_EQ(l, expected) << what;
    }

    void step() {
        static const char* const Settings[] = {"sd 3", "sd 5", "st 1", "level 0 1 0", "level 40 2 0",
                                               "level 0 0:20 0.1", "time 3000", "otim 3000", "time 50",
                                               "hard", "easy", "post", "nopost", "cores 2", "cores 1",
                                               "memory 8", "option MultiPV=2", "random", "computer",
                                               "nobook", "book", "accepted setboard", "draw"};
        static const char* const Noise[] = {"e2e4xyz", "d7d5!!", "foo", "usermove", "level", "st -5",
                                            "time -40", "setboard 8/8/8/8 w", "e1e1", "  ", "."};
        game.replay();
        const std::string what = "step after " + std::to_string(game.moves.size()) + " moves from " + game.fen;
        const int kind = pick(12);
        if (kind < 3) {
            e.send(Settings[pick(int(sizeof Settings / sizeof *Settings))]);
        } else if (kind == 3) {
            e.send(Noise[pick(int(sizeof Noise / sizeof *Noise))]);
        } else if (kind <= 6) {
            // The user's move; the engine may answer it.
            const std::vector<std::string> legal = legal_moves();
            if (legal.empty()) return new_game();
            const std::string m = legal[std::size_t(pick(int(legal.size())))];
            e.send(m);
            game.moves.push_back(m);
        } else if (kind == 7) {
            e.send("force");
            e.send("go");
            // The engine plays; a move-now may come during its thinking.
            if (pick(2)) e.send("?");
        } else if (kind == 8) {
            e.send("force");
            // Each takes back what the game since its start holds.
            if (pick(2)) {
                e.send("undo");
                if (!game.moves.empty()) game.moves.pop_back();
            } else {
                e.send("remove");
                if (game.moves.size() >= 2) game.moves.resize(game.moves.size() - 2);
            }
        } else if (kind == 9) {
            e.send("force");
            game.fen = Starts[pick(int(sizeof Starts / sizeof *Starts))];
            game.moves.clear();
            e.send("setboard " + game.fen);
        } else if (kind == 10) {
            e.send("force");
            e.send("analyze");
            const std::vector<std::string> legal = legal_moves();
            usleep(1000 * pick(200));
            if (!legal.empty() && pick(2)) {
                const std::string m = legal[std::size_t(pick(int(legal.size())))];
                e.send(m);
                game.moves.push_back(m);
                usleep(1000 * pick(100));
            }
            // "." asks for a status and leaves the analysis running.
            e.send(pick(3) ? "exit" : ".");
        } else {
            return new_game();
        }
        check_board(what);
    }

    void new_game() {
        e.send("new");
        e.send("force");
        game = Game{};
        check_board("new");
    }
};

TEST_F(ProtocolTorture, Xboard) {
    const unsigned seed = run_seed();
    SCOPED_TRACE("IXO_TORTURE_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    Engine e;
    e.start();
    e.send("protover 2");
    e.send("nobook");
    e.send("sd 4");
    XboardRun run{e, rng, Game{}, Game{}};
    run.new_game();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(run_seconds());
    while (std::chrono::steady_clock::now() < end && !testing::Test::HasFailure()) run.step();
    EXPECT_TRUE(e.alive());
    std::printf("xboard torture: %d steps' pings, %d engine moves, seed %u\n", run.pings, run.moves, seed);
}

}  // namespace
