// The EPD test-suite runner: the solved and failed files, the running log
// and the summaries, directly and through the engine's command line and its
// "runsuite" command. Each test runs in a scratch folder of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/loop.h"
#include "engine_process.h"
#include "eval/personality.h"
#include "platform/output.h"
#include "position/movetext.h"
#include "position/tables.h"
#include "scratch_folder.h"
#include "tools/testsuite.h"

namespace {

namespace fs = std::filesystem;

// Back-rank mate: Rd8 is mate, and the only mate.
const std::string BACK_RANK = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -";
// b7 mates; Nb7 is a legal move whose text holds "b7".
const std::string PAWN_MATE = "k7/p1K5/1P1N4/8/8/8/8/8 w - -";
// Mate in two: Kb6 or Kc7 first.
const std::string MATE_IN_TWO = "k7/8/2K5/8/8/8/8/6R1 w - -";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The summary on standard output and the one closing the failed file.
const std::regex SUMMARY(R"(([\d.]+) (\d+K \[\d+K \d+K \(\d+%\)\] \d+)%)");
const std::regex FILE_SUMMARY(R"(#([\d.]+) \d+ (\d+K \[\d+K \d+K \(\d+%\)\] \d+)%  -?[\d.]+)");

class TestSuiteTest : public ScratchFolderTest {
protected:
    // Runs the suite and returns what it printed.
    static std::string run(const char* path, bool expectOpened = true) {
        testing::internal::CaptureStdout();
        const bool opened = run_test_suite(path, 2000, 6);
        std::fflush(stdout);
        EXPECT_EQ(opened, expectOpened);
        return testing::internal::GetCapturedStdout();
    }

};

TEST_F(TestSuiteTest, SortsPositionsIntoSolvedAndFailed) {
    fs::create_directory("tests");
    write_file("tests/right.epd", "left over from an earlier run\n");
    // 384 characters are one too many; 383 still make a line.
    const auto padded = [](const std::string& head, std::size_t size) {
        return head + std::string(size - head.size() - 2, 'x') + "\";";
    };
    const std::string overlong = padded(BACK_RANK + " bm Rd8; id \"overlong\"; c0 \"", 384);
    const std::string longest = padded(BACK_RANK + " bm Rd8; id \"longest\"; c0 \"", 383);
    ASSERT_EQ(overlong.size(), 384u);
    ASSERT_EQ(longest.size(), 383u);
    write_file("tests/mini.epd",
               "# hand-made positions\n" +
               BACK_RANK + " bm Rd8#; id \"mate in one\";\n" +
               MATE_IN_TWO + " bm Kb6 Kc7; id \"mate in two\";\n" +
               BACK_RANK + " id \"id first\"; bm Rd8+;\n" +
               PAWN_MATE + " bm Nb7; id \"text inside\";\n" +
               BACK_RANK + " c0 \"nothing to find\";\n" +
               BACK_RANK + " am Rd8#; id \"avoided mate\";\n" +
               BACK_RANK + " am Kf1;\n" +
               "8/8/8/8/8/8/8/8 w - - bm e4; id \"no kings\";\n" +
               overlong + "\n" + longest + "\n" +
               BACK_RANK + " bm Rd8; id \"no line end\";");

    const std::string out = run("tests/mini.epd");

    EXPECT_EQ(read_file("tests/right.epd"),
              BACK_RANK + " bm Rd8#; id \"mate in one\";\n" +
              MATE_IN_TWO + " bm Kb6 Kc7; id \"mate in two\";\n" +
              BACK_RANK + " bm Rd8+; id \"id first\";\n" +
              BACK_RANK + " am Kf1; i dunno;\n" +
              BACK_RANK + " bm Rd8; id \"longest\";\n" +
              BACK_RANK + " bm Rd8; id \"no line end\";\n");
    const std::vector<std::string> wrong = lines_of(read_file("tests/wrong.epd"));
    ASSERT_EQ(wrong.size(), 3u);
    EXPECT_EQ(wrong[0], PAWN_MATE + " bm Nb7; id \"text inside\";");
    EXPECT_EQ(wrong[1], BACK_RANK + " am Rd8#; id \"avoided mate\";");

    // The running log: each position with its moves and name, think's
    // lines, the move played, and a bell for each failure.
    const std::vector<std::string> expected = {
        "1 " + BACK_RANK + "  Rd8# id \"mate in one\"", "Rd8",
        "2 " + MATE_IN_TWO + "  Kb6 Kc7 id \"mate in two\"", "",  // Kb6 or Kc7
        "3 " + BACK_RANK + "  Rd8+ id \"id first\"", "Rd8",
        "4 " + PAWN_MATE + "  Nb7 id \"text inside\"", "b7",
        "\a5 " + BACK_RANK + "  am Rd8# id \"avoided mate\"", "Rd8",
        "\a6 " + BACK_RANK + "  am Kf1 i dunno", "Rd8",
        "7 " + BACK_RANK + "  Rd8 id \"longest\"", "Rd8",
        "8 " + BACK_RANK + "  Rd8 id \"no line end\"", "Rd8",
    };
    std::vector<std::string> lines = lines_of(out);
    std::vector<std::string> own;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (!l.empty() && (std::isdigit(static_cast<unsigned char>(l[0])) || l[0] == '\a') &&
            l.find(" w - - ") != std::string::npos) {
            own.push_back(l);
            // think's lines start with a blank; the move follows them.
            std::size_t j = i + 1;
            while (j < lines.size() && !lines[j].empty() && lines[j][0] == ' ') ++j;
            own.push_back(j < lines.size() ? lines[j] : "");
        }
    }
    ASSERT_EQ(own.size(), expected.size()) << out;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].empty())
            EXPECT_TRUE(own[i] == "Kb6" || own[i] == "Kc7") << own[i];
        else
            EXPECT_EQ(own[i], expected[i]);
    }
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 2);
    EXPECT_NE(out.find("tellusererror Illegal position\n"), std::string::npos);
    EXPECT_EQ(out.find("overlong"), std::string::npos);

    // Both summaries agree; the failed file's line has no line end.
    std::smatch screen, file;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "solved 6 of 8");
    ASSERT_TRUE(std::regex_match(lines[lines.size() - 2], screen, SUMMARY)) << lines[lines.size() - 2];
    ASSERT_TRUE(std::regex_match(wrong[2], file, FILE_SUMMARY)) << wrong[2];
    EXPECT_EQ(screen[1], file[1]);
    EXPECT_EQ(screen[2], file[2]);
    EXPECT_GT(std::stod(screen[1]), 0.0);
    EXPECT_NE(read_file("tests/wrong.epd").back(), '\n');
}

TEST(BestMoveListTest, MatchesWholeMovesWithoutTheirMarks) {
    struct Case {
        const char* list;
        const char* san;
        bool listed;
    } const cases[] = {
        {"Qe5+ Qf4", "f4", false},  {"Qe5+ Qf4", "Qf4", true}, {"Qe5+ Qf4", "Qe5", true},
        {"Nf3+", "Nf3", true},      {"Nf3", "Nf3+", true},     {"Rfd1", "Rd1", false},
        {"Rd1", "Rfd1", false},     {"e8=Q#!", "e8=Q", true},  {"\tNb7\t b7?? ", "b7", true},
        {"", "e4", false},          {"e4", "", false},         {"+", "+", false},
    };
    for (const Case& c : cases) EXPECT_EQ(san_listed(c.list, c.san), c.listed) << c.list << " / " << c.san;
}

// think stops early once the best moves come up three passes running; a
// move whose text only lies inside a listed one must not count.
TEST_F(TestSuiteTest, SearchStopsEarlyOnlyOnAListedMove) {
    const std::string pawnRuns = "8/8/4P3/8/8/8/8/K6k w - -";  // e7 throughout
    const struct {
        const char* best;
        const char* depth;
    } cases[] = {{"Qe7", "7"}, {"e7", "3"}, {"Re1 e7+", "3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.best);
        write_file("one.epd", pawnRuns + " bm " + c.best + ";\n");
        const std::vector<std::string> lines = lines_of(run("one.epd"));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], "e7");
        EXPECT_EQ(lines.back().rfind("solved ", 0), 0u) << lines.back();
        // A failed position rings just before the summary.
        const std::string& last = lines[lines.size() - 2];
        const std::string summary = last.substr(last[0] == '\a' ? 1 : 0);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(summary, m, SUMMARY)) << summary;
        EXPECT_EQ(m[1].str(), c.depth);
    }
}

TEST_F(TestSuiteTest, NoUsablePositionPrintsZeroAveragesAndCreatesTheFolder) {
    write_file("empty.epd", "# nothing but a comment\n\n" + BACK_RANK + " id \"no moves\";\n");
    const std::string out = run("empty.epd");
    EXPECT_EQ(out, "0 2K [1K 1K (50%)] 100%\nsolved 0 of 0\n");
    EXPECT_EQ(read_file("tests/right.epd"), "");
    EXPECT_TRUE(std::regex_match(read_file("tests/wrong.epd"),
                                 std::regex(R"(#0 \d+ 2K \[1K 1K \(50%\)\] 100%  0)")))
        << read_file("tests/wrong.epd");
}

TEST_F(TestSuiteTest, MissingSuiteTouchesNothing) {
    EXPECT_EQ(run("tests/absent.epd", false), "couldnt open file!\n");
    EXPECT_FALSE(fs::exists("tests"));
}

TEST_F(TestSuiteTest, UncreatableResultFilesAreReportedAndTheRunGoesOn) {
    write_file("tests", "a file where the folder should be");
    write_file("mini.epd", BACK_RANK + " bm Rd8;\n");
    const std::string out = run("mini.epd");
    EXPECT_EQ(out.rfind("/a/a/a1 " + BACK_RANK + "  Rd8 i dunno\n", 0), 0u) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\nRd8\n[\d.]+ \d+K \[)"))) << out;
}

// ---- Through the engine's own command line and console ----------------------

struct EngineRun {
    std::string out;
    int status;
    std::string right, wrong;
};

EngineRun run_engine(const std::string& suite, const std::string& input, const std::string& args) {
    static int counter = 0;
    const fs::path dir = fs::path(testing::TempDir()) /
                         ("ixo_suite_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir / "tests");
    fs::copy_file(fs::path(IXO_SOURCE_DIR) / "default.ini", dir / "default.ini");
    write_file(dir / "tests" / "mini.epd", suite);
    write_file(dir / "in.txt", input);
    const std::string cmd = "cd '" + dir.string() + "' && '" IXO_BINARY "' " + args + " < in.txt > out.txt 2>&1";
    const int status = std::system(cmd.c_str());
    EngineRun r{read_file(dir / "out.txt"), status, read_file(dir / "tests" / "right.epd"),
                read_file(dir / "tests" / "wrong.epd")};
    fs::remove_all(dir);
    return r;
}

const std::string ENGINE_SUITE = BACK_RANK + " bm Rd8#; id \"solved\";\n" + PAWN_MATE + " bm Nb7; id \"failed\";\n";

TEST(TestSuiteEngineTest, CommandLineRunsTheSuiteAndExits) {
    // The console must not start: the help text would show.
    const EngineRun r = run_engine(ENGINE_SUITE, "help\nquit\n", "mini 1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("take back"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 " + BACK_RANK + "  Rd8# id \"solved\"\n"), std::string::npos) << r.out;
    // The failed last position rings before the summary.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nb7\n\a" R"([\d.]+ \d+K \[\d+K \d+K \(\d+%\)\] \d+%\nsolved 1 of 2\n$)"))) << r.out;
    EXPECT_EQ(r.right, BACK_RANK + " bm Rd8#; id \"solved\";\n");
    EXPECT_EQ(r.wrong.rfind(PAWN_MATE + " bm Nb7; id \"failed\";\n#", 0), 0u) << r.wrong;
}

TEST(TestSuiteEngineTest, RunsuiteUsesTheConsoleDepthAndGoesOn) {
    // sd 1 allows a single iteration, so the average depth is exactly 1.
    const EngineRun r = run_engine(ENGINE_SUITE, "sd 1\nrunsuite mini\nfen\nquit\n", "xboard");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("2 " + PAWN_MATE + "  Nb7 id \"failed\"\n"), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nb7\n\a" R"(1 \d+K \[\d+K \d+K \(\d+%\)\] \d+%\nsolved 1 of 2\n)"))) << r.out;
    // The console carries on with the last suite position.
    EXPECT_NE(r.out.find("solved 1 of 2\n" + PAWN_MATE + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.right, BACK_RANK + " bm Rd8#; id \"solved\";\n");
    EXPECT_EQ(r.wrong.rfind(PAWN_MATE + " bm Nb7; id \"failed\";\n#1 ", 0), 0u) << r.wrong;
}

// The message is a line of its own: the next protocol line must not be
// glued to it.
TEST(TestSuiteEngineTest, MissingSuitesAreLinesOfTheirOwn) {
    Engine e;
    e.send("runsuite absent");
    e.send("evalsuite absent");
    e.send("ping 7");
    EXPECT_EQ(e.line(), "couldnt open file!");
    EXPECT_EQ(e.line(), "couldnt open file!");
    EXPECT_EQ(e.line(), "pong 7");
}

}  // namespace
