// The evaluation suite: tests/NAME.epd in, one score per position from
// White's view in tests/evals.epd, the header line in the log. Each test
// runs in a fresh temporary directory with its own tests/ folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "eval/personality.h"
#include "platform/output.h"
#include "position/tables.h"
#include "scratch_folder.h"
#include "tools/evalsuite.h"
#include "search/threads.h"

namespace {

namespace fs = std::filesystem;

const char* const HEADER = "locate\tshield\tadjust\tprox\tlats\tpawns\ts\ttotal\n";

class EvalSuiteTest : public ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        fs::create_directory("tests");
    }

    // Runs the suite and returns what it printed.
    static std::string run(const char* name) {
        testing::internal::CaptureStdout();
        run_eval_suite(name);
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    static std::string log_text() {
        logFile.flush();
        return read_file("log.txt");
    }

    fs::path home, dir;
};

TEST_F(EvalSuiteTest, WritesOneWhiteViewScorePerPosition) {
    const std::string white = "4k3/8/8/8/8/8/8/R3K3 w - -";  // 462 for White
    const std::string black = "4k3/8/8/8/8/8/8/R3K3 b - -";  // -462 for Black
    const std::string blackPawn = "k7/8/8/4p3/8/6K1/8/8 b - -";  // 132 for Black
    const std::string noWhiteKing = "4k3/8/8/8/8/8/8/R7 w - -";
    // Exactly 125 characters is still a line; 126 is too long.
    const std::string longest = white + " ; " + std::string(125 - white.size() - 3, 'x');
    const std::string tooLong = black + " ; " + std::string(126 - black.size() - 3, 'y');
    ASSERT_EQ(longest.size(), 125u);
    ASSERT_EQ(tooLong.size(), 126u);
    const std::string lastLine = "8/P7/8/8/8/8/8/4K2k w - -";  // 499, no line end
    // Blank lines and comments (of any length) have no score; refused
    // positions hold their place with "?".
    const std::string longComment = "#" + std::string(200, 'z');
    write_file("tests/mini.epd", "# hand-reckoned positions\n" + white + "\n\n" + black + "\n \t\n" + noWhiteKing +
                                     "\n\r\n" + tooLong + "\n" + longComment + "\n" + blackPawn + "\n" + longest +
                                     "\n" + lastLine);
    main_searcher().history[WHITE][8][0] = 7;  // an off-board from square: only the suite clears it

    const std::string out = run("mini");

    EXPECT_EQ(read_file("tests/evals.epd"), "462\n462\n?\n?\n-132\n462\n499\n");
    EXPECT_EQ(log_text(), HEADER);
    // Only the position without a white king is reported.
    std::size_t reports = 0;
    for (std::size_t at = 0; (at = out.find("tellusererror Illegal position\n", at)) != std::string::npos; ++at)
        ++reports;
    EXPECT_EQ(reports, 1u) << out;
    for (const std::string& line : {white, black, blackPawn, longest, lastLine})
        EXPECT_NE(out.find(line + "\n"), std::string::npos) << line;
    EXPECT_EQ(out.find("yyyy"), std::string::npos);
    EXPECT_EQ(out.find("hand-reckoned"), std::string::npos);
    EXPECT_EQ(out.find("zzzz"), std::string::npos);
    EXPECT_EQ(main_searcher().history[WHITE][8][0], 0u);
}

TEST_F(EvalSuiteTest, CommentsOnlyGiveAnEmptyResultFile) {
    write_file("tests/notes.epd", "# one\n# two\n");
    run("notes");
    EXPECT_TRUE(fs::exists("tests/evals.epd"));
    EXPECT_EQ(read_file("tests/evals.epd"), "");
    EXPECT_EQ(log_text(), HEADER);
}

TEST_F(EvalSuiteTest, MissingSuiteWritesNothing) {
    EXPECT_EQ(run("absent"), "couldnt open file!\n");
    EXPECT_FALSE(fs::exists("tests/evals.epd"));
    // A results file that cannot be created is reported the same way.
    write_file("tests/mini.epd", "4k3/8/8/8/8/8/8/R3K3 w - -\n");
    fs::create_directory("tests/evals.epd");
    EXPECT_EQ(run("mini"), "couldnt open file!\n");
    EXPECT_EQ(log_text(), "");
}

}  // namespace
