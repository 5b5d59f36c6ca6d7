#include "search/skill.h"

#include <cstdint>

#include "eval/personality.h"
#include "platform/platform.h"
#include "position/position.h"

int skillLevel = FULL_SKILL;
bool limitStrength = false;
int targetElo = MAX_LEVEL_ELO;

namespace {

// Measured Elo of the levels, for each style (docs/results.md: Fairy-Max
// taken as 2000), lowest first; a level between two entries is
// interpolated. The modern levels come from docs/results/levels-modern.json.
struct Anchor {
    int level, elo;
};
constexpr Anchor ClassicCalibration[] = {
    {0, 530},   {2, 600},   {4, 1040},  {6, 1230},  {8, 1500},
    {10, 1620}, {12, 1790}, {14, 1980}, {16, 2290}, {20, 2460},
};
constexpr Anchor ModernCalibration[] = {
    {0, 922},   {2, 1077},  {4, 1276},  {6, 1467},  {8, 1688},  {10, 1895},
    {12, 2073}, {14, 2260}, {16, 2489}, {18, 2648}, {20, 2914},
};

struct Table {
    const Anchor* anchors;
    int count;
};
// The modern evaluation marks the modern style and the styles made from it.
Table calibration() {
    if (evalStyle.modernEval)
        return {ModernCalibration, int(sizeof ModernCalibration / sizeof ModernCalibration[0])};
    return {ClassicCalibration, int(sizeof ClassicCalibration / sizeof ClassicCalibration[0])};
}

// A winning score that the choice must not give away.
constexpr int WON_SCORE = 300;

uint64_t randomState = 0;

// xorshift, seeded from the clock and the position, so that games differ.
uint64_t next_random() {
    if (randomState == 0) randomState = 0x9E3779B97F4A7C15ull;
    randomState ^= randomState << 13;
    randomState ^= randomState >> 7;
    randomState ^= randomState << 17;
    return randomState;
}

// How far below the best a move may score and still be chosen.
int spread(int level) { return (FULL_SKILL - level) * 12; }

}  // namespace

int level_for_elo(int elo) {
    const Table t = calibration();
    if (elo <= t.anchors[0].elo) return t.anchors[0].level;
    if (elo >= t.anchors[t.count - 1].elo) return FULL_SKILL;
    for (int i = 1; i < t.count; ++i) {
        if (elo > t.anchors[i].elo) continue;
        const Anchor a = t.anchors[i - 1], b = t.anchors[i];
        return a.level + (elo - a.elo) * (b.level - a.level) / (b.elo - a.elo);
    }
    return FULL_SKILL;
}

int playing_level() {
    if (limitStrength) return level_for_elo(targetElo);
    return skillLevel < 0 ? 0 : skillLevel > FULL_SKILL ? FULL_SKILL : skillLevel;
}

int level_depth_limit(int level) { return level / 2; }

long level_node_budget(int level) { return 4000L << (level / 2); }

int choose_at_level(const AnalysisLine* lines, int count, int level, HashKey key) {
    if (count <= 1 || level >= FULL_SKILL) return 0;
    const int best = lines[0].score;
    if (best > MATE_SCORE_BOUND) return 0;
    randomState ^= uint64_t(read_clock()) * 0x2545F4914F6CDD1Dull ^ key_value(key);
    const int reach = spread(level);
    int pick = 0;
    long pickValue = best + long(next_random() % uint64_t(reach + 1));
    for (int i = 1; i < count; ++i) {
        const int s = lines[i].score;
        if (s < best - reach) continue;
        if (best >= WON_SCORE && s < WON_SCORE) continue;
        if (s < -MATE_SCORE_BOUND) continue;
        const long value = s + long(next_random() % uint64_t(reach + 1));
        if (value > pickValue) {
            pickValue = value;
            pick = i;
        }
    }
    return pick;
}
