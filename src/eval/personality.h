// The 43 tunable integers that shape the engine's play: hash sizes, the
// futility margin and the evaluation weights. Read from "default.ini" and
// an optional second file, positionally; labels are ignored. The style
// values that may follow them are read by their labels.
#pragma once

#include <cstdint>

struct Personality {
    uint32_t mainHashSize;
    uint32_t pawnHashSize;
    int32_t spare3, spare4, spare5, spare6, spare7, spare8, spare9, spare10;
    int32_t futilityMargin;
    int32_t spare12;
    int32_t multiThreatWeight;
    int32_t singleThreatPenalty;
    int32_t earlyQueenPenalty;
    int32_t rookBlockedPenalty;
    int32_t trappedRookPenalty;
    int32_t rookOnSeventhBonus;
    int32_t rookSupportBonus;
    int32_t rookOpenFileBonus;
    int32_t rookHalfOpenFileBonus;
    int32_t rookBehindPasserBonus;
    int32_t trappedBishopPenalty;
    int32_t bishopHemmedPenalty;
    int32_t bishopPairBonus;
    int32_t spare26;
    int32_t isolatedPawnPenalty;
    int32_t doubledPawnPenalty;
    int32_t blockedPawnPenalty;
    int32_t unprotectedPawnPenalty;
    int32_t pawnNeighbourFilePenalty;
    int32_t undevelopedMinorPenalty;
    int32_t kingEndgameWeight;
    int32_t shieldBesidePenalty;
    int32_t shieldTwoAheadPenalty;
    int32_t shieldThreeAheadPenalty;
    int32_t shieldMissingPenalty;
    int32_t shieldSideFilePenalty;
    int32_t shieldOpenFilePenalty;
    int32_t shieldKingFileOpenPenalty;
    int32_t spare41;
    int32_t spare42;
    int32_t kingFlightPenalty;
};
static_assert(sizeof(Personality) == 43 * 4);

constexpr int PERSONALITY_VALUES = 43;
// A signed value the engine reads lies in -32768..32767 (a spare may hold
// any 32-bit value); beyond it the evaluation's arithmetic could overflow.
constexpr int32_t PERSONALITY_WEIGHT_LIMIT = 32767;

extern Personality personality;
extern const Personality DEFAULT_PERSONALITY;

// The playing style: the values of the search techniques beyond the
// classic search, each 0 where the classic search has no such thing. They
// follow the 43 values in a personality file as labelled pairs (the label
// names the value, in any order); a file without them leaves them as they
// are, so the classic style needs none. "modern" is a compiled-in preset.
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
    // The evaluation: 0 the classic one, 1 the modern one (eval/modern.h).
    int32_t modernEval;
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
    // The network (nnue/network.h) evaluates in place of the hand-written
    // evaluation of either style (1 on).
    int32_t networkEval;
};

// The one list of the style values: each value's label, its range, and
// its value in the classic and the modern preset. The presets, the reading
// of personality files, the UCI options and the checks below all come from
// it.
struct StyleLabel {
    const char* label;
    int32_t StyleValues::*field;
    int32_t min, max;
    int32_t classic, modern;
};
constexpr StyleLabel STYLE_LABELS[] = {
    // label, field, min, max, classic, modern
    {"lateMoveReductionMoves",           &StyleValues::lmrMoves,              0, 255, 0, 3},
    {"lateMoveReductionDepth",           &StyleValues::lmrDepth,              1, 64, 3, 3},
    {"lateMoveReductionBase",            &StyleValues::lmrBase,               0, 400, 75, 75},
    {"lateMoveReductionDivisor",         &StyleValues::lmrDivisor,            50, 1000, 225, 225},
    {"quiescenceSkipsLosingCaptures",    &StyleValues::seeQuiescence,         0, 1, 0, 1},
    {"reverseFutilityDepth",             &StyleValues::rfpDepth,              0, 16, 0, 6},
    {"reverseFutilityMargin",            &StyleValues::rfpMargin,             0, 1000, 0, 120},
    {"razoringDepth",                    &StyleValues::razorDepth,            0, 8, 0, 0},
    {"razoringMargin",                   &StyleValues::razorMargin,           0, 2000, 0, 450},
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
    {"modernEvaluation",                 &StyleValues::modernEval,            0, 1, 0, 1},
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
    {"evaluationNetwork",                &StyleValues::networkEval,           0, 1, 0, 1},
};

constexpr StyleValues style_preset(bool modern) {
    StyleValues v{};
    for (const StyleLabel& l : STYLE_LABELS) v.*l.field = modern ? l.modern : l.classic;
    return v;
}
constexpr StyleValues CLASSIC_STYLE = style_preset(false);
constexpr StyleValues MODERN_STYLE = style_preset(true);

// Every field has exactly one row, and both presets lie in their ranges.
constexpr bool style_list_is_whole() {
    constexpr int rows = int(sizeof STYLE_LABELS / sizeof STYLE_LABELS[0]);
    if (rows * sizeof(int32_t) != sizeof(StyleValues)) return false;
    for (int i = 0; i < rows; ++i) {
        const StyleLabel& l = STYLE_LABELS[i];
        if (l.min > l.max || l.classic < l.min || l.classic > l.max || l.modern < l.min || l.modern > l.max)
            return false;
        for (int j = 0; j < i; ++j)
            if (STYLE_LABELS[j].field == l.field) return false;
    }
    return true;
}
static_assert(style_list_is_whole(), "each style value needs one row of STYLE_LABELS, its presets in range");

// The row of a label (case does not matter), or nullptr.
const StyleLabel* find_style_label(const char* label);

extern StyleValues style;

// The preset of that name ("classic", "modern"); false for another name.
bool select_style(const char* name);
// The preset the values equal, or "custom".
const char* style_name();

// True when the file could be opened, whatever it held. A value that is
// not a number (or out of range) stops the reading there.
bool read_personality(const char* fileName);
