// The benchmark: its positions and the stability of its node total.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "eval/personality.h"
#include "position/position.h"
#include "position/tables.h"
#include "search/style.h"
#include "search/tt.h"
#include "tools/bench.h"
#include "search/threads.h"

namespace {

class SearchBenchTest : public testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }

    static long bench_total(int depth) {
        testing::internal::CaptureStdout();
        run_bench(depth);
        const std::string out = testing::internal::GetCapturedStdout();
        std::smatch m;
        const std::regex total(R"(Total nodes: (\d+)\nElapsed ms: \d+\nNodes/second: \d+\n$)");
        EXPECT_TRUE(std::regex_search(out, m, total)) << out.substr(out.size() > 300 ? out.size() - 300 : 0);
        return m.empty() ? -1 : std::stol(m[1]);
    }
};

// The compiled list is the one kept in bench/bench.epd.
TEST_F(SearchBenchTest, PositionsAreThoseOfTheFile) {
    std::ifstream in(IXO_SOURCE_DIR "/bench/bench.epd");
    ASSERT_TRUE(in) << "bench/bench.epd";
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        const std::string fen = line.substr(0, line.find(" ;"));
        ASSERT_NE(bench_position(n), nullptr) << fen;
        EXPECT_EQ(fen, bench_position(n)) << "line " << n + 1;
        EXPECT_TRUE(set_up(main_searcher(), bench_position(n))) << fen;
        ++n;
    }
    EXPECT_EQ(n, bench_position_count());
    EXPECT_GE(n, 30);
    EXPECT_LE(n, 50);
}

// The total depends neither on the run nor on the game's table size, and
// the game comes back as it was.
TEST_F(SearchBenchTest, SameTotalEveryRunAndTheGameIsKept) {
    const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -";
    const uint32_t mask = transTable.mask;
    ASSERT_TRUE(set_up(main_searcher(), fen));
    tt_resize(65535);
    const long first = bench_total(1);
    EXPECT_GT(first, 0);

    char after[FEN_BUFFER_SIZE];
    write_fen(main_searcher().pos, after);
    EXPECT_STREQ(after, fen);
    EXPECT_TRUE(position_is_ok(main_searcher().pos));
    EXPECT_EQ(transTable.mask, 65535u);

    tt_resize(mask);
    EXPECT_EQ(bench_total(1), first);
}

// Each technique's switch reaches the search: turned the other way from
// the modern preset, it changes the tree, and the preset's tree is the
// same again afterwards. (The time rule acts only on the clock, so it is
// not here.)
TEST_F(SearchBenchTest, EveryModernSwitchShapesTheTree) {
    const StyleValues saved = style;
    const EvalStyle savedEval = evalStyle;
    select_style("modern");
    const long modern = bench_total(5);
    // Where a switch leaves the shallow tree alone, a ply deeper shows it.
    const long modernDeeper = bench_total(6);
    const struct {
        int32_t StyleValues::*field;
        int32_t value;
        int depth = 5;
    } switches[] = {
        {&StyleValues::lmrMoves, 0},        {&StyleValues::seeQuiescence, 0},   {&StyleValues::rfpDepth, 0},
        {&StyleValues::razorDepth, 2},      {&StyleValues::nullAdaptive, 0},    {&StyleValues::futilityDepth, 0},
        {&StyleValues::lmpDepth, 0},        {&StyleValues::historyPenalty, 0},  {&StyleValues::counterMoves, 0},
        {&StyleValues::aspirationStep, 0},  {&StyleValues::seeOrdering, 0},     {&StyleValues::seePruneDepth, 0},
        {&StyleValues::ttBuckets, 0},       {&StyleValues::lmrHistory, 1},
        {&StyleValues::iidOrdering, 1, 6},  {&StyleValues::zeroWindow, 0},      {&StyleValues::historyPruneDepth, 2},
        {&StyleValues::lmrImproving, 1},    {&StyleValues::safeCheckExtension, 0}, {&StyleValues::iirDepth, 0},
        {&StyleValues::recaptureExtension, 0}, {&StyleValues::checkExtension, 0},
        {&StyleValues::seventhRankExtension, 0}, {&StyleValues::extensionPlyFactor, 1},
        {&StyleValues::followHistory, 0},   {&StyleValues::singularDepth, 4},
        {&StyleValues::tableEval, 1},       {&StyleValues::lmrPrincipal, 1},
    };
    for (const auto& s : switches) {
        select_style("modern");
        style.*s.field = s.value;
        const char* label = "?";
        for (const StyleRow<StyleValues>& l : SEARCH_STYLE_ROWS)
            if (l.field == s.field) label = l.label;
        EXPECT_NE(bench_total(s.depth), s.depth == 5 ? modern : modernDeeper) << label << " " << s.value;
    }
    select_style("modern");
    evalStyle.networkEval = 0;
    EXPECT_NE(bench_total(5), modern) << "evaluationNetwork 0";
    // None of those runs leaves anything behind for the next one.
    select_style("modern");
    EXPECT_EQ(bench_total(5), modern);
    style = saved;
    evalStyle = savedEval;
}

}  // namespace
