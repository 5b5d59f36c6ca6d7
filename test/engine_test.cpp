// The whole engine through its own commands: the binary is started in a
// scratch folder, fed a script on standard input, and its replies read back.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "driver/loop.h"

namespace fs = std::filesystem;

namespace {

struct EngineRun {
    std::string out;
    int status;
};

// Each run gets a folder of its own, with the repository's default.ini
// unless the test asks for none.
EngineRun run_engine(const std::string& input, const std::string& args = "", bool withIni = true) {
    static int counter = 0;
    const fs::path dir = fs::path(testing::TempDir()) /
                         ("ixo_run_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (withIni) fs::copy_file(fs::path(IXO_SOURCE_DIR) / "default.ini", dir / "default.ini");
    {
        std::ofstream in(dir / "in.txt", std::ios::binary);
        in << input;
    }
    const std::string cmd = "cd '" + dir.string() + "' && '" IXO_BINARY "' " + args +
                            " < in.txt > out.txt 2>&1";
    const int status = std::system(cmd.c_str());
    std::ifstream out(dir / "out.txt", std::ios::binary);
    std::stringstream text;
    text << out.rdbuf();
    return {text.str(), status};
}

// A command line's run with its two streams apart and its exit status.
struct CommandLineRun {
    std::string out, err;
    int status;
};

CommandLineRun run_command_line(const std::string& args) {
    static int counter = 0;
    const fs::path dir = fs::path(testing::TempDir()) /
                         ("ixo_cmd_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fs::path(IXO_SOURCE_DIR) / "default.ini", dir / "default.ini");
    const std::string cmd = "cd '" + dir.string() + "' && '" IXO_BINARY "' " + args +
                            " < /dev/null > out.txt 2> err.txt";
    const int status = std::system(cmd.c_str());
    auto read = [&](const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    return {read("out.txt"), read("err.txt"), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(EngineTest, BannerOnlyAtTheConsole) {
    EXPECT_TRUE(contains(run_engine("quit\n").out, "IXO"));
    EXPECT_EQ(run_engine("quit\n", "xboard").out, "");
}

TEST(EngineTest, FenSetboardFlipAndMoves) {
    const EngineRun r = run_engine(
        "fen\n"
        "e2e4\n"
        "fen\n"
        "e7e5\n"
        "undo\n"
        "fen\n"
        "setboard r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\n"
        "fen\n"
        "flip\n"
        "fen\n"
        "new\n"
        "e2e5\n"
        "fen\n"
        "quit\n",
        "xboard");
    EXPECT_EQ(r.out,
              "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n"
              "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -\n"
              "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -\n"
              "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -\n"
              "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -\n"
              "Illegal move: e2e5\n"
              "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n");
    EXPECT_EQ(r.status, 0);
}

TEST(EngineTest, IllegalFenKeepsTheGame) {
    const EngineRun r = run_engine("e2e4\nsetboard 8/8/8/8/8/8/8/8 w - -\nfen\nundo\nfen\nquit\n", "xboard");
    EXPECT_EQ(r.out,
              "tellusererror Illegal position\n"
              "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -\n"
              "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n");
}

TEST(EngineTest, PerftListAndHashReplies) {
    const EngineRun r = run_engine("perft 3\nlist\nhash 15\nhash 262145\nhash 16\nphash 100\nbye\n", "xboard");
    std::istringstream lines(r.out);
    std::string perftLine, listLine, rest;
    std::getline(lines, perftLine);
    EXPECT_EQ(perftLine.rfind("8902 ", 0), 0u) << perftLine;
    std::getline(lines, listLine);
    EXPECT_EQ(listLine.rfind(" d4 36\t e4 36\t d3 22\t", 0), 0u) << listLine;
    std::getline(lines, rest, '\0');
    EXPECT_EQ(rest,
              "enter size in Kbytes from 16 to 262144\n"
              "enter size in Kbytes from 16 to 262144\n"
              "main hash set to 1023 entries\n"
              "pawn hash set to 4095 entries\n");
    EXPECT_EQ(r.status, 0);
}

TEST(EngineTest, SideCommandsUndoRemoveAndHistory) {
    const EngineRun r = run_engine(
        "undo\nremove\nphist\n"
        "e2e4\ne7e5\nremove\nfen\n"
        "zobrist\nblack\nwhite\nzobrist\nforce\nwhite\nfen\n"
        "quit\n",
        "xboard");
    std::istringstream lines(r.out);
    std::string fen, key1, key2, fen2;
    std::getline(lines, fen);
    EXPECT_EQ(fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    std::getline(lines, key1);
    std::getline(lines, key2);
    EXPECT_EQ(key1, key2);  // black and back: the key returns
    std::getline(lines, fen2);
    EXPECT_EQ(fen2, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
}

// White to move and in check from the knight on f4: handing the move to
// Black would let it take the king, so the side change is refused.
TEST(EngineTest, SideChangeThatLeavesAKingInCheckIsRefused) {
    const EngineRun r = run_engine(
        "setboard 4r1k1/p1qr1p2/2pb1Bp1/1p5p/3P1n1R/1B3P2/PP3PK1/2Q4R w - -\n"
        "force\nblack\nfen\nperft 2\nsd 1\ngo\nquit\n",
        "xboard");
    std::istringstream lines(r.out);
    std::string refusal, fen, perft;
    std::getline(lines, refusal);
    EXPECT_EQ(refusal, "tellusererror Illegal position");
    std::getline(lines, fen);
    EXPECT_EQ(fen, "4r1k1/p1qr1p2/2pb1Bp1/1p5p/3P1n1R/1B3P2/PP3PK1/2Q4R w - -");
    std::getline(lines, perft);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(perft[0]))) << perft;
    // Still White's move, and the engine plays it.
    EXPECT_TRUE(contains(r.out, "\nmove ")) << r.out;
    EXPECT_EQ(r.status, 0);
}

// Clocks at the ends of their range: a huge own clock against a negative
// one, and a UCI increment near the top of a long. The time shares must not
// overflow (the sanitizer build stops on it) and each side still moves.
TEST(EngineTest, ExtremeClocksStillGiveMoves) {
    const EngineRun xb = run_engine(
        "new\nforce\nnobook\nlevel 0 5 0\ntime 99999999999\notim -99999999999\n"
        "go\n?\nforce\ngo\n?\nforce\ngo\n?\nquit\n",
        "xboard");
    EXPECT_EQ(xb.status, 0) << xb.out;
    std::size_t moves = 0;
    for (std::size_t at = xb.out.find("move "); at != std::string::npos; at = xb.out.find("move ", at + 1)) ++moves;
    EXPECT_EQ(moves, 3u) << xb.out;

    const EngineRun uci = run_engine(
        "uci\nsetoption name OwnBook value false\nposition startpos\n"
        "go wtime 2000 btime 2000 winc 9223372036854775800 binc 9223372036854775800\n");
    EXPECT_EQ(uci.status, 0) << uci.out;
    EXPECT_TRUE(contains(uci.out, "bestmove ")) << uci.out;
}

TEST(EngineTest, PhistListsTheMovesPlayed) {
    const EngineRun r = run_engine("e2e4\ne7e5\nphist\nquit\n", "xboard");
    std::istringstream lines(r.out);
    std::string l1, l2, l3;
    std::getline(lines, l1);
    std::getline(lines, l2);
    EXPECT_FALSE(std::getline(lines, l3));
    EXPECT_EQ(l1.rfind("1\t", 0), 0u);
    EXPECT_TRUE(contains(l1, "\t0\t15\t0")) << l1;
    EXPECT_EQ(l2.rfind("2\t", 0), 0u);
}

TEST(EngineTest, BadInputIsHarmless) {
    std::string longLine(100000, 'x');
    const EngineRun r = run_engine("\n   \n" + longLine + "\nsetboard\nsetboard 4k3/8/8/8/8/8/8/4K3\n"
                             // a rank of seven squares: refused, not read as another board
                             "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPP/RNBQKBNR w KQkq - 0 1\n"
                             "perft -5\nhash abc\nfoo\ne7e8\nfen\n",
                             "xboard");
    EXPECT_EQ(r.out,
              "Error (line too long)\n"
              "tellusererror Illegal position\n"
              "tellusererror Illegal position\n"
              "1 0 0\n"
              "enter size in Kbytes from 16 to 262144\n"
              "Error (unknown command): foo\n"
              "Illegal move: e7e8\n"
              "4k3/8/8/8/8/8/8/4K3 w - -\n");
    EXPECT_EQ(r.status, 0);  // closed input ends the process cleanly
}

TEST(EngineTest, PromotionNeedsItsLetter) {
    const EngineRun r = run_engine("setboard 4k3/1P6/8/8/8/8/8/4K3 w - -\nb7b8\nb7b8n\nfen\nquit\n", "xboard");
    EXPECT_EQ(r.out, "Illegal move: b7b8\n1N2k3/8/8/8/8/8/8/4K3 b - -\n");
}

// A command line that cannot be carried out exits with status 2 and says
// why on standard error, with nothing on standard output.
TEST(EngineTest, CommandLineMistakesExitWithTheirReason) {
    const struct {
        const char* args;
        const char* reason;
    } cases[] = {
        {"30", "a test suite needs its name before the seconds: 30"},
        {"nosuchfile.ini", "no such command or personality file: nosuchfile.ini"},
        {"foo", "no such command or personality file: foo"},
        {"suite 0", "the seconds of a test suite must be a whole number, 1 or more: 0"},
        {"wac 5x", "the seconds of a test suite must be a whole number, 1 or more: 5x"},
        {"nosuite 5", "no test suite nosuite"},
        {"bench 1 2 3", "bench takes at most a depth and a number of threads"},
        {"bench x", "the bench depth must be a whole number from 1 to 60: x"},
        {"bench 4 0", "the bench threads must be a whole number from 1 to"},
        {"--style Modern", "unknown style Modern (classic or modern)"},
        {"--style", "--style needs a name: classic or modern"},
        {"xboard --frob", "unknown option --frob"},
        {"uci", "uci is not an argument"},
        {"xboard bench", "bench must come first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandLineRun r = run_command_line(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(std::string("ixo: ") + c.reason, 0), 0u) << r.err;
        EXPECT_TRUE(contains(r.err, "usage: ixo [winboard/xboard] [person.ini] [testsuite seconds]\n"));
    }
}

TEST(EngineTest, CommandLineForms) {
    EXPECT_EQ(run_engine("quit\n", "xboard default.ini").out, "");
    // The style may stand anywhere before a tool's own arguments.
    EXPECT_EQ(run_engine("quit\n", "xboard --style modern").out, "");
    const CommandLineRun help = run_command_line("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: ixo [winboard/xboard] [person.ini] [testsuite seconds]\n", 0), 0u);
}

// Without default.ini in the working folder the engine says so in the
// form its listener reads: plainly at the console, as a comment under
// xboard, as an info string under UCI (after uciok, not before id name).
TEST(EngineTest, MissingPersonalityIsNoticedInTheProtocolsForm) {
    const std::string notice = "no default.ini in the working folder";
    const std::string xboard = run_engine("quit\n", "xboard", false).out;
    EXPECT_EQ(xboard.rfind("# " + notice, 0), 0u) << xboard;
    const std::string uci = run_engine("uci\nquit\n", "", false).out;
    const std::size_t ok = uci.find("uciok\ninfo string " + notice);
    EXPECT_NE(ok, std::string::npos) << uci;
    const std::string console = run_engine("help\nquit\n", "", false).out;
    EXPECT_NE(console.find("\n" + notice), std::string::npos) << console;
    EXPECT_EQ(console.find("# " + notice), std::string::npos) << console;
    // The reading of default.ini itself is silent.
    EXPECT_FALSE(contains(run_engine("uci\nquit\n").out, notice));
}

// The bench on the command line, as test frameworks run it: it reads no
// input, exits, and ends with the node total and the rate.
TEST(EngineTest, BenchFromTheCommandLine) {
    const EngineRun r = run_engine("", "bench 2");
    EXPECT_EQ(r.status, 0);
    const std::size_t last = r.out.rfind('\n', r.out.size() - 2);
    const std::string line = r.out.substr(last + 1);
    long nodes = 0, nps = 0;
    char a[8] = "", b[8] = "";
    ASSERT_EQ(std::sscanf(line.c_str(), "%ld %7s %ld %7s", &nodes, a, &nps, b), 4) << line;
    EXPECT_STREQ(a, "nodes");
    EXPECT_STREQ(b, "nps");
    EXPECT_TRUE(contains(r.out, "Total nodes: " + std::to_string(nodes) + "\n"));
}

// The bare interior search starts at the root's ply, where the modern
// style's look two plies back finds no node: the sanitizer build stopped
// there. Either style answers with a score and a selective depth.
TEST(EngineTest, BareSearchFromTheRootInEitherStyle) {
    for (const char* style : {"classic", "modern"}) {
        for (const char* depth : {"1", "3"}) {
            const EngineRun r = run_engine(std::string("search ") + depth + "\nquit\n", std::string("--style ") + style);
            EXPECT_EQ(r.status, 0) << style << " " << depth << "\n" << r.out;
            EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\n-?\d+\n\d+\n$)"))) << style << " " << depth << "\n" << r.out;
        }
    }
}

// A new game forgets the ones before: after two games and "new", the
// modern search of a set-up position thinks exactly as a fresh process
// does (depths, scores, node counts and lines; the times may differ). The
// per-ply slots of the earlier games' deep lines once made it differ.
TEST(EngineTest, NewGameSearchesAsAFreshProcess) {
    const auto game = [](const char* fen) { return std::string("new\nforce\nsetboard ") + fen + "\nsd 8\ngo\n"; };
    const std::string second = game("1n6/4bk1r/1p2rp2/pP2pN1p/K1P1N2P/8/P5R1/3R4 w - -") + "quit\n";
    const std::string first = game("1kr5/3n4/q3p2p/p2n2p1/PppB1P2/5BP1/1P2Q2P/3R2K1 w - -") +
                              game("1n5k/3q3p/pp1p2pB/5r2/1PP1Qp2/P6P/6P1/2R3K1 w - -");
    // The thinking lines of the last search, without their time column.
    const auto last_thinking = [](const std::string& out) {
        std::vector<std::string> block;
        std::istringstream in(out);
        bool after = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("move ", 0) == 0) {
                after = true;
                continue;
            }
            int depth, score, time;
            long nodes;
            char rest[256] = "";
            if (std::sscanf(line.c_str(), "%d %d %d %ld %255[^\n]", &depth, &score, &time, &nodes, rest) != 5) continue;
            if (after) block.clear();
            after = false;
            block.push_back(std::to_string(depth) + " " + std::to_string(score) + " " + std::to_string(nodes) + " " + rest);
        }
        return block;
    };
    const std::string start = "xboard\nprotover 2\npost\n";
    const std::vector<std::string> fresh = last_thinking(run_engine(start + second, "--style modern").out);
    const std::vector<std::string> afterGame = last_thinking(run_engine(start + first + second, "--style modern").out);
    ASSERT_GE(fresh.size(), 6u);
    EXPECT_EQ(afterGame, fresh);
}

// The styles from the command line, UCI and xboard: the bench names its
// style, the modern style searches another tree than the classic one, and
// the classic one is the default and keeps its signature whichever way it
// is chosen; a style that does not exist is refused.
TEST(EngineTest, StylesAreChosenEveryWayAndKeepTheirOwnSignature) {
    auto total = [](const std::string& out) {
        const std::size_t at = out.rfind("Total nodes: ");
        return at == std::string::npos ? -1L : std::stol(out.substr(at + 13));
    };
    const EngineRun classic = run_engine("", "bench 4");
    const EngineRun named = run_engine("", "--style classic bench 4");
    const EngineRun modern = run_engine("", "--style modern bench 4");
    EXPECT_TRUE(contains(classic.out, "Style: classic\nTotal nodes: "));
    EXPECT_TRUE(contains(modern.out, "Style: modern\nTotal nodes: "));
    EXPECT_EQ(total(named.out), total(classic.out));
    EXPECT_NE(total(modern.out), total(classic.out));
    EXPECT_GT(total(modern.out), 0);

    const EngineRun uci = run_engine("uci\nsetoption name Style value Modern\nsetoption name Style value fancy\nquit\n", "");
    EXPECT_TRUE(contains(uci.out, "option name Style type combo default classic var classic var modern\n"));
    EXPECT_TRUE(contains(uci.out, "info string Style must be classic or modern\n"));
    const EngineRun xboard = run_engine("protover 2\noption Style=modern\nbench 4\noption Style=fancy\nquit\n", "xboard");
    EXPECT_TRUE(contains(xboard.out, "feature option=\"Style -combo *classic /// modern\"\n"));
    EXPECT_EQ(total(xboard.out), total(modern.out));
    EXPECT_TRUE(contains(xboard.out, "Error (Style is classic or modern): option Style=fancy\n"));
}

// A person at the console is told why a first move gets no reply and why
// undo makes the engine move again; an interface is told neither. Moves
// may be typed in SAN.
TEST(EngineTest, ConsoleHintsAndSanMoves) {
    const std::string script = "e4\nfen\nNf6\nnew\nnobook\nsd 2\nd4\nundo\nquit\n";
    const std::string console = run_engine(script).out;
    const std::string neither = "(the engine plays neither side: type new";
    const std::size_t at = console.find(neither);
    ASSERT_NE(at, std::string::npos) << console;
    EXPECT_EQ(console.find(neither, at + 1), std::string::npos) << console;  // once
    EXPECT_TRUE(contains(console, "\nrnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -\n")) << console;
    EXPECT_TRUE(contains(console, "(undo took back one move, so the engine moves again: remove")) << console;
    const std::string xboard = run_engine(script, "xboard").out;
    EXPECT_FALSE(contains(xboard, neither)) << xboard;
    EXPECT_FALSE(contains(xboard, "(undo took back")) << xboard;
    EXPECT_TRUE(contains(xboard, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -\n")) << xboard;

    // UCI takes SAN in its move list too: the same position, the same move.
    const std::string go = "setoption name OwnBook value false\ngo depth 3\nquit\n";
    const std::string coordinate = run_engine("uci\nposition startpos moves e2e4 e7e5 g1f3 b8c6\n" + go).out;
    const std::string san = run_engine("uci\nposition startpos moves e4 e5 Nf3 Nc6\n" + go).out;
    const std::size_t b1 = coordinate.rfind("bestmove "), b2 = san.rfind("bestmove ");
    ASSERT_NE(b1, std::string::npos);
    ASSERT_NE(b2, std::string::npos);
    EXPECT_EQ(coordinate.substr(b1), san.substr(b2));
    EXPECT_FALSE(contains(san, "illegal move")) << san;
}

// A suite is found in the working folder's tests/, in the checkout's
// test/data/, or by its path.
TEST(EngineTest, SuitesAreFoundWhereTheRepositoryKeepsThem) {
    const fs::path dir = fs::path(testing::TempDir()) / ("ixo_suites_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "test" / "data");
    std::ofstream(dir / "test" / "data" / "mini.epd") << "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; id \"mate\";\n";
    for (const char* args : {"mini 1", "test/data/mini.epd 1"}) {
        SCOPED_TRACE(args);
        const std::string cmd = "cd '" + dir.string() + "' && '" IXO_BINARY "' " + args + " < /dev/null > out.txt 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream out(dir / "out.txt");
        std::stringstream text;
        text << out.rdbuf();
        EXPECT_TRUE(contains(text.str(), "1 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -  Rd8# id \"mate\"\n")) << text.str();
        std::ifstream right(dir / "tests" / "right.epd");
        std::string line;
        EXPECT_TRUE(std::getline(right, line)) << "the solved position is written to tests/right.epd";
    }
    fs::remove_all(dir);
}

// An installed engine finds the default.ini installed beside it, in
// ../share/ixo, from any working folder, and says nothing of it.
TEST(EngineTest, InstalledPersonalityIsFoundBesideTheProgram) {
    const fs::path prefix = fs::path(testing::TempDir()) / ("ixo_prefix_" + std::to_string(::getpid()));
    fs::remove_all(prefix);
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "ixo");
    fs::create_directories(prefix / "elsewhere");
    fs::copy_file(IXO_BINARY, prefix / "bin" / "ixo");
    const std::string cmd = "cd '" + (prefix / "elsewhere").string() + "' && printf 'uci\\nquit\\n' | '" +
                            (prefix / "bin" / "ixo").string() + "' > out.txt 2>&1";
    auto run = [&] {
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(prefix / "elsewhere" / "out.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string missing = run();
    EXPECT_TRUE(contains(missing, "info string no default.ini in the working folder, ")) << missing;
    EXPECT_TRUE(contains(missing, "/share/ixo")) << missing;
    fs::copy_file(fs::path(IXO_SOURCE_DIR) / "default.ini", prefix / "share" / "ixo" / "default.ini");
    const std::string found = run();
    EXPECT_TRUE(contains(found, "uciok\n")) << found;
    EXPECT_FALSE(contains(found, "default.ini")) << found;
    fs::remove_all(prefix);
}

// help names every command word of the loop.
TEST(EngineTest, HelpListsEveryCommand) {
    const EngineRun r = run_engine("help\nquit\n", "xboard");
    std::string words = " ";
    for (char c : r.out) words += std::isspace(static_cast<unsigned char>(c)) || c == ',' ? ' ' : c;
    words += ' ';
    for (const std::string& w : command_words()) EXPECT_TRUE(contains(words, " " + w + " ")) << w;
}

}  // namespace
