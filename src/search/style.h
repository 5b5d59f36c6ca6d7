// The playing style's search values: the techniques beyond the classic
// search, each 0 where the classic search has no such thing. They follow
// the 43 values in a personality file as labelled pairs (the label names
// the value, in any order), beside the evaluation's two (eval/personality.h);
// a file without them leaves them as they are, so the classic style needs
// none. "classic" and "modern" are compiled-in presets of both parts.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>

#include "eval/personality.h"

struct StyleValues {
    // Late-move reductions: quiet moves after this many are searched less
    // deep first (0: none), from this depth on, by
    // lmrBase/100 + ln(depth) * ln(move number) * 100 / lmrDivisor plies.
    int32_t lmrMoves;
    int32_t lmrDepth;
    int32_t lmrBase;
    int32_t lmrDivisor;
    // The quiescence search passes over captures that lose material by
    // static exchange (not in check, not promotions): 1 on, 0 off.
    int32_t seeQuiescence;
    // Reverse futility: at this depth and below (0: never), a node off the
    // principal line whose evaluation stands rfpMargin a ply above beta
    // returns the evaluation.
    int32_t rfpDepth;
    int32_t rfpMargin;
    // Razoring: at this depth and below (0: never), a node whose evaluation
    // lies razorMargin a ply below alpha asks the quiescence search first.
    int32_t razorDepth;
    int32_t razorMargin;
    // Null move: 1 tries it only where the evaluation holds beta, reduced
    // by more with depth and with the margin above beta; from this depth on
    // (0: never) a cut is confirmed by a reduced search without it.
    int32_t nullAdaptive;
    int32_t nullVerifyDepth;
    // Futility by evaluation: at this depth and below (0: never), quiet
    // moves that do not check are passed over when the evaluation plus
    // futilityBase plus futilityStep a ply stays below alpha.
    int32_t futilityDepth;
    int32_t futilityBase;
    int32_t futilityStep;
    // Late-move pruning: at this depth and below (0: never), quiet moves
    // after the first lmpBase + depth * depth are not searched.
    int32_t lmpDepth;
    int32_t lmpBase;
    // Quiet moves tried before a quiet move that cut lose history (1 on).
    int32_t historyPenalty;
    // The quiet move that last refuted the opponent's move is tried after
    // the killers (1 on).
    int32_t counterMoves;
    // A root score outside the aspiration window widens it by this many
    // centipawns, doubling each time (0: straight to the whole range).
    int32_t aspirationStep;
    // Captures that lose by static exchange are tried after the quiet moves
    // (1 on); at this depth and below (0: never) they are not searched when
    // they lose more than seePruneMargin a ply.
    int32_t seeOrdering;
    int32_t seePruneDepth;
    int32_t seePruneMargin;
    // The table holds four entries a slot group, each store replacing the
    // shallowest or oldest of them (1 on); otherwise one entry a key.
    int32_t ttBuckets;
    // No new iteration once this percentage of the time allowance is spent
    // (0: whenever time is left).
    int32_t iterationTime;
    // Late-move reductions by history (1 on): a ply more for a quiet move
    // whose history counter is empty, a ply less for one near the top.
    int32_t lmrHistory;
    // The move that internal iterative deepening found is tried first
    // (1 on); otherwise the node walks the list as the reduced pass left it.
    int32_t iidOrdering;
    // Every move after a node's first is searched with a null window first,
    // even before one has raised alpha (1 on); otherwise only after that.
    int32_t zeroWindow;
    // History pruning: at this depth and below (0: never), off the
    // principal line, a quiet move that is neither killer nor counter-move
    // and whose history counter is empty is not searched.
    int32_t historyPruneDepth;
    // Late-move reductions a ply deeper at a node whose evaluation has not
    // risen since the side's last move (1 on).
    int32_t lmrImproving;
    // A check is extended only when the checking man is defended or stands
    // where the checked side cannot take it (1 on); otherwise every check.
    int32_t safeCheckExtension;
    // Internal iterative reduction: from this depth on (0: never), a node
    // off the root window that the table knows nothing of is searched a
    // ply less deep.
    int32_t iirDepth;
    // A capture that takes back on the square of the opponent's last move,
    // restoring the balance, is extended (1 on, as in classic).
    int32_t recaptureExtension;
    // A move that gives check is extended (1 on, as in classic; see also
    // safeCheckExtension).
    int32_t checkExtension;
    // A pawn that reaches its seventh rank is extended (1 on, as in
    // classic).
    int32_t seventhRankExtension;
    // Moves are extended only up to this many times the iteration's depth
    // in plies from the root (0: anywhere).
    int32_t extensionPlyFactor;
    // Quiet moves ordered, and reduced less or more, by how they fared
    // after the same two moves before them (1 on).
    int32_t followHistory;
    // Singular extensions from this depth on (0: never): the table's move
    // a ply deeper where no other move comes near it.
    int32_t singularDepth;
    // The table's bound takes the static evaluation's place in the cuts
    // where it lies beyond it (1 on).
    int32_t tableEval;
    // Late-move reductions a ply less on the principal line (1 on).
    int32_t lmrPrincipal;
};

// The one list of the search's style values: each value's label, its
// range, and its value in the classic and the modern preset. The presets,
// the reading of personality files, the UCI options and the check below
// all come from it.
constexpr StyleRow<StyleValues> SEARCH_STYLE_ROWS[] = {
    // label, field, min, max, classic, modern
    {"lateMoveReductionMoves",           &StyleValues::lmrMoves,              0, 255, 0, 3},
    {"lateMoveReductionDepth",           &StyleValues::lmrDepth,              1, 64, 3, 3},
    {"lateMoveReductionBase",            &StyleValues::lmrBase,               0, 400, 75, 75},
    {"lateMoveReductionDivisor",         &StyleValues::lmrDivisor,            50, 1000, 225, 225},
    {"quiescenceSkipsLosingCaptures",    &StyleValues::seeQuiescence,         0, 1, 0, 1},
    {"reverseFutilityDepth",             &StyleValues::rfpDepth,              0, 16, 0, 6},
    {"reverseFutilityMargin",            &StyleValues::rfpMargin,             0, 1000, 0, 120},
    {"razoringDepth",                    &StyleValues::razorDepth,            0, 8, 0, 3},
    {"razoringMargin",                   &StyleValues::razorMargin,           0, 2000, 0, 250},
    {"nullMoveAdaptive",                 &StyleValues::nullAdaptive,          0, 1, 0, 1},
    {"nullMoveVerifyDepth",              &StyleValues::nullVerifyDepth,       0, 64, 0, 10},
    {"futilityDepth",                    &StyleValues::futilityDepth,         0, 8, 0, 3},
    {"futilityBase",                     &StyleValues::futilityBase,          0, 2000, 0, 150},
    {"futilityStep",                     &StyleValues::futilityStep,          0, 1000, 0, 120},
    {"lateMovePruningDepth",             &StyleValues::lmpDepth,              0, 16, 0, 6},
    {"lateMovePruningBase",              &StyleValues::lmpBase,               0, 255, 0, 3},
    {"historyPenalty",                   &StyleValues::historyPenalty,        0, 1, 0, 1},
    {"counterMoves",                     &StyleValues::counterMoves,          0, 1, 0, 1},
    {"aspirationStep",                   &StyleValues::aspirationStep,        0, 1000, 0, 60},
    {"exchangeOrdersCaptures",           &StyleValues::seeOrdering,           0, 1, 0, 1},
    {"exchangePruningDepth",             &StyleValues::seePruneDepth,         0, 16, 0, 4},
    {"exchangePruningMargin",            &StyleValues::seePruneMargin,        0, 1000, 0, 150},
    {"tableBuckets",                     &StyleValues::ttBuckets,             0, 1, 0, 1},
    {"iterationTimePercent",             &StyleValues::iterationTime,         0, 100, 0, 0},
    {"lateMoveReductionHistory",         &StyleValues::lmrHistory,            0, 1, 0, 0},
    {"iterativeDeepeningMoveFirst",      &StyleValues::iidOrdering,           0, 1, 0, 0},
    {"zeroWindowAfterFirstMove",         &StyleValues::zeroWindow,            0, 1, 0, 1},
    {"historyPruningDepth",              &StyleValues::historyPruneDepth,     0, 8, 0, 0},
    {"lateMoveReductionNotImproving",    &StyleValues::lmrImproving,          0, 1, 0, 0},
    {"checkExtensionSafeOnly",           &StyleValues::safeCheckExtension,    0, 1, 0, 1},
    {"internalIterativeReductionDepth",  &StyleValues::iirDepth,              0, 64, 0, 4},
    {"recaptureExtension",               &StyleValues::recaptureExtension,    0, 1, 1, 1},
    {"checkExtension",                   &StyleValues::checkExtension,        0, 1, 1, 1},
    {"seventhRankExtension",             &StyleValues::seventhRankExtension,  0, 1, 1, 1},
    {"extensionPlyFactor",               &StyleValues::extensionPlyFactor,    0, 16, 0, 0},
    {"continuationHistory",              &StyleValues::followHistory,         0, 1, 0, 1},
    {"singularExtensionDepth",           &StyleValues::singularDepth,         0, 64, 0, 0},
    {"tableBoundsEvaluation",            &StyleValues::tableEval,             0, 1, 0, 0},
    {"lateMoveReductionPrincipalLess",   &StyleValues::lmrPrincipal,          0, 1, 0, 0},
};
static_assert(style_rows_are_whole(SEARCH_STYLE_ROWS), "each style value needs one row, its presets in range");
constexpr StyleValues CLASSIC_STYLE = style_preset(SEARCH_STYLE_ROWS, false);
constexpr StyleValues MODERN_STYLE = style_preset(SEARCH_STYLE_ROWS, true);

extern StyleValues style;

// A style value of either part, as the settings that name values by their
// labels see it.
struct StyleSetting {
    const char* label;
    int32_t* value;
    int32_t min, max;
};
constexpr int STYLE_SETTINGS = int(std::size(SEARCH_STYLE_ROWS) + std::size(EVAL_STYLE_ROWS));
// Every style value, the search's then the evaluation's, in list order.
std::array<StyleSetting, STYLE_SETTINGS> style_settings();
// The setting of a label (case does not matter); false for another label.
bool find_style_setting(const char* label, StyleSetting& setting);

// The preset of that name ("classic", "modern") for both parts; false for
// another name.
bool select_style(const char* name);
// The preset both parts equal, or "custom".
const char* style_name();

// Reads a personality file: the positional values, then the labelled style
// values. A pair of another label is passed over; a value that is not a
// number (or out of range) stops the reading there. True when the file
// could be opened, whatever it held.
bool read_personality(const char* fileName);
