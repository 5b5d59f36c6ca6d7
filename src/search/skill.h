// Playing below full strength, for people: a level from 0 to 20 (20 is the
// engine as it is) limits the search's depth and nodes and chooses among
// the best few root moves with a random edge that shrinks as the level
// rises. A won position is never thrown away by the choice, and a mate
// found is always played. UCI_LimitStrength with UCI_Elo picks the level
// from the calibration of the levels of the style in force against other
// engines.
#pragma once

#include "search/search.h"

constexpr int FULL_SKILL = 20;
// Root moves the choice looks at.
constexpr int LEVEL_CANDIDATES = 4;
// The range of UCI_Elo: the lowest and highest level measured in either
// style. Beyond its own style's range a setting plays that style's lowest
// level, or at full strength.
constexpr int MIN_LEVEL_ELO = 530;
constexpr int MAX_LEVEL_ELO = 2914;

extern int skillLevel;       // 0..20
extern bool limitStrength;   // UCI_LimitStrength: the level comes from targetElo
extern int targetElo;        // UCI_Elo

// The level think plays at: from the Elo when the strength is limited.
int playing_level();
// The level of the style in force that plays at about that Elo.
int level_for_elo(int elo);
// The last iteration index a level may start, and the nodes it may spend
// once its first iteration is complete.
int level_depth_limit(int level);
long level_node_budget(int level);
// Index of the line to play among count lines sorted best first; the
// position's key stirs the chance.
int choose_at_level(const AnalysisLine* lines, int count, int level, HashKey key);
