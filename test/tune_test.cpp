// The tuner and its data: the labelled-line format, the loader's sorting
// of what it cannot use, a fit that lowers the error on a small fixture
// and writes weights the build can read back, and the generator's output
// read as the tuner reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "eval/modern.h"
#include "eval/personality.h"
#include "movegen/movegen.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/tt.h"
#include "tools/labelled.h"
#include "tools/tune.h"
#include "search/threads.h"

namespace fs = std::filesystem;

namespace {

class TuneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }
    void SetUp() override {
        savedMask = transTable.mask;
        tt_resize(1023);
        char pattern[] = "/tmp/ixo_tune_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        tt_resize(savedMask);
        fs::remove_all(dir);
    }
    uint32_t savedMask = 0;
    fs::path dir;
};

TEST(LabelledLineTest, ResultsInEveryFormAndLinesWithout) {
    struct Case {
        const char* line;
        bool ok;
        const char* fen;
        double result;
    };
    const Case cases[] = {
        {"8/8/8/4k3/8/8/4P3/4K3 w - - [1.0]", true, "8/8/8/4k3/8/8/4P3/4K3 w - -", 1.0},
        {"8/8/8/4k3/8/8/4P3/4K3 b - - 0 1 [0.5]\r", true, "8/8/8/4k3/8/8/4P3/4K3 b - - 0 1", 0.5},
        {"8/8/8/4k3/8/8/4P3/4K3 w - -  0-1", true, "8/8/8/4k3/8/8/4P3/4K3 w - -", 0.0},
        {"8/8/8/4k3/8/8/4P3/4K3 w - - 1/2-1/2", true, "8/8/8/4k3/8/8/4P3/4K3 w - -", 0.5},
        {"8/8/8/4k3/8/8/4P3/4K3 w - - 1-0", true, "8/8/8/4k3/8/8/4P3/4K3 w - -", 1.0},
        {"8/8/8/4k3/8/8/4P3/4K3 w - - [2.0]", false, "", 0},
        {"8/8/8/4k3/8/8/4P3/4K3 w - -", false, "", 0},
        {"8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", false, "", 0},
        {"[1.0]", false, "", 0},
        {"# 8/8/8/4k3/8/8/4P3/4K3 w - - [1.0]", false, "", 0},
        {"   ", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string fen;
        double result = -1;
        EXPECT_EQ(parse_labelled_line(c.line, fen, result), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(fen, c.fen) << c.line;
        EXPECT_EQ(result, c.result) << c.line;
    }
}

TEST_F(TuneTest, LoaderSortsOutWhatItCannotFit) {
    const fs::path file = dir / "data.txt";
    std::ofstream(file) << "# a comment, then a blank line\n\n"
                           // fitted
                           "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - [0.5]\n"
                           "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - draw\n"  // no result
                           "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - [0.5]\n"  // no king
                           << std::string(5000, 'x') << " [1.0]\n"                         // too long
                           "4k3/8/8/8/8/8/3PPPPP/r3K3 w - - [0.0]\n"                      // in check
                           "4k3/8/8/3n4/4P3/8/8/4K3 w - - [0.5]\n"                        // a capture
                           "8/8/8/4k3/8/8/4P3/4K3 w - - [1.0]\n";                         // by rule
    TuneSet set;
    std::string error;
    ASSERT_TRUE(load_tune_set(file.c_str(), set, error)) << error;
    EXPECT_EQ(set.lines, 9);
    EXPECT_EQ(set.positions.size(), 1u);
    EXPECT_EQ(set.unreadable, 3);
    EXPECT_EQ(set.notQuiet, 2);
    EXPECT_EQ(set.byRule, 1);
    EXPECT_FALSE(load_tune_set((dir / "missing.txt").c_str(), set, error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos);
}

// A few dozen epochs on the fixture lower the error; the weights then go
// out as source text that reads back to the same numbers.
TEST_F(TuneTest, FitLowersTheErrorAndWritesWeightsThatReadBack) {
    TuneSet set;
    std::string error;
    ASSERT_TRUE(load_tune_set(IXO_SOURCE_DIR "/test/data/tune_fixture.txt", set, error)) << error;
    ASSERT_GT(set.positions.size(), 200u);
    EXPECT_EQ(set.unreadable, 0);
    const double k = fit_scale(set, 2);
    EXPECT_GT(k, 0.0005);
    EXPECT_LT(k, 0.02);
    // The linear model is the evaluation: at the loaded weights it gives
    // every position the score it was loaded with (up to the rounding of
    // the taper).
    std::vector<double> weights = weights_from(modernWeights);
    const double before = tune_error(set, weights, k, 2);
    for (const TunePosition& p : set.positions) {
        double mg = 0, eg = 0;
        for (int i = 0; i < p.features; ++i) {
            const TuneFeature& f = set.features[p.first + i];
            mg += weights[2 * f.param] * f.count;
            eg += weights[2 * f.param + 1] * f.count;
        }
        ASSERT_NEAR(mg * p.mgFactor + eg * p.egFactor, p.score, 2.0);
    }
    FitSettings how;
    how.epochs = 40;
    how.rate = 0.5;
    how.threads = 2;
    const double after = fit_weights(set, weights, k, how);
    EXPECT_LT(after, before * 0.9);

    ModernWeight tuned[MODERN_PARAMS];
    weights_to(weights, tuned);
    const fs::path file = dir / "weights.inc";
    ASSERT_TRUE(write_weights(file.c_str(), tuned, "a test"));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const std::regex pair(R"(\{(-?\d+), (-?\d+)\},)");
    int n = 0;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), pair); it != std::sregex_iterator(); ++it, ++n) {
        ASSERT_LT(n, MODERN_PARAMS);
        EXPECT_EQ(std::stoi((*it)[1]), tuned[n].mg) << n;
        EXPECT_EQ(std::stoi((*it)[2]), tuned[n].eg) << n;
    }
    EXPECT_EQ(n, MODERN_PARAMS);
}

// The binary's generator: a few short games, every line a quiet, legal
// position with a result, which the binary's tuner then fits; arguments
// out of range are refused by both.
TEST_F(TuneTest, GeneratorAndTunerRunAsCommands) {
    const std::string run = "cd '" + dir.string() + "' && '" IXO_BINARY "' --style modern gendata ";
    ASSERT_EQ(std::system((run + "data.txt 3 300 11 2 2>/dev/null").c_str()), 0);
    std::ifstream in(dir / "data.txt");
    std::string line, fen;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        double result;
        ASSERT_TRUE(parse_labelled_line(line, fen, result)) << line;
        ASSERT_TRUE(set_up(main_searcher(), fen.c_str())) << line;
        EXPECT_FALSE(in_check(main_searcher())) << line;
    }
    EXPECT_GT(lines, 20);
    EXPECT_FALSE(fs::exists(dir / "data.txt.part0"));
    for (const char* bad : {"data.txt", "data.txt 0", "data.txt 2 0", "data.txt 2 300 1 65", "data.txt x"})
        EXPECT_NE(std::system((run + bad + " 2>/dev/null").c_str()), 0) << bad;
    EXPECT_NE(std::system((run + "/no/such/folder/data.txt 1 2>/dev/null").c_str()), 0);

    const std::string tune = "cd '" + dir.string() + "' && '" IXO_BINARY "' tune ";
    ASSERT_EQ(std::system((tune + "data.txt w.inc --epochs 5 --threads 1 >/dev/null").c_str()), 0);
    std::ifstream weights(dir / "w.inc");
    std::stringstream text;
    text << weights.rdbuf();
    EXPECT_NE(text.str().find("// tempo\n{"), std::string::npos);
    for (const char* bad : {"", "missing.txt", "data.txt w.inc --epochs", "data.txt w.inc --threads 0",
                            "data.txt w.inc --rate x", "data.txt w.inc --ridge -1", "data.txt a b", "data.txt --fast",
                            "data.txt /no/such/folder/w.inc"})
        EXPECT_NE(std::system((tune + bad + " >/dev/null 2>&1").c_str()), 0) << bad;
}

}  // namespace
