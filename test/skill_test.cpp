// The choice below full strength, over made-up candidate lines: it stays
// within the level's reach of the best score, never gives up a win or walks
// into a mate, always plays a mate it has, varies at the lowest level and
// is the best line at full strength. The Elo setting maps onto the levels
// in order.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "search/style.h"
#include "search/threads.h"
#include "search/skill.h"

namespace {

std::vector<AnalysisLine> lines_of(const std::vector<int>& scores) {
    std::vector<AnalysisLine> lines(scores.size());
    for (std::size_t i = 0; i < scores.size(); ++i) {
        lines[i].score = scores[i];
        lines[i].length = 0;
    }
    return lines;
}

TEST(SkillLevel, ChoicesStayWithinWhatTheLevelAllows) {
    struct Case {
        int level;
        std::vector<int> scores;  // best first
        std::set<int> allowed;
    };
    const Case cases[] = {
        {0, {20, 10, 0, -30}, {0, 1, 2, 3}},
        {0, {20, 10, 0, -400}, {0, 1, 2}},         // far below the reach
        {0, {500, 450, 290, 100}, {0, 1}},         // a win is not given away
        {0, {9990, 300, 200, 100}, {0}},           // a mate found is played
        {0, {-50, -60, -9990, -9995}, {0, 1}},     // nor a mate walked into
        {18, {40, 35, 0, -10}, {0, 1}},            // a high level keeps close to the best
        {FULL_SKILL, {40, 39, 38, 37}, {0}},
    };
    for (const Case& c : cases) {
        const std::vector<AnalysisLine> lines = lines_of(c.scores);
        std::set<int> picked;
        for (int i = 0; i < 300; ++i) picked.insert(choose_at_level(lines.data(), int(lines.size()), c.level, main_searcher().pos.key));
        for (int p : picked) EXPECT_TRUE(c.allowed.count(p)) << "level " << c.level << " picked line " << p;
        if (c.level == 0 && c.allowed.size() > 1) {
            EXPECT_GT(picked.size(), 1u) << "level 0 never varied";
        }
    }
}

// Each style's Elo setting walks up its own levels over the whole range of
// the option; the modern style, stronger level for level, needs a lower
// level for the same rating.
TEST(SkillLevel, EloMapsOntoEachStylesLevelsInOrder) {
    std::vector<int> classic;
    for (const char* name : {"classic", "modern"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(select_style(name));
        EXPECT_EQ(level_for_elo(MIN_LEVEL_ELO), 0);
        EXPECT_EQ(level_for_elo(MAX_LEVEL_ELO), FULL_SKILL);
        int last = 0;
        for (int elo = MIN_LEVEL_ELO, i = 0; elo <= MAX_LEVEL_ELO; elo += 50, ++i) {
            const int level = level_for_elo(elo);
            EXPECT_GE(level, last) << elo;
            EXPECT_LE(level, FULL_SKILL) << elo;
            last = level;
            if (std::string(name) == "classic")
                classic.push_back(level);
            else
                EXPECT_LE(level, classic[std::size_t(i)]) << elo;
        }
    }
    select_style("classic");
}

}  // namespace
