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
    // The evaluation: 0 the classic one, 1 the modern one (eval/modern.h).
    int32_t modernEval;
};

struct StyleLabel {
    const char* label;
    int32_t StyleValues::*field;
    int32_t min, max;
};
constexpr StyleLabel STYLE_LABELS[] = {
    {"lateMoveReductionMoves", &StyleValues::lmrMoves, 0, 255},
    {"lateMoveReductionDepth", &StyleValues::lmrDepth, 1, 64},
    {"lateMoveReductionBase", &StyleValues::lmrBase, 0, 400},
    {"lateMoveReductionDivisor", &StyleValues::lmrDivisor, 50, 1000},
    {"quiescenceSkipsLosingCaptures", &StyleValues::seeQuiescence, 0, 1},
    {"modernEvaluation", &StyleValues::modernEval, 0, 1},
};

constexpr StyleValues CLASSIC_STYLE = {0, 3, 75, 225, 0, 0};
constexpr StyleValues MODERN_STYLE = {3, 3, 75, 225, 1, 1};

extern StyleValues style;

// The preset of that name ("classic", "modern"); false for another name.
bool select_style(const char* name);
// The preset the values equal, or "custom".
const char* style_name();

// True when the file could be opened, whatever it held. A value that is
// not a number (or out of range) stops the reading there.
bool read_personality(const char* fileName);
